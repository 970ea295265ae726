#pragma once

#include "platform_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One present HID interface.
struct HidInterfaceInfo
{
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// Report lengths as Windows counts them: the largest report of each kind plus the report-id
// byte, 0 when the device has no report of that kind.
struct HidReportLengths
{
    uint16_t input = 0;
    uint16_t output = 0;
    uint16_t feature = 0;
};

enum class HidIo {
    Ok,
    Timeout, // nothing finished within the time-out; the transfer was cancelled
    Failed,  // the transfer failed, or the device is gone
};

// HID access of the operating system. Every buffer follows the Windows convention: byte 0 is the
// report id, 0 for devices that do not number their reports.
class QM58X_PLATFORM_EXPORT HidBackend
{
public:
    virtual ~HidBackend();

    // The present interfaces, in a stable order.
    virtual std::vector<HidInterfaceInfo> enumerate() = 0;
    // Opens an interface for exclusive use; a handle >= 0, or -1 when it is gone, busy or denied.
    virtual int open(const std::string &path) = 0;
    virtual void close(int handle) = 0;
    // False when the capabilities cannot be read.
    virtual bool reportLengths(int handle, HidReportLengths *lengths) = 0;
    // Input reports the driver buffers for the handle.
    virtual int inputBufferCount(int handle) = 0;
    // Interrupt pipe. timeoutMs < 0 waits without limit.
    virtual HidIo write(int handle, const uint8_t *buffer, size_t length, int timeoutMs) = 0;
    virtual HidIo read(int handle, uint8_t *buffer, size_t length, int timeoutMs, size_t *bytesRead) = 0;
    // Control pipe: SET_REPORT(Output) and GET_REPORT(Input); byte 0 of the buffer is the report id.
    virtual bool setOutputReport(int handle, const uint8_t *buffer, size_t length) = 0;
    virtual bool getInputReport(int handle, uint8_t *buffer, size_t length) = 0;

    // The backend in force: the simulated kit when QM58X_SIMULATED_KIT is set, else hidraw.
    static HidBackend &instance();
    // Replaces the backend (not owned); nullptr restores the default choice. For tests.
    static void setInstance(HidBackend *backend);
    // The backend a test installed, nullptr when the default choice is in force.
    static HidBackend *installedInstance();
};

// Installs a backend (not owned) for the lifetime of a scope, then puts back the one it
// replaced, as ScopedClock does a clock.
class ScopedHidBackend
{
public:
    explicit ScopedHidBackend(HidBackend *backend) : previous_(HidBackend::installedInstance())
    {
        HidBackend::setInstance(backend);
    }
    ~ScopedHidBackend() { HidBackend::setInstance(previous_); }
    ScopedHidBackend(const ScopedHidBackend &) = delete;
    ScopedHidBackend &operator=(const ScopedHidBackend &) = delete;

private:
    HidBackend *previous_;
};

// True when the environment selects the simulated kit.
QM58X_PLATFORM_EXPORT bool simulatedKitSelected();

} // namespace platform
