/*
 * Checks the shipped register-map description of each simulated chip: its address list and texts,
 * its element structure, how its read-only masks compare with the simulator's register table, that
 * every field bound by a receiver control can be written, and a full read-out through RegisterMap
 * over a simulated board. A RegisterSet maps each register number to a read-only mask for one
 * source; differences compares two sets, and sources lists the sets that sourcesAgree compares.
 * addChips supplies the chip rows shared by the data-driven cases.
 */
#include "clock.h"
#include "qm583receiver.h"
#include "registerdescription.h"
#include "registermap.h"
#include "registertable.h"
#include "simkit/chipregisters.h"
#include "simkit/simboards.h"
#include "testsupport.h"

#include <QSet>
#include <QtTest>

using namespace platform;

// Lets SimChip be a QTest column type and be fetched with QFETCH.
Q_DECLARE_METATYPE(platform::SimChip)

namespace {

// The registers of a chip as one source states them: address -> the bits a write leaves alone.
struct RegisterSet
{
    QString source;
    // Bit p of a mask is set when a write leaves bit p of that register unchanged.
    QMap<int, int> readOnly;
};

QString descriptionName(SimChip chip)
{
    return QString::fromLatin1(simChipName(chip)) + QStringLiteral("_plugin_register_map.xml");
}

// Read-only in a description: marked read-only, or not in use.
RegisterSet fromDescription(SimChip chip)
{
    // In a description, a bit counts as read-only when it is marked read-only or not in use. For
    // example, read-only bits 7 and 6 plus an unused bit 5 give 0xE0.
    RegisterSet set{descriptionName(chip), {}};
    RegisterDescription d(QStringLiteral(QM58X_PLUGINS_DIR), descriptionName(chip));
    for (int row = 0; row < d.registerCount(); ++row) {
        const RegisterInfo info = d.registerInfo(row);
        int mask = 0;
        for (int p = 0; p < 8; ++p)
            if (info.bitAt(p)->readOnly || !info.bitAt(p)->used)
                mask |= 1 << p;
        // Keyed by register number; insert replaces an earlier row that has the same number.
        set.readOnly.insert(RegisterDescription::registerNumber(info.address), mask);
    }
    return set;
}

RegisterSet fromSimulator(SimChip chip)
{
    RegisterSet set{QStringLiteral("simulated receiver board"), {}};
    for (const SimChipRegister &r : simChipRegisters(chip))
        set.readOnly.insert(r.address, r.readOnlyMask);
    return set;
}

// Every source of a chip's register facts that states the read-only bits of each register.
QList<RegisterSet> sources(SimChip chip)
{
    // The description comes first; sourcesAgree compares every later source with it.
    return {fromDescription(chip), fromSimulator(chip)};
}

QString differences(const RegisterSet &a, const RegisterSet &b)
{
    QStringList out;
    // Collects the addresses of both sets. std::unique removes only adjacent duplicates, so the
    // list is sorted first.
    QList<int> addresses = a.readOnly.keys() + b.readOnly.keys();
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    for (int address : addresses) {
        if (!a.readOnly.contains(address) || !b.readOnly.contains(address)) {
            // An address held by only one set is reported with the name of the source that has it.
            out << QStringLiteral("register %1 only in %2").arg(address).arg(a.readOnly.contains(address) ? a.source
                                                                                                        : b.source);
        } else if (a.readOnly[address] != b.readOnly[address]) {
            out << QStringLiteral("register %1: read-only 0x%2 in %3, 0x%4 in %5")
                       .arg(address)
                       .arg(a.readOnly[address], 2, 16, QLatin1Char('0'))
                       .arg(a.source)
                       .arg(b.readOnly[address], 2, 16, QLatin1Char('0'))
                       .arg(b.source);
        }
    }
    // An empty string when the sets agree, which is what sourcesAgree requires.
    return out.join(QStringLiteral("; "));
}

void addChips()
{
    QTest::addColumn<SimChip>("chip");
    QTest::addColumn<QList<int>>("addresses");
    // Expected register numbers, in the order the file lists them.
    QTest::newRow("QM583") << SimChip::QM583 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 16, 17, 18, 19};
    QTest::newRow("QM581") << SimChip::QM581 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("QM582") << SimChip::QM582 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
}

} // namespace

class TestRegisterFiles : public QObject
{
    Q_OBJECT

private slots:
    void fileContents_data() { addChips(); }
    void fileContents()
    {
        QFETCH(SimChip, chip);
        QFETCH(QList<int>, addresses);
        RegisterDescription d(QStringLiteral(QM58X_PLUGINS_DIR), descriptionName(chip));
        QVERIFY(d.editValueEnabled());
        QList<int> found;
        for (int row = 0; row < d.registerCount(); ++row) {
            const RegisterInfo info = d.registerInfo(row);
            const int number = RegisterDescription::registerNumber(info.address);
            // Written in the plain decimal form the map's lookups build.
            QCOMPARE(info.address, QString::number(number));
            QVERIFY2(!info.name.isEmpty() && !info.tooltip.isEmpty(), qPrintable(info.address));
            // The shipped files contain no sub-register controls.
            QVERIFY(!info.control);
            for (int p = 0; p < 8; ++p) {
                // Bits nobody uses are read-only, never "not used".
                QVERIFY2(info.bitAt(p)->used, qPrintable(info.address));
                QVERIFY2(!info.bitAt(p)->tooltip.isEmpty(), qPrintable(info.address));
            }
            found << number;
        }
        // Compares order as well as content.
        QCOMPARE(found, addresses);
        QList<int> readOut;
        for (const ReadoutEntry &e : d.readoutList())
            readOut << e.address;
        // Every register is read out, in file order, so the files contain no interrupt or
        // write-only rows.
        QCOMPARE(readOut, addresses);
    }

    // Nothing but register elements in the container and bit elements in "bits": anything else
    // would become a row or a bit entry of its own.
    void fileElementsOnly_data() { addChips(); }
    void fileElementsOnly()
    {
        QFETCH(SimChip, chip);
        QFile file(QStringLiteral(QM58X_PLUGINS_DIR "/") + descriptionName(chip));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&file));
        // The container is the root's first child element; its children are the register rows.
        const QDomElement container = doc.documentElement().firstChildElement();
        QVERIFY(!container.isNull());
        const QDomNodeList rows = container.childNodes();
        for (int i = 0; i < rows.count(); ++i) {
            QVERIFY(rows.item(i).isElement());
            // Exactly one bits element anywhere below each register.
            const QDomNodeList bits = rows.item(i).toElement().elementsByTagName(QStringLiteral("bits"));
            QCOMPARE(bits.count(), 1);
            QSet<QString> numbers;
            for (QDomNode n = bits.item(0).firstChild(); !n.isNull(); n = n.nextSibling()) {
                QVERIFY(n.isElement());
                numbers.insert(n.toElement().attribute(QStringLiteral("no")));
            }
            // Eight distinct "no" values: a duplicate or a missing entry would lower the count.
            QCOMPARE(numbers.size(), 8);
        }
    }

    // Every field a receiver control writes is a writable bit of a register the file and the
    // simulated board both have.
    void bindingsWritable()
    {
        const RegisterSet file = fromDescription(SimChip::QM583);
        const RegisterSet board = fromSimulator(SimChip::QM583);
        const QList<VTXBinding> &rows = qm583ReceiverTab().bindings;
        // Fixes the number of bindings, so adding or removing one forces this test to be looked at
        // again.
        QCOMPARE(rows.size(), 33);
        for (const VTXBinding &row : rows) {
            // Moves the field's mask into place and keeps one byte; for example, mask 0x3 with
            // shift 4 gives 0x30.
            const int field = (row.mask << row.shift) & 0xFF;
            // A field shifted entirely out of the byte becomes 0 and fails here.
            QVERIFY2(field != 0, row.objectName);
            for (const RegisterSet &set : {file, board}) {
                QVERIFY2(set.readOnly.contains(row.reg),
                         qPrintable(QStringLiteral("%1: register %2 not in %3").arg(row.objectName).arg(row.reg).arg(set.source)));
                // No bit of the field may be read-only in either source.
                QVERIFY2((set.readOnly[row.reg] & field) == 0,
                         qPrintable(QStringLiteral("%1: bits 0x%2 of register %3 read-only in %4")
                                        .arg(row.objectName)
                                        .arg(field, 2, 16, QLatin1Char('0'))
                                        .arg(row.reg)
                                        .arg(set.source)));
            }
        }
    }

    void sourcesAgree_data() { addChips(); }
    void sourcesAgree()
    {
        QFETCH(SimChip, chip);
        const QList<RegisterSet> all = sources(chip);
        // Starting at 1 compares every other source with the first one.
        for (int i = 1; i < all.size(); ++i) {
            const QString diff = differences(all.first(), all[i]);
            QVERIFY2(diff.isEmpty(), qPrintable(diff));
        }
    }

    // The shipped file, found as the plugins name it, over the chip's simulated receiver board.
    void readOutOverReceiverBoard_data() { addChips(); }
    void readOutOverReceiverBoard()
    {
        QFETCH(SimChip, chip);
        ManualClock manual;
        // The manual clock is in force only for this scope, so the read-out does not depend on
        // real time.
        ScopedClock useClock(&manual);
        SimKit kit;
        // The destructor runs on every exit, including the early return from a failed QVERIFY, and
        // resets the backend and the working directory.
        struct Restore
        {
            QString dir = QDir::currentPath();
            ~Restore()
            {
                HidBackend::setInstance(nullptr);
                QDir::setCurrent(dir);
            }
        } restore;
        // Routes the HID traffic of the communication object to the simulated kit.
        HidBackend::setInstance(&kit);
        // The map is given a name relative to the plugins directory's parent, "plugins/...", so
        // the working directory must be that parent.
        QVERIFY(QDir::setCurrent(QStringLiteral(QM58X_PLUGINS_DIR "/..")));
        // The simulated device is named after the chip in lower case plus "-receiver"; a positive
        // id means it was attached.
        const int id = kit.attach(QString::fromLatin1(simChipName(chip)).toLower().toStdString() + "-receiver");
        QVERIFY(id > 0);
        auto comm = testsupport::simulatedCommunication(simKitProductId(chip));
        QCOMPARE(comm->connectDevice(), 0);
        {
            // The inner scope destroys the map before the device is disconnected.
            RegisterMap map(nullptr, comm.get(), QStringLiteral("plugins/") + descriptionName(chip));
            map.readOnce();
            // Delivers the queued row updates from the read-out.
            QCoreApplication::processEvents();
            auto *table = qobject_cast<RegisterTable *>(map.centralWidget());
            // Rows and simulator registers must match one to one, in the same order, for the value
            // comparison below.
            QCOMPARE(table->rowCount(), int(simChipRegisters(chip).size()));
            for (int row = 0; row < table->rowCount(); ++row)
                QCOMPARE(table->rowValue(row), int(simChipRegisters(chip)[row].defaultValue));
        }
        comm->disconnectDevice();
    }
};

// Uses a full application object because RegisterMap and its table are widgets.
QTEST_MAIN(TestRegisterFiles)
#include "tst_registerfiles.moc"
