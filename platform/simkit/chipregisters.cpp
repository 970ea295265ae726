#include "chipregisters.h"

namespace platform {

// Why the defaults are what they are. Each must decode to an item of every receiver control that
// shows the field, and stay put when the receiver tab reads it back (the gain, symbol-rate and
// pattern boxes write back what they select). Where any item would do, a field is kept off zero,
// so that a register value taken from the wrong byte of a reply shows at once.
//
// Register 0 (QM583, QM582): channels 1 to 3 enabled (bits 3:1); low-power mode "disabled"
//   (bits 5:4 = 0; 3 has no item). QM583: mask data before wake-up off, pattern length 16 bit
//   (bit 7 = 0), so the first update checks "16 bit" and fills the pattern boxes; bit 0 unused.
//   QM582: power down off (bit 0), bits 7:6 unused.
//   QM581: low-power mode "disabled" (bit 5), power down off (bit 0), bits 3:2 zero (the
//   preset clears them); bits 7:6, 4 and 1 unused.
// Register 1: RC oscillator (bit 0 = 0, so the calibration group is usable), correlator on
//   (bit 1, so the pattern groups are enabled), single pattern, antenna damper, AGC and data
//   slicer off. Bit 3 (Manchester decoder) exists on the QM583 only.
// Register 2: frequency detection tolerance "medium" (bits 1:0 = 1; 3 has no item); QM583 bits
//   3:2 zero, as the display-clock box (register 16 bit 7, off) writes them; boost and hard
//   threshold reduction off. QM583 bits 6 and 4, QM581/QM582 bits 6:2 unused.
// Register 3: envelope detector "2184 symbols/s" (bits 2:0 = 1), the time constant next above
//   the default symbol rate; minimum preamble "0.8 ms"; pos & neg hysteresis; 40 mV.
// Register 4: gain reduction 0 dB (nibble 0: one of the codes the gain box writes; 1 to 3 select
//   no item and odd codes are rewritten), antenna damper "3 kOhm" (bits 5:4 = 1), off time
//   "1 ms".
// Registers 6 and 5: wake-up pattern 9 6 5 A (register 6 holds the first two chip nibbles). Each
//   nibble is a valid 16-bit symbol (5, 6, 9, A) and a valid 32-bit data nibble, and it is the
//   transmitter board's default pattern, so a fresh kit wakes up.
// Register 7: symbol rate "2048 symbols/s" (bits 4:0 = 7, item 4; only 3 to 31 have items), the
//   transmitter board's default rate; automatic time-out "disabled".
// Register 8: artificial wake-up "none"; bits 7:3 unused.
// Register 14 (QM583): read-only; bits 7:6 hold the RC calibration result, 0 until a calibration
//   has run (neither colour).
// Register 16 (QM583): display clock generator off (bit 7); bits 6:0 unused.
// Registers 17 to 19 (QM583): input capacitor 16 pF (bits 4:0), the middle of the 0 to 31 pF
//   range, so tuning can go either way; bits 7:5 unused.

namespace {

const std::vector<SimChipRegister> &qm583()
{
    // Built on first use: boards may be made while other libraries are still being loaded.
    static const std::vector<SimChipRegister> table = {
        {0, 0x0E, 0x01},
        {1, 0x02, 0x00},
        {2, 0x01, 0x50},
        {3, 0x01, 0x00},
        {4, 0x10, 0x00},
        {5, 0x5A, 0x00},
        {6, 0x96, 0x00},
        {7, 0x07, 0x00},
        {8, 0x00, 0xF8},
        {14, 0x00, 0xFF},
        {16, 0x00, 0x7F},
        {17, 0x10, 0xE0},
        {18, 0x10, 0xE0},
        {19, 0x10, 0xE0},
    };
    return table;
}

const std::vector<SimChipRegister> &qm581()
{
    static const std::vector<SimChipRegister> table = {
        {0, 0x00, 0xD2},
        {1, 0x02, 0x08},
        {2, 0x01, 0x7C},
        {3, 0x01, 0x00},
        {4, 0x10, 0x00},
        {5, 0x5A, 0x00},
        {6, 0x96, 0x00},
        {7, 0x07, 0x00},
        {8, 0x00, 0xF8},
    };
    return table;
}

const std::vector<SimChipRegister> &qm582()
{
    static const std::vector<SimChipRegister> table = {
        {0, 0x0E, 0xC0},
        {1, 0x02, 0x08},
        {2, 0x01, 0x7C},
        {3, 0x01, 0x00},
        {4, 0x10, 0x00},
        {5, 0x5A, 0x00},
        {6, 0x96, 0x00},
        {7, 0x07, 0x00},
        {8, 0x00, 0xF8},
    };
    return table;
}

} // namespace

const char *simChipName(SimChip chip)
{
    switch (chip) {
    case SimChip::QM583:
        return "QM583";
    case SimChip::QM581:
        return "QM581";
    case SimChip::QM582:
        return "QM582";
    }
    return "";
}

const std::vector<SimChipRegister> &simChipRegisters(SimChip chip)
{
    switch (chip) {
    case SimChip::QM581:
        return qm581();
    case SimChip::QM582:
        return qm582();
    case SimChip::QM583:
        break;
    }
    return qm583();
}

const SimChipRegister *simChipRegister(SimChip chip, uint8_t address)
{
    for (const SimChipRegister &r : simChipRegisters(chip))
        if (r.address == address)
            return &r;
    return nullptr;
}

} // namespace platform
