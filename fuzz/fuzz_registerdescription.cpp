// A chip's register description file, read into the model and shown by the register table the
// register map builds on it. A file that does not load must fail with its error text and nothing
// else; one that loads must give eight bits per row and a table that shows what it is told.
#include "fuzzsupport.h"
#include "registerdescription.h"
#include "registertable.h"

#include <memory>

namespace {

const QString DescriptionFile = QStringLiteral("register_map.xml");

void checkRow(const RegisterDescription &description, int row, uchar *usedBits)
{
    const RegisterInfo info = description.registerInfo(row);
    FUZZ_CHECK(info.bits.size() == 8, "a row without exactly eight bits");
    FUZZ_CHECK(!info.bitAt(-1) && !info.bitAt(8), "a bit outside the eight positions");
    int readOnly = 0;
    *usedBits = 0;
    for (int p = 0; p < 8; ++p) {
        const BitInfo *bit = info.bitAt(p);
        FUZZ_CHECK(bit && bit->number == p, "a bit at another position than its number");
        readOnly += bit->readOnly ? 1 : 0;
        if (bit->used)
            *usedBits |= uchar(1u << p);
    }
    FUZZ_CHECK(info.allReadOnly == (readOnly == 8), "allReadOnly disagrees with the bits");

    const int found = description.rowOf(info.address);
    FUZZ_CHECK(found >= 0 && found <= row, "a row's own address does not find a row up to it");

    const std::optional<ControlInfo> control = description.controlInfo(row);
    FUZZ_CHECK(control.has_value() == info.control.has_value(), "two readings of one control differ");
    if (control) {
        for (int i = 1; i < control->controlBits.size(); ++i)
            FUZZ_CHECK(control->controlBits[i - 1] < control->controlBits[i], "control bits not ascending");
        uint mask = 0;
        for (qint16 bit : control->controlBits)
            if (bit >= 0 && bit < 8)
                mask |= 1u << bit;
        FUZZ_CHECK(control->controlMask() == uchar(mask), "control mask not made of the control bits");
    }
    RegisterDescription::registerNumber(info.address);
    RegisterDescription::subAddress(info.address);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::enterScratchFolder();
    fuzzsupport::startGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::writeInput(DescriptionFile, data, size);

    std::unique_ptr<RegisterDescription> description;
    try {
        description = std::make_unique<RegisterDescription>(QStringLiteral("."), QString());
    } catch (const QString &error) {
        FUZZ_CHECK(!error.isEmpty(), "a description that does not load gives no reason");
        return 0;
    }

    const int rows = description->registerCount();
    FUZZ_CHECK(rows >= 0, "a negative register count");
    QList<uchar> usedBits(rows);
    for (int row = 0; row < rows; ++row)
        checkRow(*description, row, &usedBits[row]);
    FUZZ_CHECK(description->readoutList().size() <= rows, "more registers read out than rows");
    description->editValueEnabled();

    RegisterTable table(description.get());
    FUZZ_CHECK(table.rowCount() == rows, "the table does not have a row per register");
    table.requiredWidth();
    table.requiredHeight();
    for (int row = 0; row < rows; ++row) {
        const uchar value = uchar(row * 37 + 0x5A);
        table.showRegisterValue(row, value);
        FUZZ_CHECK(table.rowValue(row) == value, "the value cell does not show the register's value");
    }
    // The value read from the bit cells: bits not in use show nothing and count as 0.
    table.toggleValueBase();
    for (int row = 0; row < rows; ++row) {
        const uchar value = uchar(row * 37 + 0x5A);
        FUZZ_CHECK(table.rowValue(row) == (value & usedBits[row]), "the bits do not add up to the value");
    }
    table.toggleValueBase();
    return 0;
}
