#pragma once

#include "chipregisters.h"
#include "simkit.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The firmware of the kit's boards.
//
// Board names for SimKit::attach(name) and QM58X_SIMULATED_KIT (comma-separated):
//   "qm583-receiver", "qm581-receiver", "qm582-receiver"        the receiver board of a chip's kit
//   "qm583-transmitter", "qm581-transmitter", "qm582-transmitter" the transmitter board of a kit
//   "transmitter"                                               the same as "qm583-transmitter"
// Both boards of a kit carry the kit's ids, so the chip's plugin reaches either and tells them
// apart by the identification reply: the boards' vendor id (QM58X_BOARD_VENDOR_ID) and the
// product id 0xC400 | device id, with the device ids 0x46 (QM583), 0x41 (QM581), 0x2A (QM582).
// The device list maps the same ids to the plugins.
//
// Every board answers one input report to each query (identification 03, register read 02 rr,
// and its own queries) and none to anything else; an unknown command is ignored. 00 EB 00 on
// either board removes it from the kit and attaches its bootloader (product id 0) in its place.

// The boards' vendor id, as the build sets it.
QM58X_PLATFORM_EXPORT uint16_t simBoardVendorId();
// The product id of a chip's kit: 0xC400 | its device id.
QM58X_PLATFORM_EXPORT uint16_t simKitProductId(SimChip chip);

// What both boards' firmware shares: identification (03: reply 03, the board letter, the
// version text, 00), the switch to the bootloader (EB 00) and the register protocol.
class QM58X_PLATFORM_EXPORT SimFirmwareBoard : public SimBoard
{
public:
    // 'R' for the receiver board, 'T' for the transmitter board.
    char boardLetter() const { return letter_; }
    // The version text after the letter in the identification reply.
    std::string firmwareVersion() const;
    void setFirmwareVersion(const std::string &version);

protected:
    SimFirmwareBoard(uint16_t productId, char letter);
    void handleReport(const uint8_t *payload) override;
    // The board's own commands (payload[0] is the command byte); false for one it does not know.
    // Runs with the board's lock held.
    virtual bool handleBoardCommand(const uint8_t *payload) = 0;

private:
    const char letter_;
    std::string version_ = "1.00";
};

// The receiver board of a chip: the chip's registers (chipregisters.h) behind the register
// protocol, and the receiver commands:
//   05 00 clear wake, 05 01 reset RSSI, 05 02 calibrate the RC oscillator over SPI,
//   05 03 clear false wake-up, 05 04 preset the chip's default registers,
//   05 05 calibrate the RC oscillator with the LC antenna; a calibration puts its result into
//         register 14 bits 7:6 where the chip has it (10 succeeded, 01 failed);
//   06 0N start the resonance measurement of channel N (1 to 3), 06 00 stop it;
//   07    query: reply 07, the measured channel, the count high byte, low byte (bytes 3 and 4
//         of the report), count = 256e6 / resonance frequency in Hz; 0 while nothing is measured;
//   08 00 store the registers in the board's flash.
class QM58X_PLATFORM_EXPORT SimReceiverBoard : public SimFirmwareBoard
{
public:
    enum class Action {
        ClearWake,
        ResetRssi,
        CalibrateOverSpi,
        ClearFalseWakeup,
        PresetDefault,
        CalibrateWithLcAntenna,
        StoreSettings,
        StartMeasurement,
        StopMeasurement,
    };
    enum class Calibration { None, OverSpi, WithLcAntenna };

    static constexpr double DefaultResonanceHz = 125000.0;

    explicit SimReceiverBoard(SimChip chip);

    SimChip chip() const { return chip_; }

    // The receiver commands received, in order.
    std::vector<Action> actions() const;
    void clearActions();

    // The kind of the last calibration; whether later calibrations succeed (true at start).
    Calibration lastCalibration() const;
    void setCalibrationSucceeds(bool succeeds);

    // The board's flash copy of a register (the chip's defaults until 08 00 stores).
    uint8_t flashRegister(uint8_t address) const;

    // The resonance frequency of an antenna channel (1 to 3) in Hz; 125 kHz at start. A
    // frequency of 0 or below means no resonance: the count reads 0.
    double resonanceFrequency(int channel) const;
    void setResonanceFrequency(int channel, double hz);

    // The channel being measured (0: none) and the count 07 answers now.
    int measurementChannel() const;
    uint16_t measurementCount() const;

protected:
    bool handleBoardCommand(const uint8_t *payload) override;

private:
    void presetDefaults();
    void calibrate(Calibration kind);

    const SimChip chip_;
    std::vector<Action> actions_;
    Calibration lastCalibration_ = Calibration::None;
    bool calibrationSucceeds_ = true;
    std::array<uint8_t, 256> flash_ = {};
    std::array<double, 3> resonanceHz_ = {DefaultResonanceHz, DefaultResonanceHz, DefaultResonanceHz};
    int measuring_ = 0;
};

// The transmitter board's settings, as the reply to 04 carries them (report bytes 2 to 17).
struct QM58X_PLATFORM_EXPORT SimTransmitterSettings
{
    uint16_t carrierBurst = 250;  // carrier cycles
    uint16_t preambleSymbols = 3;
    uint16_t symbolRateCode = 31; // 2048 symbols/s
    uint8_t patternLength = 0x10; // 0x10 16 bit, other values 32 bit
    uint8_t patternMode = 0;      // 0 single pattern, other values double
    std::array<uint8_t, 8> pattern = {0x9, 0x6, 0x5, 0xA, 0, 0, 0, 0}; // chip nibbles
    uint8_t buzzer = 1;           // 0 off, other values on

    bool operator==(const SimTransmitterSettings &other) const;
    bool operator!=(const SimTransmitterSettings &other) const { return !(*this == other); }
};

// The transmitter board: its settings and a flash copy of them, and the transmitter commands:
//   04          query: reply 04, burst (2 bytes, high first), preamble (2), rate code (2),
//               pattern length, pattern mode, the eight pattern bytes;
//   0C          query: reply 0C, the buzzer state;
//   05 hh ll    carrier burst, 06 hh ll preamble symbols, 07 hh ll symbol-rate code,
//   08 xx       pattern length, 09 xx pattern mode, 0A p1..p8 pattern, 0B xx buzzer;
//   0D 00       store the settings in flash;
//   0E 00       restore the default settings and store them in flash.
// The defaults match the receiver boards' defaults (rate, pattern).
class QM58X_PLATFORM_EXPORT SimTransmitterBoard : public SimFirmwareBoard
{
public:
    // The transmitter board of a chip's kit.
    explicit SimTransmitterBoard(SimChip kit = SimChip::QM583);

    SimTransmitterSettings settings() const;
    void setSettings(const SimTransmitterSettings &settings);
    SimTransmitterSettings flashSettings() const;
    bool buzzerOn() const;

protected:
    bool handleBoardCommand(const uint8_t *payload) override;

private:
    SimTransmitterSettings settings_;
    SimTransmitterSettings flash_;
};

// The board that stands on the bus while a board is in its bootloader: product id 0 of the
// board's vendor. It keeps the board that left, so that board's registers, settings and flash
// copy come back with it. By itself it speaks the plain register protocol; the bootloader's
// firmware (SimBootloader) derives from it.
class QM58X_PLATFORM_EXPORT SimBootloaderBoard : public SimBoard
{
public:
    explicit SimBootloaderBoard(std::shared_ptr<SimBoard> application);
    std::shared_ptr<SimBoard> application() const { return application_; }

private:
    const std::shared_ptr<SimBoard> application_;
};

// Makes the bootloader board for a board that switches to its bootloader; null: none appears.
using SimBootloaderFactory = std::function<std::shared_ptr<SimBootloaderBoard>(std::shared_ptr<SimBoard> application)>;
// Replaces the factory; an empty one restores the default (the simulated bootloader, SimBootloader).
QM58X_PLATFORM_EXPORT void setSimBootloaderFactory(SimBootloaderFactory factory);

// Removes a present board from the kit and attaches its bootloader board; returns the
// bootloader's id, 0 when there is none. Call it outside handleReport (use afterReport there).
QM58X_PLATFORM_EXPORT int simEnterBootloader(SimKit &kit, int boardId);
// Removes a present bootloader board and attaches its application board again; returns the
// board's new id, 0 when the id is not a present bootloader board. Call it as above.
QM58X_PLATFORM_EXPORT int simLeaveBootloader(SimKit &kit, int bootloaderId);

} // namespace platform
