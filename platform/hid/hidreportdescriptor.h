#pragma once

#include "hidbackend.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// What a HID report descriptor says about the reports a device sends and takes.
struct HidDescriptorInfo
{
    HidReportLengths lengths; // Windows counting: largest report of a kind + 1, 0 when none
    bool numbered = false;    // the device uses report ids
};

// Parses a report descriptor (HID 1.11, 6.2.2).
//
// Short items of 0, 1, 2 or 4 data bytes are walked; long items (prefix 0xFE) are skipped by
// their length byte. The global Report Size, Report Count and Report ID are tracked, with Push
// and Pop of the global state. Each Input, Output and Feature main item adds size * count bits
// to the report of the current id and kind. A kind's length is the largest of its reports in
// bytes (bits rounded up) plus 1 for the report-id byte, which Windows counts also for devices
// without report ids; 0 when the descriptor has no report of that kind with any bits. `numbered`
// is set when any Report ID item appears.
//
// Malformed input is handled safely: parsing stops at an item whose data run past `size` (data
// is never read past `size`), a Pop without a Push is ignored, arithmetic saturates, and a
// length that would exceed 65535 is given as 65535. A null `data` is an empty descriptor.
QM58X_PLATFORM_EXPORT HidDescriptorInfo parseHidReportDescriptor(const uint8_t *data, size_t size);

} // namespace platform
