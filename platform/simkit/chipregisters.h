#pragma once

#include "platform_export.h"

#include <cstdint>
#include <vector>

namespace platform {

// The chips of the family, one receiver board each.
enum class SimChip { QM583, QM581, QM582 };

// "QM583", "QM581" or "QM582".
QM58X_PLATFORM_EXPORT const char *simChipName(SimChip chip);

// One register of a chip: its address, its value after power-up and after the preset command,
// and the bits a write leaves alone. Every bit that no receiver control or receiver operation
// uses is read-only; addresses missing from a chip's table do not exist on it (they read 0 and
// ignore writes). The register description files of the plugins describe the same sets.
struct SimChipRegister
{
    uint8_t address;
    uint8_t defaultValue;
    uint8_t readOnlyMask;
};

// The chip's registers in ascending address order.
QM58X_PLATFORM_EXPORT const std::vector<SimChipRegister> &simChipRegisters(SimChip chip);

// The entry of one address, or null when the chip has no such register.
QM58X_PLATFORM_EXPORT const SimChipRegister *simChipRegister(SimChip chip, uint8_t address);

} // namespace platform
