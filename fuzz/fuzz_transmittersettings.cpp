// The transmitter board's settings record and buzzer state as both transmitter tabs show them,
// the QM583 one and the 16-bit one. A simulated transmitter board answers the tab's queries with the input: byte 0 is the
// buzzer state, the rest the settings record from report byte 1 on. Showing a record must bring
// the widgets to it and must never send a setting back to the board (the buzzer's state aside,
// which the tab sends back as it read it).
#include "boardcommand.h"
#include "clock.h"
#include "fuzzsupport.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "transmittertab.h"
#include "transmittertabdescription.h"
#include "usbhidcommunication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// A simulated transmitter board that answers the identify, settings and buzzer queries; every
// other report goes to SimBoard's own handling.
class AnsweringTransmitter : public SimBoard
{
public:
    AnsweringTransmitter()
        : SimBoard(simBoardVendorId(), simKitProductId(SimChip::QM583))
    {
    }
    // The settings reply as it is sent, its first byte being report byte 1; refilled from each
    // input before any tab queries it.
    std::vector<uint8_t> record;
    uint8_t buzzer = 0;

protected:
    // report[0] is the command byte here, without the report id.
    void handleReport(const uint8_t *report) override
    {
        switch (report[0]) {
        case BoardCommand::Identify:
            reply({BoardCommand::Identify, 'T', '1', '.', '0', '0', 0});
            break;
        case BoardCommand::TransmitterSettings:
            reply(record);
            break;
        case BoardCommand::BuzzerState:
            reply({BoardCommand::BuzzerState, buzzer});
            break;
        default:
            SimBoard::handleReport(report);
        }
    }
};

// The state shared by every input, built once in LLVMFuzzerInitialize and never freed, so each
// input reuses the same board and connection.
struct Kit
{
    ManualClock manual;
    SimKit kit;
    std::shared_ptr<AnsweringTransmitter> board = std::make_shared<AnsweringTransmitter>();
    std::unique_ptr<USBHIDCommunication> comm;
};
Kit *kit = nullptr;

// Aborts on a missing widget rather than returning null, so a form without the named child stops
// the run at once.
template <class T> T *widget(QWidget *tab, const char *name)
{
    T *w = tab->findChild<T *>(QLatin1String(name));
    FUZZ_CHECK(w, "a widget of the form is missing");
    return w;
}

// Report byte k of the record reply (byte 0 the report id, zero padded).
int recordByte(const std::vector<uint8_t> &record, int k)
{
    // Report byte 0 is the report id and reads as 0. Byte k is record[k-1]; past the record's end
    // it reads 0, like the zero padding.
    if (k == 0)
        return 0;
    return size_t(k - 1) < record.size() ? record[size_t(k - 1)] : 0;
}

// A big-endian word from report bytes k and k+1. For example, record {0x00, 0x01, 0x2C} and k = 2
// give 0x01 * 256 + 0x2C = 300.
int recordWord(const std::vector<uint8_t> &record, int k)
{
    return recordByte(record, k) * 256 + recordByte(record, k + 1);
}

} // namespace

// The application must exist before any widget. The clock and the HID backend are set before the
// board is attached and the connection is built.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::startGuiApplication();
    kit = new Kit;
    setClock(&kit->manual);
    HidBackend::setInstance(&kit->kit);
    kit->kit.attach(kit->board);
    const int productId = simKitProductId(SimChip::QM583);
    kit->comm = std::make_unique<USBHIDCommunication>(productId);
    configureBoardConnection(kit->comm.get(), simBoardVendorId(), quint16(productId));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no buzzer byte and is skipped.
    if (size == 0)
        return 0;
    const uint8_t buzzerState = data[0];
    // At most SimReportPayload record bytes, so the reply fits one report; longer inputs are cut.
    const std::vector<uint8_t> record(data + 1, data + std::min(size, SimReportPayload + 1));
    kit->board->buzzer = buzzerState;
    kit->board->record = record;

    // Each input is shown by both variants, each with a fresh tab on the same connection.
    for (const TransmitterTabDescription *variant :
         {&TransmitterTabDescription::withPatternLength(), &TransmitterTabDescription::sixteenBit()}) {
        const TransmitterTabDescription &form = *variant;
        auto tab = std::make_unique<TransmitterTab>(kit->comm.get(), form);
        // The tab refreshes on connectionChanged, so without this connection it would show nothing
        // read from the board.
        QObject::connect(kit->comm.get(), &VTXCommunication::connectionChanged, tab.get(),
                         &TransmitterTab::onConnectionChanged);
        int errors = 0;
        QObject::connect(tab.get(), &TransmitterTab::comError, [&errors](VTXCommunication::Error e) { errors += e != 0; });

        // Clearing the log leaves only this variant's traffic to check.
        kit->kit.clearLog();
        // The connection identifies the board and shows its settings.
        FUZZ_CHECK(kit->comm->connectDevice() == 0, "the simulated board does not open");
        FUZZ_CHECK(kit->comm->boardKind == BoardCommand::TransmitterBoard, "the transmitter board was not identified");
        FUZZ_CHECK(errors == 0, "a refresh the board answered reported an error");

        for (const SimLogEntry &e : kit->kit.log()) {
            // Output log entries carry the report id first, so data[1] is the command and data[2]
            // its first argument.
            if (e.pipe != SimLogEntry::InterruptOut || e.data.size() < 3)
                continue;
            const uint8_t command = e.data[1];
            if (command == BoardCommand::Buzzer) {
                FUZZ_CHECK(e.data[2] == (buzzerState != 0 ? 1 : 0), "the buzzer was sent another state than read");
                continue;
            }
            FUZZ_CHECK(command == BoardCommand::Identify || command == BoardCommand::TransmitterSettings ||
                           command == BoardCommand::BuzzerState,
                       "showing the settings sent a setting to the board");
        }

        // The spin boxes clamp to their range, so the expected value is the record's word clamped
        // the same way.
        auto *burst = widget<QSpinBox>(tab.get(), "durationOfCarrierBurst_sb");
        FUZZ_CHECK(burst->value() == qBound(burst->minimum(), recordWord(record, 2), burst->maximum()),
                   "the burst shown is not the record's");
        auto *preamble = widget<QSpinBox>(tab.get(), "NrOfPreambleSymbols_sb");
        FUZZ_CHECK(preamble->value() == qBound(preamble->minimum(), recordWord(record, 4), preamble->maximum()),
                   "the preamble shown is not the record's");
        const int rate = widget<QComboBox>(tab.get(), "dataRate_cb")->currentIndex();
        // An index of -1 is allowed: it means no current item.
        FUZZ_CHECK(rate >= -1 && rate < widget<QComboBox>(tab.get(), "dataRate_cb")->count(), "a rate outside its list");
        // The 16-bit tab does not read the length byte.
        const bool sixteen = !form.patternLengthChoice || recordByte(record, 8) == 0x10;
        // The 16-bit form has no pattern-length choice, so only the other form checks the radio
        // button.
        if (form.patternLengthChoice)
            FUZZ_CHECK(widget<QRadioButton>(tab.get(), sixteen ? "correlator16bit_rb" : "correlator32bit_rb")->isChecked(),
                       "the pattern length shown is not the record's");
        const bool single = recordByte(record, 9) == 0;
        FUZZ_CHECK(widget<QRadioButton>(tab.get(), single ? "correlatorSinglePattern_rb" : "correlatorDoublePattern_rb")
                       ->isChecked(),
                   "the pattern mode shown is not the record's");
        FUZZ_CHECK(widget<QCheckBox>(tab.get(), "buzzerEnable_cb")->isChecked() == (buzzerState != 0),
                   "the buzzer shown is not the board's");
        // A 16-bit pattern allows indexes 0 to 3 in each pattern box, a 32-bit one 0 to 15.
        const int last = sixteen ? 3 : 15;
        for (const char *name : {"wakeupPattern1h_cb", "wakeupPattern1l_cb", "wakeupPattern2h_cb", "wakeupPattern2l_cb"}) {
            const int index = widget<QComboBox>(tab.get(), name)->currentIndex();
            FUZZ_CHECK(index >= 0 && index <= last, "a pattern box without a pattern digit");
        }

        // Disconnecting leaves no board, so the next variant's connectDevice identifies the board
        // again from the start.
        kit->comm->disconnectDevice();
        FUZZ_CHECK(kit->comm->boardKind == BoardCommand::NoBoard, "a disconnection kept the board");
    }
    return 0;
}
