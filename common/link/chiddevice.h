#pragma once

#include <cstdint>

// Result of the HID device layer (6 is not used).
enum HidResult : uint8_t {
    HidOk = 0,
    HidNotFound = 1,
    HidNotOpen = 2,
    HidAlreadyOpen = 3,
    HidTimeout = 4,
    HidFailed = 5,
    HidInvalidHandle = 7,
    HidBadLength = 8,
};

// Room for a device path, terminator included.
constexpr int HidMaxPath = 260;
// Only this many interface positions are ever examined.
constexpr int HidMaxInterfaces = 64;
// Size of the report buffers the layers above use.
constexpr int HidBufferSize = 1000;

// Path of the interface at `index` among the present HID interfaces.
bool hidDevicePath(int index, char *path);
// How many present interfaces with exactly these ids can be opened.
int countHidDevices(uint16_t vendorId, uint16_t productId);

// One opened HID interface. Byte 0 of every buffer is the report id.
class CHIDDevice
{
public:
    CHIDDevice();
    virtual ~CHIDDevice();
    CHIDDevice(const CHIDDevice &) = delete;
    CHIDDevice &operator=(const CHIDDevice &) = delete;

    void resetState();
    uint8_t open(uint16_t vendorId, uint16_t productId);
    uint8_t close();
    uint8_t writeReport(int length, const uint8_t *buffer);
    uint8_t readReport(int length, uint8_t *buffer, int *bytesRead);
    uint8_t setOutputReport(uint8_t *buffer);
    uint8_t getInputReport(uint8_t *buffer);

    int handle = -1;
    int isOpen = 0;
    int readTimeout = -1;
    int writeTimeout = -1;
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
    uint16_t numInputBuffers = 0;

private:
    bool handleValid() const { return handle >= 0; }
    uint8_t checkValid();
};
