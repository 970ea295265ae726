/*
 * Simulates the boards of the kit and the switch into and out of their bootloader. A board's
 * report goes first to SimFirmwareBoard::handleReport, which answers identify and the bootloader
 * command itself, hands every other command to the subclass's handleBoardCommand, and falls back
 * to the base register protocol when that returns false. Receiver boards keep live chip registers
 * plus a flash copy, record chip actions, and derive a counter value from a settable resonance
 * frequency; transmitter boards keep live and flash settings. The process-wide bootloader factory
 * is shared state guarded by bootloaderMutex, and the named-board factory is registered when the
 * library loads.
 */
#include "simboards.h"

#include "simbootloader.h"

#include "qm58x_config.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

// Codes shared by both board kinds; the board-specific codes below overlap (0x05 to 0x08 mean
// different commands), which is fine because each board class dispatches only its own.
constexpr uint8_t CmdIdentify = 0x03;
constexpr uint8_t CmdBootloader = 0xEB;

// Receiver board
constexpr uint8_t CmdChipAction = 0x05;
constexpr uint8_t CmdMeasure = 0x06;
constexpr uint8_t CmdReadCount = 0x07;
constexpr uint8_t CmdStoreRegisters = 0x08;
// The calibration result sits in bits 7:6 of this register: bit 7 for success, bit 6 for failure,
// neither before any calibration.
constexpr uint8_t CalibrationResultRegister = 14;
constexpr uint8_t CalibrationSucceeded = 0x80;
constexpr uint8_t CalibrationFailed = 0x40;

// Transmitter board
constexpr uint8_t CmdReadSettings = 0x04;
constexpr uint8_t CmdBurst = 0x05;
constexpr uint8_t CmdPreamble = 0x06;
constexpr uint8_t CmdSymbolRate = 0x07;
constexpr uint8_t CmdPatternLength = 0x08;
constexpr uint8_t CmdPatternMode = 0x09;
constexpr uint8_t CmdPattern = 0x0A;
constexpr uint8_t CmdBuzzer = 0x0B;
constexpr uint8_t CmdReadBuzzer = 0x0C;
constexpr uint8_t CmdStoreSettings = 0x0D;
constexpr uint8_t CmdRestoreDefaults = 0x0E;

// Big-endian 16-bit value, as the transmitter commands carry it: bytes 0x01 0x2C give 300.
uint16_t word(const uint8_t *bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

// Guards bootloaderFactory(); the factory itself is a function-local static so it is built on
// first use.
std::mutex bootloaderMutex;
SimBootloaderFactory &bootloaderFactory()
{
    static SimBootloaderFactory factory;
    return factory;
}

// Linear search over a copy of the kit's id list.
bool present(const SimKit &kit, int id)
{
    const std::vector<int> ids = kit.boardIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Makes a fresh board for a known name; "transmitter" alone means the QM583 transmitter, and an
// unknown name gives null.
std::shared_ptr<SimBoard> namedBoard(const std::string &name)
{
    struct Named
    {
        const char *name;
        SimChip chip;
        bool receiver;
    };
    static const Named boards[] = {
        {"qm583-receiver", SimChip::QM583, true},
        {"qm581-receiver", SimChip::QM581, true},
        {"qm582-receiver", SimChip::QM582, true},
        {"qm583-transmitter", SimChip::QM583, false},
        {"qm581-transmitter", SimChip::QM581, false},
        {"qm582-transmitter", SimChip::QM582, false},
        {"transmitter", SimChip::QM583, false},
    };
    for (const Named &b : boards) {
        if (name != b.name)
            continue;
        if (b.receiver)
            return std::make_shared<SimReceiverBoard>(b.chip);
        return std::make_shared<SimTransmitterBoard>(b.chip);
    }
    return nullptr;
}

// The names are known as soon as the platform library is loaded, before any kit is made.
struct Registration
{
    // The static object's constructor runs during library load, so the factory is in place before
    // any kit exists.
    Registration() { SimKit::addBoardFactory(&namedBoard); }
} registration;

} // namespace

uint16_t simBoardVendorId()
{
    return uint16_t(QM58X_BOARD_VENDOR_ID);
}

// QM581 gives 0xC441, QM582 0xC42A, and QM583 0xC446, which is also returned for any value outside
// the enum.
uint16_t simKitProductId(SimChip chip)
{
    switch (chip) {
    case SimChip::QM581:
        return 0xC400 | 0x41;
    case SimChip::QM582:
        return 0xC400 | 0x2A;
    case SimChip::QM583:
        break;
    }
    return 0xC400 | 0x46;
}

// ---- SimFirmwareBoard ----

SimFirmwareBoard::SimFirmwareBoard(uint16_t productId, char letter)
    : SimBoard(simBoardVendorId(), productId), letter_(letter)
{
}

std::string SimFirmwareBoard::firmwareVersion() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return version_;
}

void SimFirmwareBoard::setFirmwareVersion(const std::string &version)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    version_ = version;
}

// payload[0] is the command byte, payload[1] its first argument.
void SimFirmwareBoard::handleReport(const uint8_t *payload)
{
    switch (payload[0]) {
    case CmdIdentify: {
        std::vector<uint8_t> r = {CmdIdentify, uint8_t(letter_)};
        // The text ends at a 00 byte, which must fit into the report.
        const size_t room = SimReportPayload - r.size() - 1;
        for (size_t i = 0; i < version_.size() && i < room && version_[i] != '\0'; ++i)
            r.push_back(uint8_t(version_[i]));
        r.push_back(0x00);
        reply(r);
        return;
    }
    case CmdBootloader:
        // Only argument 0 switches to the bootloader; any other argument is ignored and no reply
        // is sent.
        if (payload[1] == 0x00) {
            // The board leaves the bus only once its lock is released.
            afterReport([](SimKit &kit, int id) { simEnterBootloader(kit, id); });
        }
        return;
    default:
        if (!handleBoardCommand(payload))
            SimBoard::handleReport(payload); // the register protocol
    }
}

// ---- SimReceiverBoard ----

SimReceiverBoard::SimReceiverBoard(SimChip chip)
    : SimFirmwareBoard(simKitProductId(chip), 'R'), chip_(chip)
{
    // Addresses the chip lacks read 0 and keep it.
    for (int a = 0; a < 256; ++a)
        setReadOnlyMask(uint8_t(a), 0xFF);
    // Known addresses get their own mask and flash default; all others stay fully read-only.
    for (const SimChipRegister &r : simChipRegisters(chip)) {
        setReadOnlyMask(r.address, r.readOnlyMask);
        flash_[r.address] = r.defaultValue;
    }
    // Live registers start at the defaults too; flash_ was filled in the loop above.
    presetDefaults();
}

std::vector<SimReceiverBoard::Action> SimReceiverBoard::actions() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return actions_;
}

void SimReceiverBoard::clearActions()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    actions_.clear();
}

SimReceiverBoard::Calibration SimReceiverBoard::lastCalibration() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return lastCalibration_;
}

void SimReceiverBoard::setCalibrationSucceeds(bool succeeds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    calibrationSucceeds_ = succeeds;
}

uint8_t SimReceiverBoard::flashRegister(uint8_t address) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return flash_[address];
}

double SimReceiverBoard::resonanceFrequency(int channel) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Channels 1 to 3 map to indices 0 to 2; any other channel reads 0.0.
    return channel >= 1 && channel <= 3 ? resonanceHz_[size_t(channel - 1)] : 0.0;
}

void SimReceiverBoard::setResonanceFrequency(int channel, double hz)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (channel >= 1 && channel <= 3)
        resonanceHz_[size_t(channel - 1)] = hz;
}

int SimReceiverBoard::measurementChannel() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return measuring_;
}

uint16_t SimReceiverBoard::measurementCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (measuring_ == 0)
        return 0;
    const double hz = resonanceHz_[size_t(measuring_ - 1)];
    // The negated test also rejects NaN, not only zero and negative values.
    if (!(hz > 0.0))
        return 0;
    // The counter saturates: frequencies below about 3.9 kHz all read 0xFFFF.
    const double count = std::round(256e6 / hz);
    return count >= 65535.0 ? uint16_t(0xFFFF) : uint16_t(count);
}

// Writes only the live registers; flash_ keeps whatever was last stored.
void SimReceiverBoard::presetDefaults()
{
    for (const SimChipRegister &r : simChipRegisters(chip_))
        setReg(r.address, r.defaultValue);
}

void SimReceiverBoard::calibrate(Calibration kind)
{
    // The kind is recorded even on chips without a result register (QM581, QM582), which then get
    // no result bits.
    lastCalibration_ = kind;
    if (!simChipRegister(chip_, CalibrationResultRegister))
        return;
    const uint8_t result = calibrationSucceeds_ ? CalibrationSucceeded : CalibrationFailed;
    // Keeps bits 5:0 and replaces bits 7:6: 0xC5 becomes 0x85 on success, 0x45 on failure.
    setReg(CalibrationResultRegister, uint8_t((reg(CalibrationResultRegister) & 0x3F) | result));
}

// Returns true for each receiver command code, even with an unknown argument, so those codes never
// reach the register protocol; false lets the caller handle other codes.
bool SimReceiverBoard::handleBoardCommand(const uint8_t *payload)
{
    const uint8_t arg = payload[1];
    switch (payload[0]) {
    case CmdChipAction:
        switch (arg) {
        case 0x00:
            actions_.push_back(Action::ClearWake);
            break;
        case 0x01:
            actions_.push_back(Action::ResetRssi);
            break;
        case 0x02:
            actions_.push_back(Action::CalibrateOverSpi);
            calibrate(Calibration::OverSpi);
            break;
        case 0x03:
            actions_.push_back(Action::ClearFalseWakeup);
            break;
        case 0x04:
            actions_.push_back(Action::PresetDefault);
            presetDefaults();
            break;
        case 0x05:
            actions_.push_back(Action::CalibrateWithLcAntenna);
            calibrate(Calibration::WithLcAntenna);
            break;
        default:
            break;
        }
        return true;
    case CmdMeasure:
        if (arg == 0) {
            actions_.push_back(Action::StopMeasurement);
            measuring_ = 0;
        } else if (arg <= 3) {
            actions_.push_back(Action::StartMeasurement);
            measuring_ = arg;
        }
        return true;
    case CmdReadCount: {
        const uint16_t count = measurementCount();
        // Reply: command, current channel (0 when idle), then the count high byte first.
        reply({CmdReadCount, uint8_t(measuring_), uint8_t(count >> 8), uint8_t(count & 0xFF)});
        return true;
    }
    case CmdStoreRegisters:
        if (arg == 0x00) {
            actions_.push_back(Action::StoreSettings);
            // Only registers in the chip's table are copied, so absent addresses never enter
            // flash_.
            for (const SimChipRegister &r : simChipRegisters(chip_))
                flash_[r.address] = reg(r.address);
        }
        return true;
    default:
        return false;
    }
}

// ---- SimTransmitterBoard ----

bool SimTransmitterSettings::operator==(const SimTransmitterSettings &o) const
{
    return carrierBurst == o.carrierBurst && preambleSymbols == o.preambleSymbols
           && symbolRateCode == o.symbolRateCode && patternLength == o.patternLength
           && patternMode == o.patternMode && pattern == o.pattern && buzzer == o.buzzer;
}

SimTransmitterBoard::SimTransmitterBoard(SimChip kit)
    : SimFirmwareBoard(simKitProductId(kit), 'T')
{
}

SimTransmitterSettings SimTransmitterBoard::settings() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return settings_;
}

void SimTransmitterBoard::setSettings(const SimTransmitterSettings &settings)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    settings_ = settings;
}

SimTransmitterSettings SimTransmitterBoard::flashSettings() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return flash_;
}

bool SimTransmitterBoard::buzzerOn() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return settings_.buzzer != 0;
}

// Read commands reply; set commands change settings_ without a reply; store copies settings_ to
// flash_.
bool SimTransmitterBoard::handleBoardCommand(const uint8_t *payload)
{
    SimTransmitterSettings &s = settings_;
    switch (payload[0]) {
    case CmdReadSettings: {
        // Reply: command, three big-endian words, pattern length and mode, then every pattern
        // byte.
        std::vector<uint8_t> r = {CmdReadSettings,
                                  uint8_t(s.carrierBurst >> 8), uint8_t(s.carrierBurst & 0xFF),
                                  uint8_t(s.preambleSymbols >> 8), uint8_t(s.preambleSymbols & 0xFF),
                                  uint8_t(s.symbolRateCode >> 8), uint8_t(s.symbolRateCode & 0xFF),
                                  s.patternLength, s.patternMode};
        r.insert(r.end(), s.pattern.begin(), s.pattern.end());
        reply(r);
        return true;
    }
    case CmdReadBuzzer:
        reply({CmdReadBuzzer, s.buzzer});
        return true;
    case CmdBurst:
        s.carrierBurst = word(payload + 1);
        return true;
    case CmdPreamble:
        s.preambleSymbols = word(payload + 1);
        return true;
    case CmdSymbolRate:
        s.symbolRateCode = word(payload + 1);
        return true;
    case CmdPatternLength:
        s.patternLength = payload[1];
        return true;
    case CmdPatternMode:
        s.patternMode = payload[1];
        return true;
    case CmdPattern:
        // Copies as many bytes as the pattern array holds, starting right after the command byte.
        std::copy_n(payload + 1, s.pattern.size(), s.pattern.begin());
        return true;
    case CmdBuzzer:
        s.buzzer = payload[1];
        return true;
    case CmdStoreSettings:
        if (payload[1] == 0x00)
            flash_ = s;
        return true;
    case CmdRestoreDefaults:
        if (payload[1] == 0x00) {
            // Restore resets both the live settings and the flash copy to the default-constructed
            // values.
            s = SimTransmitterSettings();
            flash_ = s;
        }
        return true;
    default:
        return false;
    }
}

// ---- bootloader switch ----

SimBootloaderBoard::SimBootloaderBoard(std::shared_ptr<SimBoard> application)
    : SimBoard(application ? application->vendorId() : simBoardVendorId(), 0),
      application_(std::move(application))
{
}

// An empty factory makes simEnterBootloader fall back to SimBootloader.
void setSimBootloaderFactory(SimBootloaderFactory factory)
{
    std::lock_guard<std::mutex> lock(bootloaderMutex);
    bootloaderFactory() = std::move(factory);
}

// Returns the bootloader's id in the kit, or 0 when the board is absent or the factory yields
// null; in that null case the application board has already been removed.
int simEnterBootloader(SimKit &kit, int boardId)
{
    if (!present(kit, boardId))
        return 0;
    std::shared_ptr<SimBoard> application = kit.board(boardId);
    SimBootloaderFactory factory;
    {
        std::lock_guard<std::mutex> lock(bootloaderMutex);
        // The factory is copied under the lock and called after it is released, so a factory may
        // itself call setSimBootloaderFactory without deadlock.
        factory = bootloaderFactory();
    }
    kit.remove(boardId);
    std::shared_ptr<SimBootloaderBoard> bootloader =
        factory ? factory(application) : std::make_shared<SimBootloader>(application);
    return bootloader ? kit.attach(bootloader) : 0;
}

// Reverses simEnterBootloader by attaching the same application board object again; 0 when the id
// is absent, is not a SimBootloaderBoard, or holds no application.
int simLeaveBootloader(SimKit &kit, int bootloaderId)
{
    if (!present(kit, bootloaderId))
        return 0;
    auto bootloader = std::dynamic_pointer_cast<SimBootloaderBoard>(kit.board(bootloaderId));
    if (!bootloader || !bootloader->application())
        return 0;
    kit.remove(bootloaderId);
    return kit.attach(bootloader->application());
}

} // namespace platform
