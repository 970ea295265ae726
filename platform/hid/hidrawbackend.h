#pragma once

#include "hidbackend.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

// Linux hidraw: libudev enumeration, flock exclusivity, report lengths from the descriptor.
//
// A handle is the file descriptor of the opened /dev/hidrawN node (0 is a valid handle). Only
// handles this backend opened are acted on; any other value fails (transfers: Failed, queries:
// false or 0) and is never closed. A vanished device fails its transfers (Failed), it never
// looks "not open".
class QM58X_PLATFORM_EXPORT HidrawBackend : public HidBackend
{
public:
    HidrawBackend();
    ~HidrawBackend() override; // closes the handles still open

    HidrawBackend(const HidrawBackend &) = delete;
    HidrawBackend &operator=(const HidrawBackend &) = delete;

    // hidraw nodes whose parent "hid" device has a valid HID_ID, ordered by the node number.
    std::vector<HidInterfaceInfo> enumerate() override;
    // open(O_RDWR | O_CLOEXEC) through openHidNode (a refusal is retried only right after the
    // node arrived) and flock(LOCK_EX | LOCK_NB); -1 when missing, busy or denied. The report
    // descriptor is read and parsed; the open succeeds even when it cannot be read.
    int open(const std::string &path) override;
    void close(int handle) override;
    // From the parsed report descriptor; false when it could not be read.
    bool reportLengths(int handle, HidReportLengths *lengths) override;
    // kInputBufferCount for an open handle (the hidraw ring), else 0.
    int inputBufferCount(int handle) override;
    // poll(POLLOUT), then write() of the report as hidrawOutputBuffer hands it. On a hidraw node
    // poll(POLLOUT) is always ready: the write blocks in the kernel until the board takes the
    // report, and usbhid gives up after its own 5 s with ETIMEDOUT, which is a time-out here. So
    // the kernel's limit bounds a write; a shorter timeoutMs cannot cut it.
    HidIo write(int handle, const uint8_t *buffer, size_t length, int timeoutMs) override;
    // poll(POLLIN), then read(); for an unnumbered device the report-id byte 0 is put in front.
    HidIo read(int handle, uint8_t *buffer, size_t length, int timeoutMs, size_t *bytesRead) override;
    // HIDIOCSOUTPUT of the report as hidrawOutputBuffer hands it. The length is first cut to
    // the output report length when the descriptor gives one (the HID class of Windows sends the
    // report at its own size; hidraw would send the whole buffer, and sends it on the interrupt
    // pipe when the device has an OUT endpoint).
    bool setOutputReport(int handle, const uint8_t *buffer, size_t length) override;
    // HIDIOCGINPUT with the given length; byte 0 holds the report id on entry.
    bool getInputReport(int handle, uint8_t *buffer, size_t length) override;

    static constexpr int kInputBufferCount = 64;  // HIDRAW_BUFFER_SIZE of the kernel
    // Largest length an ioctl can carry (14 size bits of the ioctl number).
    static constexpr size_t kMaxIoctlLength = 0x3FFF;

protected:
    // The write() of a report to an open node: the byte count, or -1 with errno set.
    virtual ssize_t writeNode(int fd, const uint8_t *data, size_t length);

private:
    struct Open
    {
        HidReportLengths lengths;
        bool lengthsKnown = false;
        bool numbered = false;
    };
    std::mutex mutex_;
    std::map<int, Open> open_;
    bool lookup(int handle, Open *out);
};

// Parses the HID_ID property of a hid device, "BBBB:VVVVVVVV:PPPPPPPP" (bus, vendor, product in
// hex, as the kernel prints them with %04X:%08X:%08X). Each field is 1 to 8 hex digits of either
// case; vendor and product must fit in 16 bits; nothing else may follow. False for null or
// malformed text, and the outputs are then left untouched.
QM58X_PLATFORM_EXPORT bool parseHidId(const char *hidId, uint16_t *vendorId, uint16_t *productId);

// A read from hidraw of an unnumbered device has no report-id byte. Moves the `got` bytes read
// into `buffer` one byte up and puts 0 in front, within `capacity` (a byte that would land at
// `capacity` or beyond is dropped; nothing is written at or past `capacity`); returns the new
// count, min(got + 1, capacity). A `got` larger than `capacity` counts as `capacity`.
QM58X_PLATFORM_EXPORT size_t putBackReportId(uint8_t *buffer, size_t got, size_t capacity);

// What hidraw is handed for one output report in the Windows convention (`length` bytes, byte 0
// the report id). hidraw puts byte 0 on the wire only when it is not 0 (see hidrawWireBytes). A
// numbered device's report goes as it is. For a device that does not number its reports the
// report is length - 1 bytes long: when byte 0 is 0 it is the report id and is dropped; when it
// is not, it is the report's first byte (the HID bootloader's packets start there), the report
// is the first length - 1 bytes, and a 0 goes in front for the kernel to drop.
QM58X_PLATFORM_EXPORT std::vector<uint8_t> hidrawOutputBuffer(const uint8_t *report, size_t length, bool numbered);

// The bytes the kernel puts on the wire for a buffer handed to hidraw: byte 0 is the report
// number, which is not sent when it is 0.
QM58X_PLATFORM_EXPORT std::vector<uint8_t> hidrawWireBytes(const std::vector<uint8_t> &handed);

// N of a node path ".../hidrawN" (N decimal, at most 9 digits), -1 for any other path.
QM58X_PLATFORM_EXPORT int hidrawNodeNumber(const std::string &path);

// The stable enumeration order: by node number, paths without one last (by text).
QM58X_PLATFORM_EXPORT void sortHidrawInterfaces(std::vector<HidInterfaceInfo> *interfaces);

} // namespace platform
