#include "hidreportdescriptor.h"

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace platform {

namespace {

// Item types of a short item's prefix (bits 2-3).
constexpr unsigned kTypeMain = 0;
constexpr unsigned kTypeGlobal = 1;

// Main item tags (bits 4-7).
constexpr unsigned kTagInput = 0x8;
constexpr unsigned kTagOutput = 0x9;
constexpr unsigned kTagFeature = 0xB;

// Global item tags.
constexpr unsigned kTagReportSize = 0x7;
constexpr unsigned kTagReportId = 0x8;
constexpr unsigned kTagReportCount = 0x9;
constexpr unsigned kTagPush = 0xA;
constexpr unsigned kTagPop = 0xB;

constexpr uint8_t kLongItemPrefix = 0xFE;

// Deepest Push nesting kept; deeper Pushes are counted so their Pops stay balanced, but their
// state is not kept (real descriptors nest a few levels at most).
constexpr size_t kMaxPushDepth = 256;

enum Kind { KindInput, KindOutput, KindFeature, KindCount };

struct Globals
{
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

// Windows length of a report of `bits` bits: bytes rounded up plus the report-id byte.
uint16_t windowsLength(uint64_t bits)
{
    if (bits == 0)
        return 0;
    const uint64_t bytes = bits / 8 + (bits % 8 != 0 ? 1 : 0);
    constexpr uint64_t kMax = std::numeric_limits<uint16_t>::max();
    return bytes >= kMax ? static_cast<uint16_t>(kMax) : static_cast<uint16_t>(bytes + 1);
}

} // namespace

HidDescriptorInfo parseHidReportDescriptor(const uint8_t *data, size_t size)
{
    HidDescriptorInfo info;
    if (data == nullptr)
        return info;

    Globals globals;
    std::vector<Globals> stack;
    size_t overflowPushes = 0;
    // Bits per report id, per kind.
    std::map<uint32_t, uint64_t> bits[KindCount];

    size_t pos = 0;
    while (pos < size) {
        const uint8_t prefix = data[pos];
        const size_t left = size - pos - 1; // bytes after the prefix

        if (prefix == kLongItemPrefix) {
            // bDataSize, bLongItemTag, then bDataSize data bytes.
            if (left < 2)
                break;
            const size_t dataSize = data[pos + 1];
            if (left - 2 < dataSize)
                break;
            pos += 3 + dataSize;
            continue;
        }

        const size_t dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (left < dataSize)
            break; // truncated item: nothing after it can be trusted
        uint32_t value = 0;
        for (size_t i = 0; i < dataSize; ++i)
            value |= static_cast<uint32_t>(data[pos + 1 + i]) << (8 * i);
        pos += 1 + dataSize;

        const unsigned type = (prefix >> 2) & 0x3;
        const unsigned tag = (prefix >> 4) & 0xF;

        if (type == kTypeMain) {
            int kind = -1;
            if (tag == kTagInput)
                kind = KindInput;
            else if (tag == kTagOutput)
                kind = KindOutput;
            else if (tag == kTagFeature)
                kind = KindFeature;
            if (kind >= 0) {
                // Both factors fit in 32 bits, so the product fits in 64.
                const uint64_t itemBits = static_cast<uint64_t>(globals.reportSize)
                                          * static_cast<uint64_t>(globals.reportCount);
                uint64_t &reportBits = bits[kind][globals.reportId];
                reportBits = saturatingAdd(reportBits, itemBits);
            }
        } else if (type == kTypeGlobal) {
            switch (tag) {
            case kTagReportSize:
                globals.reportSize = value;
                break;
            case kTagReportCount:
                globals.reportCount = value;
                break;
            case kTagReportId:
                globals.reportId = value;
                info.numbered = true;
                break;
            case kTagPush:
                if (stack.size() < kMaxPushDepth)
                    stack.push_back(globals);
                else
                    ++overflowPushes;
                break;
            case kTagPop:
                if (overflowPushes > 0) {
                    --overflowPushes;
                } else if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        }
        // Local items and the reserved type do not change report sizes.
    }

    uint16_t *out[KindCount] = {&info.lengths.input, &info.lengths.output, &info.lengths.feature};
    for (int kind = 0; kind < KindCount; ++kind) {
        uint16_t largest = 0;
        for (const auto &report : bits[kind]) {
            const uint16_t length = windowsLength(report.second);
            if (length > largest)
                largest = length;
        }
        *out[kind] = largest;
    }
    return info;
}

} // namespace platform
