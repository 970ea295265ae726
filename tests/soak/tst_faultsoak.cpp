// The fault soak: thousands of register operations, identifications, register map read-outs and
// firmware upgrades on the simulated QM583 kit, with faults put on the board at random from a
// fixed seed (transfer failures, time-outs, late replies, verify mismatches, a busy device, the
// board pulled and put back, the bootloader failing in every way it can). Every result is held
// against what the fault in force allows: no failure may pass as a success and no success may
// be refused, and once the board is back and free of faults everything works again. The run's
// size is its number of steps, not a time: ctest's time-out ends a run that hangs; the
// sanitizers and a leak check at the end catch the rest.
#include "boardcommand.h"
#include "clock.h"
#include "registermap.h"
#include "registertable.h"
#include "simkit/chipregisters.h"
#include "simkit/simboards.h"
#include "simkit/simbootloader.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "vtxbootloader.h"
#include "vtxfirmwareupgrader.h"

#include "../stdoutcapture.h"
#include "hid/hidbackend.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// Leaks of the libraries under the suite, not of the suite: fontconfig, which Qt's widgets
// load, keeps font patterns it no longer points to.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

using namespace platform;

namespace {

// A QM583 board's link as the plugins set it up.
std::unique_ptr<USBHIDCommunication> interruptLink()
{
    const int productId = simKitProductId(SimChip::QM583);
    auto comm = std::make_unique<USBHIDCommunication>(productId);
    configureBoardConnection(comm.get(), simBoardVendorId(), quint16(productId));
    return comm;
}

constexpr unsigned DefaultSeed = 0x58A3u;
constexpr int Steps = 4000;
// The link's read time-out.
constexpr int ReadTimeoutMs = 1000;
// Start address of the images, in 2-byte flash units.
constexpr int ImageAddress = 0x800;

const char *const DescriptionFile = "plugins/QM583_plugin_register_map.xml";

// Faults of the receiver board during one operation.
enum class Fault { None, TransferFailure, Mute, LateInTime, Busy, VerifyMismatch };

const char *faultName(Fault f)
{
    switch (f) {
    case Fault::None: return "none";
    case Fault::TransferFailure: return "transfer failure";
    case Fault::Mute: return "mute";
    case Fault::LateInTime: return "late reply within the time-out";
    case Fault::Busy: return "busy";
    case Fault::VerifyMismatch: return "verify mismatch";
    }
    return "?";
}

// How an upgrade goes wrong.
enum class UpgradeFault {
    None,
    EnterFails,       // the board does not take the bootloader command
    NoBootloader,     // the board leaves but no bootloader comes
    BusyBootloader,   // the bootloader cannot be opened
    TransferFailure,  // every bootloader transfer fails
    Mute,             // the bootloader never answers
    LateInTime,       // it answers late, within the time-out
    TooLate,          // it answers after the time-out
    FailAtBlock,      // one program packet fails
    PulledAtPacket,   // the bootloader is pulled after a packet
    MissingImage,     // the image file does not exist
};

const char *upgradeFaultName(UpgradeFault f)
{
    switch (f) {
    case UpgradeFault::None: return "none";
    case UpgradeFault::EnterFails: return "bootloader command fails";
    case UpgradeFault::NoBootloader: return "no bootloader";
    case UpgradeFault::BusyBootloader: return "bootloader busy";
    case UpgradeFault::TransferFailure: return "bootloader transfer failure";
    case UpgradeFault::Mute: return "bootloader mute";
    case UpgradeFault::LateInTime: return "bootloader late within the time-out";
    case UpgradeFault::TooLate: return "bootloader late after the time-out";
    case UpgradeFault::FailAtBlock: return "program packet fails";
    case UpgradeFault::PulledAtPacket: return "bootloader pulled";
    case UpgradeFault::MissingImage: return "image missing";
    }
    return "?";
}

// The simulated bootloader, pulled from the bus after its n-th erase or program packet.
class SoakBootloader : public SimBootloader
{
public:
    using SimBootloader::SimBootloader;
    int pullAfterPacket = 0;

protected:
    bool handleOutputReport(const uint8_t *report, size_t length) override
    {
        const bool taken = SimBootloader::handleOutputReport(report, length);
        if (length >= 2 && report[0] == 0x55 && (report[1] == 0x01 || report[1] == 0x03) &&
            ++packets == pullAfterPacket)
            afterReport([](SimKit &kit, int id) { kit.remove(id); });
        return taken;
    }

private:
    int packets = 0;
};

class Soak
{
public:
    Soak(SimKit &kit, unsigned seed)
        : bus(kit), rng(seed), seed(seed)
    {
        app = std::make_shared<SimReceiverBoard>(SimChip::QM583);
        for (const SimChipRegister &r : simChipRegisters(SimChip::QM583))
            registers << r.address;
        appId = bus.attach(app);
        setSimBootloaderFactory([this](std::shared_ptr<SimBoard> application) -> std::shared_ptr<SimBootloaderBoard> {
            return makeBootloader(std::move(application));
        });
        activatePlugin();
    }
    ~Soak()
    {
        unloadPlugin();
        setSimBootloaderFactory({});
    }

    // The whole run; an empty text when every step kept its promise.
    QString run(int steps)
    {
        for (step = 1; step <= steps; ++step) {
            if (!oneStep())
                return error;
        }
        // The end: the board back, free of faults, and everything working.
        if (!bringBoardBack() || !healthCheck())
            return error;
        return QString();
    }

    QString summary() const
    {
        return QStringLiteral("seed %1: %2 register operations, %3 identifications, %4 read-outs, %5 upgrades "
                              "(%6 succeeded), %7 pulls, %8 injected faults")
            .arg(seed)
            .arg(registerOps)
            .arg(identifications)
            .arg(readouts)
            .arg(upgrades)
            .arg(goodUpgrades)
            .arg(pulls)
            .arg(faults);
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int percent) { return pick(100) < percent; }
    uchar randomByte() { return uchar(pick(256)); }
    uchar randomRegister() { return chance(90) ? registers[pick(int(registers.size()))] : randomByte(); }

    bool fail(const QString &what)
    {
        error = QStringLiteral("seed %1, step %2 (%3, fault: %4): %5")
                    .arg(seed)
                    .arg(step)
                    .arg(operation, QLatin1String(faultName(fault)), what);
        return false;
    }
    template <class T> bool expect(const T &actual, const T &expected, const char *what)
    {
        if (actual == expected)
            return true;
        QString a, e;
        QDebug(&a) << actual;
        QDebug(&e) << expected;
        return fail(QStringLiteral("%1: got%2, expected%3").arg(QLatin1String(what), a, e));
    }

    // ---- the plugin, as the shell activates and deletes it ----

    void activatePlugin()
    {
        comm = interruptLink();
        QObject::connect(comm.get(), qOverload<uchar, uchar, bool, uchar>(&VTXCommunication::dataChanged),
                         [this](uchar reg, uchar, bool isSub, uchar value) { emitted << Emitted{reg, isSub, value}; });
        using Detailed = void (VTXCommunication::*)(uchar, uchar, bool, uchar, uchar, uchar, int, QString);
        QObject::connect(comm.get(), Detailed(&VTXCommunication::dataChanged),
                         [this](uchar, uchar, bool, uchar, uchar, uchar, int, QString) { ++detailed; });
        map = std::make_unique<RegisterMap>(nullptr, comm.get(), QLatin1String(DescriptionFile));
        label = std::make_unique<QLabel>();
        connectedTo = 0;
    }

    void unloadPlugin()
    {
        // The map goes first: it holds the communication object.
        map.reset();
        label.reset();
        if (comm)
            comm->disconnectDevice();
        comm.reset();
        QCoreApplication::processEvents();
    }

    // ---- where the board is ----

    bool appOnBus() const
    {
        for (int id : bus.boardIds())
            if (id == appId && bus.board(id) == app)
                return true;
        return false;
    }
    // The bootloader that stands for the board, 0 when none.
    int bootloaderOnBus() const
    {
        for (int id : bus.boardIds())
            if (auto b = std::dynamic_pointer_cast<SimBootloaderBoard>(bus.board(id)))
                if (b->application() == app)
                    return id;
        return 0;
    }
    int findApp() const
    {
        for (int id : bus.boardIds())
            if (bus.board(id) == app)
                return id;
        return 0;
    }

    void setBoardFault(Fault f)
    {
        SimFaults faults;
        switch (f) {
        case Fault::None: break;
        case Fault::TransferFailure: faults.transferFailure = true; break;
        case Fault::Mute: faults.mute = true; break;
        case Fault::LateInTime: faults.replyDelayMs = 1 + pick(ReadTimeoutMs - 100); break;
        case Fault::Busy: faults.busy = true; break;
        case Fault::VerifyMismatch: faults.verifyMismatch = true; break;
        }
        app->setFaults(faults);
    }

    // ---- what the link must do now ----

    // How the operation about to run reaches the board.
    struct Reach
    {
        bool connects = false;     // a connect is expected to fail: the operation gives -1
        bool connectFails = false;
        bool live = false;         // transfers reach the board
        bool readsFail = false;    // reads fail (given live)
        bool writesFail = false;   // writes fail (given live)
        bool flip = false;         // the board stores bit 0 flipped
    };

    Reach reach() const
    {
        Reach r;
        const bool wasConnected = comm->isConnected();
        if (!wasConnected) {
            r.connects = true;
            r.connectFails = !appOnBus() || fault == Fault::Busy;
            r.live = !r.connectFails;
        } else {
            r.live = connectedTo == appId && appOnBus();
        }
        r.readsFail = fault == Fault::TransferFailure || fault == Fault::Mute;
        r.writesFail = fault == Fault::TransferFailure;
        r.flip = fault == Fault::VerifyMismatch;
        return r;
    }
    void connected(const Reach &r)
    {
        if (r.connects && !r.connectFails)
            connectedTo = appId;
    }

    uchar stored(uchar reg, uchar old, uchar value, bool flip) const
    {
        const uchar ro = app->readOnlyMask(reg);
        const uchar v = flip ? uchar(value ^ 0x01) : value;
        return uchar((old & ro) | (v & ~ro));
    }

    bool expectSignals(int result, bool doEmit, uchar reg, bool isSub, uchar value)
    {
        const int expected = result == 0 && doEmit ? 1 : 0;
        if (!expect(int(emitted.size()), expected, "dataChanged signals"))
            return false;
        if (expected)
            return expect(emitted[0].reg, reg, "dataChanged register") &&
                   expect(emitted[0].isSub, isSub, "dataChanged sub-register flag") &&
                   expect(emitted[0].value, value, "dataChanged value");
        return true;
    }

    // A refused operation: its failure code, the register as it was, no dataChanged.
    bool refused(int result, int code, uchar reg, uchar old)
    {
        return expect(result, code, "result") && expect(app->reg(reg), old, "register") &&
               expect(int(emitted.size()), 0, "dataChanged signals");
    }

    // ---- operations ----

    bool readOp()
    {
        const uchar reg = randomRegister();
        const bool doEmit = chance(50);
        operation = QStringLiteral("readRegister %1").arg(reg);
        const Reach r = reach();
        const uchar old = app->reg(reg);
        uchar value = 0xA5;
        const int result = comm->readRegister(reg, &value, doEmit, 1);
        connected(r);
        if (r.connects && r.connectFails)
            return refused(result, VTXCommunication::ConnectionError, reg, old);
        if (!r.live || r.readsFail)
            return refused(result, VTXCommunication::ReadError, reg, old);
        return expect(result, 0, "result") && expect(value, app->reg(reg), "value read") &&
               expectSignals(result, doEmit, reg, false, value);
    }

    bool writeOp()
    {
        const uchar reg = randomRegister();
        const uchar value = randomByte();
        const bool verify = chance(70);
        const bool doEmit = chance(50);
        operation = QStringLiteral("writeRegister %1 = %2%3").arg(reg).arg(value).arg(verify ? " with verify" : "");
        const Reach r = reach();
        const uchar old = app->reg(reg);
        const int result = comm->writeRegister(reg, value, verify, doEmit, 1);
        connected(r);
        if (r.connects && r.connectFails)
            return refused(result, VTXCommunication::ConnectionError, reg, old);
        if (!r.live || r.writesFail)
            return refused(result, VTXCommunication::WriteError, reg, old);
        const uchar now = stored(reg, old, value, r.flip);
        if (!expect(app->reg(reg), now, "register written"))
            return false;
        // A write is not answered, so only the read-back can miss its reply.
        int expected = 0;
        if (verify)
            expected = r.readsFail ? VTXCommunication::ReadError : now == value ? 0 : VTXCommunication::VerifyError;
        return expect(result, expected, "result") && expectSignals(result, doEmit, reg, false, value);
    }

    bool modifyOp()
    {
        const uchar reg = randomRegister();
        const uchar mask = randomByte();
        const uchar value = randomByte();
        const bool verify = chance(70);
        const bool doEmit = chance(50);
        operation = QStringLiteral("modifyRegister %1 mask %2 value %3%4")
                        .arg(reg)
                        .arg(mask)
                        .arg(value)
                        .arg(verify ? " with verify" : "");
        const Reach r = reach();
        const uchar old = app->reg(reg);
        const int result = comm->modifyRegister(reg, mask, value, verify, doEmit, 1);
        connected(r);
        if (r.connects && r.connectFails)
            return refused(result, VTXCommunication::ConnectionError, reg, old);
        if (!r.live || r.readsFail)
            return refused(result, VTXCommunication::ReadError, reg, old);
        const uchar merged = uchar((mask & value) | (~mask & old));
        const uchar now = stored(reg, old, merged, r.flip);
        if (!expect(app->reg(reg), now, "register modified"))
            return false;
        const int expected = verify && now != merged ? int(VTXCommunication::VerifyError) : 0;
        return expect(result, expected, "result") && expectSignals(result, doEmit, reg, false, merged);
    }

    // A sub-register read or write through a control register other than the register itself.
    bool subRegisterOp()
    {
        const uchar reg = randomRegister();
        uchar control = randomRegister();
        if (control == reg)
            control = uchar(reg + 1);
        const uchar controlMask = randomByte();
        const uchar sub = randomByte();
        const bool write = chance(50);
        const bool verify = chance(70);
        const bool doEmit = chance(50);
        const uchar value = randomByte();
        operation = QStringLiteral("%1SubRegister %2 sub %3 control %4 mask %5")
                        .arg(write ? "write" : "read")
                        .arg(reg)
                        .arg(sub)
                        .arg(control)
                        .arg(controlMask);
        comm->setSubRegisterControl(control, controlMask);
        detailed = 0;
        const Reach r = reach();
        const uchar old = app->reg(reg);
        uchar read = 0xA5;
        const int result = write ? comm->writeSubRegister(reg, value, sub, verify, doEmit, 1)
                                 : comm->readSubRegister(reg, &read, sub, doEmit, 1);
        connected(r);
        if (!expect(detailed, 1, "eight-argument dataChanged signals"))
            return false;
        if (r.connects && r.connectFails)
            return refused(result, VTXCommunication::ConnectionError, reg, old);
        // Every sequence starts by reading the control register.
        if (!r.live || r.readsFail)
            return refused(result, VTXCommunication::ReadError, reg, old);
        if (!write)
            return expect(result, 0, "result") && expect(read, app->reg(reg), "value read") &&
                   expectSignals(result, doEmit, reg, true, read);
        const uchar now = stored(reg, old, value, r.flip);
        if (!expect(app->reg(reg), now, "register written"))
            return false;
        const int expected = verify && now != value ? int(VTXCommunication::VerifyError) : 0;
        return expect(result, expected, "result") && expectSignals(result, doEmit, reg, true, value);
    }

    bool identifyOp()
    {
        operation = QStringLiteral("identify");
        ++identifications;
        const Reach r = reach();
        comm->boardKind = BoardCommand::NoBoard;
        label->setText(QStringLiteral("unchanged"));
        const bool claimed = BoardCommand::identify(comm.get(), true, BoardCommand::ReceiverBoard, label.get());
        connected(r);
        if ((r.connects && r.connectFails) || !r.live || r.readsFail)
            return expect(claimed, false, "claimed") &&
                   expect(comm->boardKind, int(BoardCommand::NoBoard), "boardKind") &&
                   expect(label->text(), QStringLiteral("unchanged"), "version label");
        // The version text runs from byte 2, the board letter, on.
        const QString version = QLatin1String("Firmware Version: ") + QLatin1Char(app->boardLetter()) +
                                QString::fromStdString(app->firmwareVersion());
        return expect(claimed, true, "claimed") &&
               expect(comm->boardKind, int(BoardCommand::ReceiverBoard), "boardKind") &&
               expect(label->text(), version, "version label");
    }

    QList<int> shownValues() const
    {
        auto *table = qobject_cast<RegisterTable *>(map->centralWidget());
        QList<int> values;
        for (int row = 0; table && row < table->rowCount(); ++row)
            values << table->rowValue(row);
        return values;
    }

    bool readoutOp()
    {
        operation = QStringLiteral("register map read-out");
        ++readouts;
        QCoreApplication::processEvents();
        const QList<int> before = shownValues();
        // The map reads only over a connected object and never connects it.
        const bool runs = comm->isConnected();
        const bool live = runs && connectedTo == appId && appOnBus();
        const bool reads = live && fault != Fault::TransferFailure && fault != Fault::Mute;
        map->readOnce();
        QCoreApplication::processEvents();
        const QList<int> after = shownValues();
        if (!expect(int(after.size()), int(registers.size()), "rows"))
            return false;
        if (!reads)
            return expect(after, before, "rows after a read-out that could not read");
        for (int row = 0; row < registers.size(); ++row)
            if (!expect(after[row], int(app->reg(registers[row])), "row after the read-out"))
                return false;
        return true;
    }

    bool pullOp()
    {
        operation = QStringLiteral("pull the board");
        ++pulls;
        bus.remove(appId);
        // The shell deletes the plugin when it sees the board go; sometimes it is late.
        if (chance(60)) {
            unloadPlugin();
            activatePlugin();
        }
        return true;
    }

    bool disconnectOp()
    {
        operation = QStringLiteral("disconnect");
        comm->disconnectDevice();
        return expect(comm->isConnected(), false, "connected after disconnectDevice");
    }

    bool reloadOp()
    {
        operation = QStringLiteral("reload the plugin");
        unloadPlugin();
        activatePlugin();
        return true;
    }

    // Puts the board back on the bus if it is not there: out of its bootloader, or plugged in.
    bool bringBoardBack()
    {
        operation = QStringLiteral("put the board back");
        fault = Fault::None;
        setBoardFault(Fault::None);
        if (appOnBus())
            return true;
        if (const int bootloader = bootloaderOnBus()) {
            appId = simLeaveBootloader(bus, bootloader);
        } else if (const int id = findApp()) {
            appId = id;
        } else {
            appId = bus.attach(app);
        }
        if (!appOnBus())
            return fail(QStringLiteral("the board did not come back"));
        // The shell activates the plugin again; sometimes the old object is still around.
        if (chance(70)) {
            unloadPlugin();
            activatePlugin();
        }
        return true;
    }

    // With the board back and no fault: the stale link is dropped as the shell drops it, then
    // every kind of operation must succeed.
    bool healthCheck()
    {
        fault = Fault::None;
        setBoardFault(Fault::None);
        if (comm->isConnected() && connectedTo != appId) {
            operation = QStringLiteral("stale link after the board came back");
            uchar value = 0;
            const int result = comm->readRegister(registers[0], &value, false, 1);
            if (!expect(result, int(VTXCommunication::ReadError), "read over the handle of the board that left"))
                return false;
            comm->disconnectDevice();
        }
        emitted.clear();
        if (!identifyOp() || !readoutOp())
            return false;
        for (int i = 0; i < 4; ++i) {
            emitted.clear();
            if (!(i % 2 ? readOp() : writeOp()))
                return false;
            emitted.clear();
            if (!modifyOp())
                return false;
        }
        return true;
    }

    std::shared_ptr<SimBootloaderBoard> makeBootloader(std::shared_ptr<SimBoard> application)
    {
        if (upgradeFault == UpgradeFault::NoBootloader)
            return nullptr;
        auto b = std::make_shared<SoakBootloader>(std::move(application));
        SimFaults f;
        f.busy = upgradeFault == UpgradeFault::BusyBootloader;
        f.transferFailure = upgradeFault == UpgradeFault::TransferFailure;
        f.mute = upgradeFault == UpgradeFault::Mute;
        if (upgradeFault == UpgradeFault::LateInTime)
            f.replyDelayMs = 1 + pick(ReadTimeoutMs - 100);
        if (upgradeFault == UpgradeFault::TooLate)
            f.replyDelayMs = ReadTimeoutMs + 1 + pick(2000);
        b->setFaults(f);
        if (upgradeFault == UpgradeFault::FailAtBlock)
            b->setFailAtBlock(faultPacket);
        if (upgradeFault == UpgradeFault::PulledAtPacket)
            b->pullAfterPacket = faultPacket;
        bootloader = b;
        return b;
    }

    bool upgradeOp()
    {
        ++upgrades;
        upgradeFault = UpgradeFault(pick(int(UpgradeFault::MissingImage) + 1));
        if (chance(40))
            upgradeFault = UpgradeFault::None;
        const int size = 1 + pick(2048);
        const int blocks = (size + 55) / 56;
        faultPacket = upgradeFault == UpgradeFault::PulledAtPacket ? 1 + pick(blocks + 1) : 1 + pick(blocks);
        operation = QStringLiteral("firmware upgrade of %1 bytes, %2 at packet %3")
                        .arg(size)
                        .arg(QLatin1String(upgradeFaultName(upgradeFault)))
                        .arg(faultPacket);
        if (upgradeFault != UpgradeFault::None)
            ++faults;

        QByteArray image(size, Qt::Uninitialized);
        for (char &c : image)
            c = char(randomByte());
        const QString imageFile = images.filePath(QStringLiteral("image.bin"));
        {
            QFile f(imageFile);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(image) != image.size())
                return fail(QStringLiteral("cannot write the image"));
        }
        if (upgradeFault == UpgradeFault::MissingImage)
            QFile::remove(imageFile);

        // The plugin puts the board into its bootloader; the shell deletes the plugin. Over the
        // handle of a board that has left, the command does not reach the board.
        const bool enterReaches = !comm->isConnected() || connectedTo == appId;
        bootloader.reset();
        setBoardFault(upgradeFault == UpgradeFault::EnterFails ? Fault::TransferFailure : Fault::None);
        const QString enter = BoardCommand::byteCommand(BoardCommand::EnterBootloader, 0);
        BoardCommand::send(comm.get(), BoardCommand::AnyBoard, enter);
        setBoardFault(Fault::None);
        unloadPlugin();

        int result;
        QByteArray printed;
        {
            StdoutCapture capture;
            PicUSBBootloader link;
            VTXFirmwareUpgrader upgrader(&link);
            result = upgrader.doUpgrade(imageFile, ImageAddress);
            printed = capture.take();
        }
        activatePlugin();

        int expected = VTXFirmwareUpgrader::Success;
        switch (upgradeFault) {
        case UpgradeFault::None:
        case UpgradeFault::LateInTime: break;
        case UpgradeFault::EnterFails:
        case UpgradeFault::NoBootloader:
        case UpgradeFault::BusyBootloader: expected = VTXFirmwareUpgrader::NoConnection; break;
        case UpgradeFault::TransferFailure:
        case UpgradeFault::Mute:
        case UpgradeFault::TooLate: expected = VTXFirmwareUpgrader::EraseFailed; break;
        case UpgradeFault::FailAtBlock: expected = VTXFirmwareUpgrader::ProgramFailed; break;
        case UpgradeFault::PulledAtPacket:
            expected = faultPacket == 1 ? VTXFirmwareUpgrader::EraseFailed : VTXFirmwareUpgrader::ProgramFailed;
            break;
        case UpgradeFault::MissingImage: expected = VTXFirmwareUpgrader::CannotReadFile; break;
        }
        if (!enterReaches)
            expected = VTXFirmwareUpgrader::NoConnection;
        if (!expect(result, expected, "upgrade result"))
            return false;

        if (result != VTXFirmwareUpgrader::Success) {
            if (!printed.contains("FAILED!") && !printed.contains("Error:"))
                return fail(QStringLiteral("a failed upgrade printed no failure: ") + QString::fromLocal8Bit(printed));
            return true;
        }
        ++goodUpgrades;
        if (!printed.endsWith("Starting flashed application ... OK!\n"))
            return fail(QStringLiteral("a good upgrade printed: ") + QString::fromLocal8Bit(printed));
        if (!bootloader || !bootloader->started())
            return fail(QStringLiteral("the bootloader was not started"));
        const std::vector<uint8_t> flash = bootloader->flash();
        const size_t at = size_t(ImageAddress) * 2;
        if (flash.size() < at + size_t(size) ||
            QByteArray(reinterpret_cast<const char *>(flash.data() + at), size) != image)
            return fail(QStringLiteral("the flash does not hold the image"));
        // The started application is the board, back on the bus.
        appId = findApp();
        return expect(appOnBus(), true, "board back after the upgrade");
    }

    bool oneStep()
    {
        // After something took the board away, it comes back before long.
        if (!appOnBus() && chance(25)) {
            if (!bringBoardBack() || !healthCheck())
                return false;
        }

        fault = Fault::None;
        if (chance(35)) {
            fault = Fault(1 + pick(int(Fault::VerifyMismatch)));
            ++faults;
        }
        setBoardFault(fault);
        emitted.clear();

        const int kind = pick(100);
        operation = QStringLiteral("step");
        bool ok;
        if (kind < 25) {
            ++registerOps;
            ok = readOp();
        } else if (kind < 45) {
            ++registerOps;
            ok = writeOp();
        } else if (kind < 63) {
            ++registerOps;
            ok = modifyOp();
        } else if (kind < 71) {
            ++registerOps;
            ok = subRegisterOp();
        } else if (kind < 80) {
            ok = identifyOp();
        } else if (kind < 87) {
            ok = readoutOp();
        } else if (kind < 90) {
            ok = disconnectOp();
        } else if (kind < 92) {
            ok = reloadOp();
        } else if (kind < 95) {
            ok = appOnBus() ? pullOp() : bringBoardBack();
        } else {
            fault = Fault::None;
            setBoardFault(Fault::None);
            ok = appOnBus() ? upgradeOp() : bringBoardBack();
        }
        setBoardFault(Fault::None);
        return ok;
    }

    struct Emitted
    {
        uchar reg;
        bool isSub;
        uchar value;
    };

    SimKit &bus;
    std::mt19937 rng;
    const unsigned seed;
    QTemporaryDir images;
    std::shared_ptr<SimReceiverBoard> app;
    QList<uchar> registers;
    int appId = 0;
    int connectedTo = 0; // the board id the communication object opened
    std::unique_ptr<USBHIDCommunication> comm;
    std::unique_ptr<RegisterMap> map;
    std::unique_ptr<QLabel> label;
    std::shared_ptr<SoakBootloader> bootloader;
    UpgradeFault upgradeFault = UpgradeFault::None;
    int faultPacket = 0;

    QList<Emitted> emitted;
    int detailed = 0;
    Fault fault = Fault::None;
    int step = 0;
    QString operation;
    QString error;

    int registerOps = 0;
    int identifications = 0;
    int readouts = 0;
    int upgrades = 0;
    int goodUpgrades = 0;
    int pulls = 0;
    int faults = 0;
};

} // namespace

class TestFaultSoak : public QObject
{
    Q_OBJECT

public:
    static void initMain()
    {
        // The register map's window settings of this run go to a folder of its own.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }

private:
    ManualClock manual;
    SimKit kit;
    ScopedClock clockInstalled{&manual};
    ScopedHidBackend backendInstalled{&kit};
    QString previousDir;

private slots:
    void initTestCase()
    {
        previousDir = QDir::currentPath();
        // The program's folder: the register description is found under plugins/.
        QVERIFY(QDir::setCurrent(QStringLiteral(QM58X_PLUGINS_DIR "/..")));
    }
    void cleanupTestCase()
    {
        QDir::setCurrent(previousDir);
    }
    void init() { kit.reset(); }

    void soak()
    {
        // Another seed explores other runs: QM58X_SOAK_SEED=<number>.
        bool ok = true;
        const unsigned seed = qEnvironmentVariableIsSet("QM58X_SOAK_SEED")
                                  ? qEnvironmentVariable("QM58X_SOAK_SEED").toUInt(&ok, 0)
                                  : DefaultSeed;
        QVERIFY2(ok, "QM58X_SOAK_SEED is no number");
        QString result;
        {
            Soak soak(kit, seed);
            result = soak.run(Steps);
            qInfo().noquote() << soak.summary();
        }
        QVERIFY2(result.isEmpty(), qPrintable(result));
        // The time-outs and late replies waited on the manual clock, not for real.
        QVERIFY(manual.sleptUs() > 0);
#if defined(__SANITIZE_ADDRESS__)
        // Everything the run made is gone again.
        QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#endif
    }

    // An answer that comes after its request timed out belongs to that request: the next
    // request, a register read or a board command, gets its own answer.
    void lateAnswerAfterTimeOut_data()
    {
        QTest::addColumn<bool>("lateIsCommand");
        QTest::addColumn<bool>("nextIsCommand");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("read, then read") << false << false << ReadTimeoutMs + 500;
        QTest::newRow("read, then command") << false << true << ReadTimeoutMs + 500;
        QTest::newRow("command, then read") << true << false << ReadTimeoutMs + 500;
        QTest::newRow("command, then command") << true << true << ReadTimeoutMs + 500;
        QTest::newRow("answer just within the wait") << false << false << 2 * ReadTimeoutMs;
    }
    void lateAnswerAfterTimeOut()
    {
        QFETCH(bool, lateIsCommand);
        QFETCH(bool, nextIsCommand);
        QFETCH(int, delayMs);
        auto board = std::make_shared<SimReceiverBoard>(SimChip::QM583);
        board->setReg(1, 0x11);
        board->setReg(2, 0x22);
        kit.attach(board);
        std::unique_ptr<USBHIDCommunication> link = interruptLink();
        USBHIDCommunication &comm = *link;
        QCOMPARE(comm.connectDevice(), 0);
        const QString identify = BoardCommand::queryText(BoardCommand::Identify);

        SimFaults late;
        late.replyDelayMs = delayMs;
        board->setFaults(late);
        uchar value = 0;
        QString answer;
        if (lateIsCommand)
            QVERIFY(comm.transferReport(identify, &answer) != 0);
        else
            QCOMPARE(comm.readRegister(1, &value, false, 1), int(VTXCommunication::ReadError));
        board->setFaults(SimFaults());

        if (nextIsCommand) {
            // The identification answer has the board letter in byte 2; a register answer there
            // would hold 0x11.
            QCOMPARE(comm.transferReport(identify, &answer), 0);
            QCOMPARE(answer.mid(2, 4), QStringLiteral("0352"));
        } else {
            value = 0;
            QCOMPARE(comm.readRegister(2, &value, false, 1), 0);
            QCOMPARE(value, uchar(0x22));
        }
        QCOMPARE(int(board->pendingReplies()), 0);
        comm.disconnectDevice();
    }

    // A board that stopped answering costs one read time-out per access, not more, and answers
    // normally again once it is back.
    void muteBoardRecovers()
    {
        auto board = std::make_shared<SimReceiverBoard>(SimChip::QM583);
        board->setReg(3, 0x33);
        kit.attach(board);
        std::unique_ptr<USBHIDCommunication> link = interruptLink();
        USBHIDCommunication &comm = *link;
        QCOMPARE(comm.connectDevice(), 0);

        SimFaults mute;
        mute.mute = true;
        board->setFaults(mute);
        uchar value = 0;
        for (int i = 0; i < 3; ++i) {
            const int64_t before = manual.nowUs();
            QCOMPARE(comm.readRegister(3, &value, false, 1), int(VTXCommunication::ReadError));
            QVERIFY(manual.nowUs() - before <= int64_t(ReadTimeoutMs) * 1000);
        }
        board->setFaults(SimFaults());
        value = 0;
        QCOMPARE(comm.readRegister(3, &value, false, 1), 0);
        QCOMPARE(value, uchar(0x33));
        comm.disconnectDevice();
    }
};

QTEST_MAIN(TestFaultSoak)
#include "tst_faultsoak.moc"
