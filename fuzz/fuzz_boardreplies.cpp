// The replies of the boards that the plugins decode: the identification, the resonance count,
// the register values the receiver tab turns into its controls, and reply texts of any shape.
// A simulated board answers every query with the input's bytes as its input report.
#include "boardcommand.h"
#include "clock.h"
#include "fuzzsupport.h"
#include "receivertab.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// Answers every query with the payload it is given (report byte 1 onward); the register
// protocol for the rest.
class ReplyingBoard : public SimBoard
{
public:
    ReplyingBoard()
        : SimBoard(simBoardVendorId(), simKitProductId(SimChip::QM583))
    {
    }
    std::vector<uint8_t> payload;

protected:
    void handleReport(const uint8_t *report) override
    {
        switch (report[0]) {
        case BoardCommand::Identify:
        case BoardCommand::ResonanceCount:
        case BoardCommand::TransmitterSettings:
        case BoardCommand::BuzzerState:
            reply(payload);
            break;
        default:
            SimBoard::handleReport(report);
        }
    }
};

struct Kit
{
    ManualClock manual;
    SimKit kit;
    std::shared_ptr<ReplyingBoard> board = std::make_shared<ReplyingBoard>();
    std::unique_ptr<USBHIDCommunication> comm;
    std::unique_ptr<QLabel> label;
};
Kit *kit = nullptr;

// Report byte k of the board's reply (byte 0 the report id 0, then the payload, zero padded).
int reportByte(const std::vector<uint8_t> &payload, int k)
{
    if (k == 0)
        return 0;
    return size_t(k - 1) < payload.size() ? payload[size_t(k - 1)] : 0;
}

void checkIdentification(const std::vector<uint8_t> &payload)
{
    QString version;
    for (int k = 2; reportByte(payload, k) != 0 && k < int(SimReportPayload) + 1; ++k)
        version += QChar::fromLatin1(char(reportByte(payload, k)));

    for (const int board : {BoardCommand::ReceiverBoard, BoardCommand::TransmitterBoard}) {
        kit->comm->boardKind = BoardCommand::NoBoard;
        kit->label->setText(QStringLiteral("none"));
        const bool claimed = BoardCommand::identify(kit->comm.get(), true, board, kit->label.get());
        const int letter = board == BoardCommand::ReceiverBoard ? 'R' : 'T';
        FUZZ_CHECK(claimed == (reportByte(payload, 2) == letter), "the board claimed by another letter");
        FUZZ_CHECK(kit->comm->boardKind == (claimed ? board : int(BoardCommand::NoBoard)),
                   "boardKind does not follow the claim");
        FUZZ_CHECK(kit->label->text() == QLatin1String("Firmware Version: ") + version,
                   "the version shown is not the reply's");
    }
}

void checkResonance(const std::vector<uint8_t> &payload)
{
    kit->comm->boardKind = BoardCommand::ReceiverBoard;
    QString answer;
    const int result =
        BoardCommand::sendQuery(kit->comm.get(), BoardCommand::ReceiverBoard, BoardCommand::ResonanceCount, &answer);
    FUZZ_CHECK(result == 0, "a query the board answers failed");
    const int count = BoardCommand::replyWord(answer, 3);
    FUZZ_CHECK(count == reportByte(payload, 3) * 256 + reportByte(payload, 4), "the count is not bytes 3 and 4");

    // The measured frequency as the receiver tab shows it.
    const QString text = ReceiverTab::frequencyText(qMax(0, count));
    FUZZ_CHECK(text.endsWith(QLatin1String(" kHz")), "a frequency text without its unit");
    bool ok = false;
    const double khz = text.chopped(4).toDouble(&ok);
    FUZZ_CHECK(ok && std::isfinite(khz) && khz >= 0, "a frequency that is no number");
}

// Register values of the board as the receiver tab turns them into combo box indices.
void checkRegisterValue(uint8_t value)
{
    const int gain = ReceiverTab::gainReductionIndex(value);
    FUZZ_CHECK(gain >= -1 && gain < 7, "a gain index outside the gain list");
    if (gain >= 0)
        FUZZ_CHECK(ReceiverTab::gainReductionCode(gain) >= 0, "a gain index without a code");
    for (const bool sixteenBit : {true, false}) {
        int high = -2;
        int low = -2;
        ReceiverTab::decodeWakeupPatternByte(value, sixteenBit, &high, &low);
        const int last = sixteenBit ? 3 : 15;
        FUZZ_CHECK(high >= -1 && high <= last && low >= -1 && low <= last, "a pattern index outside its list");
    }
}

// A reply text of any shape, as the decoders take it.
void checkText(const QString &text)
{
    for (int k = -1; 2 * k <= text.size() + 2; ++k) {
        const int b = BoardCommand::replyByte(text, k);
        FUZZ_CHECK(b >= -1 && b <= 0xFF, "a reply byte outside a byte");
        const int w = BoardCommand::replyWord(text, k);
        FUZZ_CHECK(w >= -1 && w <= 0xFFFF, "a reply word outside 16 bits");
        if (w >= 0)
            FUZZ_CHECK(w == b * 256 + BoardCommand::replyByte(text, k + 1), "a word that is not its two bytes");
    }
    FUZZ_CHECK(BoardCommand::versionText(text).size() <= text.size() / 2, "a version longer than its reply");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::startGuiApplication();
    kit = new Kit;
    setClock(&kit->manual);
    HidBackend::setInstance(&kit->kit);
    kit->kit.setLogging(false);
    kit->kit.attach(kit->board);
    const int productId = simKitProductId(SimChip::QM583);
    kit->comm = std::make_unique<USBHIDCommunication>(productId);
    configureBoardConnection(kit->comm.get(), simBoardVendorId(), quint16(productId));
    kit->label = std::make_unique<QLabel>();
    if (kit->comm->connectDevice() != 0) {
        std::fprintf(stderr, "the simulated board does not open\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> payload(data, data + std::min(size, SimReportPayload));
    kit->board->payload = payload;

    checkIdentification(payload);
    checkResonance(payload);
    for (const uint8_t value : payload)
        checkRegisterValue(value);
    checkText(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    FUZZ_CHECK(kit->board->pendingReplies() == 0, "a reply was left unread");
    return 0;
}
