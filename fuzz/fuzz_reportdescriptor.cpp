// The report descriptor a HID device hands the hidraw backend: any bytes a device sends must
// parse without reading past them, and give lengths the Windows way (0, or the report's bytes
// plus the report-id byte).
#include "fuzzsupport.h"
#include "hid/hidreportdescriptor.h"

#include <vector>

using namespace platform;

namespace {

void checkLength(uint16_t length)
{
    FUZZ_CHECK(length != 1, "a report length of the report-id byte alone");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly this size, so a read past the end is caught even for an empty input.
    const std::vector<uint8_t> descriptor(data, data + size);
    const HidDescriptorInfo info = parseHidReportDescriptor(descriptor.empty() ? nullptr : descriptor.data(),
                                                            descriptor.size());
    checkLength(info.lengths.input);
    checkLength(info.lengths.output);
    checkLength(info.lengths.feature);

    // The same bytes give the same answer.
    const HidDescriptorInfo again = parseHidReportDescriptor(descriptor.data(), descriptor.size());
    FUZZ_CHECK(again.lengths.input == info.lengths.input && again.lengths.output == info.lengths.output &&
                   again.lengths.feature == info.lengths.feature && again.numbered == info.numbered,
               "two parses of one descriptor differ");
    return 0;
}
