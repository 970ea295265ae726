#pragma once

// The receiver chips' register fields that the receiver tabs read and write outside their
// binding tables, and the arguments of the receiver board's commands (BoardCommand names the
// command bytes). Registers are decimal addresses, masks unshifted.
namespace ReceiverProtocol {

// Register 0. QM583: bit 7 is the wake-up pattern length (1: 32 bit).
constexpr unsigned char ModeRegister = 0;
constexpr unsigned char PatternLength32Bit = 0x80;

// Register 1: bit 4 switches the antenna damper on.
constexpr unsigned char ConfigRegister = 1;
constexpr unsigned char DamperOn = 0x10;

// Register 2, QM583: bits 3:2 follow the display-clock box.
constexpr unsigned char ToleranceRegister = 2;
constexpr unsigned char DisplayClockBits = 0x0c;

// Register 4: gain reduction in bits 3:0, the damper resistor in bits 5:4.
constexpr unsigned char GainRegister = 4;
constexpr unsigned char GainMask = 0x0f;
constexpr unsigned char DamperResistorMask = 0x30;
constexpr int StrongestDamperIndex = 3; // "27 kOhm"

// Registers 5 and 6: the wake-up pattern, two nibbles each (5: boxes 2h and 2l, 6: 1h and 1l).
constexpr unsigned char Pattern2Register = 5;
constexpr unsigned char Pattern1Register = 6;
constexpr unsigned char HighNibble = 0xf0;
constexpr unsigned char LowNibble = 0x0f;

// Register 7: the symbol rate in bits 4:0 (dataRate_cb item i is the field value i + 3), the
// automatic time-out in bits 7:5.
constexpr unsigned char RateRegister = 7;
constexpr unsigned char RateMask = 0x1f;
// Not an off-by-one: the form's items start at field value 3 ("4096 symbols/s", 16384 / (value +
// 1)); 0 to 2 have no item, so a register holding one of them selects none.
constexpr int RateOffset = 3;
constexpr unsigned char TimeOutMask = 0xe0;

// Register 14, QM583, read only: the RC calibration result in bits 7:6.
constexpr unsigned char CalibrationRegister = 14;
constexpr unsigned char CalibrationResultMask = 0xc0;
constexpr unsigned char CalibrationFailed = 0x40;
constexpr unsigned char CalibrationSucceeded = 0x80;

// Arguments of BoardCommand::ReceiverAction (05 xx).
enum Action : unsigned char {
    ClearWake = 0x00,
    ResetRssi = 0x01,
    CalibrateOverSpi = 0x02,
    ClearFalseWakeup = 0x03,
    PresetDefault = 0x04,
    CalibrateWithLcAntenna = 0x05,
};

// BoardCommand::ResonanceMeasure (06 0N) takes the channel 1 to 3; this stops the measurement.
constexpr unsigned char StopMeasurement = 0x00;
// The one argument of BoardCommand::ReceiverStore (08 00).
constexpr unsigned char StoreRegisters = 0x00;

} // namespace ReceiverProtocol
