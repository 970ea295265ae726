/*
 * Provides a small HID device layer on top of the HidBackend singleton. Free functions look up
 * interface paths by position and count the openable interfaces with given vendor and product ids.
 * CHIDDevice holds one open handle together with the report lengths taken from it. Each lookup
 * enumerates again through presentInterfaces, so an index only refers to the enumeration it was
 * taken from. After open, every I/O method checks its length limits, then calls checkValid, and
 * maps the backend results to HidResult codes.
 */
#include "chiddevice.h"

#include "hid/hidbackend.h"

#include <cstring>
#include <string>
#include <vector>

using platform::HidBackend;
using platform::HidInterfaceInfo;
using platform::HidIo;

namespace {

// The interfaces the walk may examine: positions 0 to 63, ending at the first one whose path
// does not fit the caller's buffer.
std::vector<HidInterfaceInfo> presentInterfaces()
{
    std::vector<HidInterfaceInfo> list = HidBackend::instance().enumerate();
    // The list is capped first, so the path check below scans at most 64 entries.
    if (list.size() > size_t(HidMaxInterfaces))
        list.resize(HidMaxInterfaces);
    for (size_t i = 0; i < list.size(); ++i) {
        // A path of 260 or more characters would not fit HidMaxPath bytes with its terminator.
        // Cutting the list here rather than skipping the entry keeps every index equal to its
        // enumeration position: a too-long path at position 5 makes positions 5 and above
        // unreachable.
        if (list[i].path.size() >= size_t(HidMaxPath)) {
            list.resize(i);
            break;
        }
    }
    return list;
}

// Ok and Timeout pass through; Failed, and any value not listed, become HidFailed.
uint8_t fromIo(HidIo io)
{
    switch (io) {
    case HidIo::Ok:
        return HidOk;
    case HidIo::Timeout:
        return HidTimeout;
    case HidIo::Failed:
        break;
    }
    return HidFailed;
}

} // namespace

bool hidDevicePath(int index, char *path)
{
    if (index < 0 || index >= HidMaxInterfaces || !path)
        return false;
    const std::vector<HidInterfaceInfo> list = presentInterfaces();
    if (size_t(index) >= list.size())
        return false;
    // Copies size()+1 bytes to include the terminator; presentInterfaces keeps that count at or
    // below HidMaxPath.
    std::memcpy(path, list[size_t(index)].path.c_str(), list[size_t(index)].path.size() + 1);
    return true;
}

int countHidDevices(uint16_t vendorId, uint16_t productId)
{
    HidBackend &backend = HidBackend::instance();
    int count = 0;
    // Only interfaces with matching ids are probed, so other programs' devices are left alone;
    // one that is already open, by us or anybody, cannot be opened and is not counted.
    for (const HidInterfaceInfo &info : presentInterfaces()) {
        if (info.vendorId != vendorId || info.productId != productId)
            continue;
        const int h = backend.open(info.path);
        if (h < 0)
            continue;
        ++count;
        backend.close(h);
    }
    return count;
}

CHIDDevice::CHIDDevice()
{
    resetState();
}

CHIDDevice::~CHIDDevice()
{
    if (isOpen) {
        if (handleValid())
            HidBackend::instance().close(handle);
        resetState();
    }
}

void CHIDDevice::resetState()
{
    isOpen = 0;
    handle = -1;
    inputReportLength = 0;
    outputReportLength = 0;
    featureReportLength = 0;
    // hidraw keeps a ring of 64 input reports per open file.
    numInputBuffers = 64;
}

uint8_t CHIDDevice::open(uint16_t vendorId, uint16_t productId)
{
    if (isOpen)
        return HidAlreadyOpen;
    const std::vector<HidInterfaceInfo> list = presentInterfaces();
    if (list.empty())
        return HidNotFound;
    HidBackend &backend = HidBackend::instance();
    for (const HidInterfaceInfo &info : list) {
        if (info.vendorId != vendorId || info.productId != productId)
            continue;
        const int h = backend.open(info.path);
        if (h < 0)
            continue;
        // After the first successful open the loop goes on: each later match is opened only to be
        // closed again.
        if (isOpen) {
            backend.close(h); // the first match in enumeration order wins
            continue;
        }
        isOpen = 1;
        handle = h;
        platform::HidReportLengths lengths;
        // Zero lengths keep the zeros that resetState set. numInputBuffers is replaced only when
        // this query succeeds, otherwise it stays 64. A count of 0 makes every readReport return
        // HidBadLength.
        if (backend.reportLengths(h, &lengths)) {
            if (lengths.input)
                inputReportLength = lengths.input;
            if (lengths.output)
                outputReportLength = lengths.output;
            if (lengths.feature)
                featureReportLength = lengths.feature;
            numInputBuffers = uint16_t(backend.inputBufferCount(h));
        }
    }
    return isOpen ? HidOk : HidNotFound;
}

uint8_t CHIDDevice::close()
{
    if (isOpen && handleValid()) {
        HidBackend::instance().close(handle);
        resetState();
        return HidOk;
    }
    // An open device with a negative handle has nothing to release and reports HidInvalidHandle.
    // Every branch resets the state.
    if (isOpen) {
        resetState();
        return HidInvalidHandle;
    }
    // Closing a closed device: nothing to release.
    resetState();
    return HidOk;
}

uint8_t CHIDDevice::checkValid()
{
    if (!isOpen)
        return HidNotOpen;
    // isOpen with a negative handle is treated as closed: the state is reset, so later calls get
    // HidNotOpen from the first check.
    if (!handleValid()) {
        resetState();
        return HidNotOpen;
    }
    return HidOk;
}

uint8_t CHIDDevice::writeReport(int length, const uint8_t *buffer)
{
    // Lengths are checked before validity. A closed device has outputReportLength 0, so
    // writeReport(1, ...) returns HidBadLength rather than HidNotOpen.
    if (length < 0 || length > outputReportLength || length > HidBufferSize)
        return HidBadLength;
    if (uint8_t r = checkValid())
        return r;
    return fromIo(HidBackend::instance().write(handle, buffer, size_t(length), writeTimeout));
}

uint8_t CHIDDevice::readReport(int length, uint8_t *buffer, int *bytesRead)
{
    // length is the size of the caller's buffer and must hold a whole input report; the read
    // itself always asks for inputReportLength bytes.
    if (length < inputReportLength || inputReportLength > HidBufferSize || numInputBuffers == 0)
        return HidBadLength;
    // The buffer is cleared even when the device then turns out not to be open.
    std::memset(buffer, 0, size_t(length));
    if (uint8_t r = checkValid())
        return r;
    size_t got = 0;
    const uint8_t r = fromIo(HidBackend::instance().read(handle, buffer, inputReportLength, readTimeout, &got));
    // bytesRead may be null, and it is written only on success.
    if (r == HidOk && bytesRead)
        *bytesRead = int(got);
    return r;
}

uint8_t CHIDDevice::setOutputReport(uint8_t *buffer)
{
    // The buffer is HidBufferSize bytes; a device that declares a longer report cannot be served.
    if (outputReportLength > HidBufferSize)
        return HidBadLength;
    if (uint8_t r = checkValid())
        return r;
    return HidBackend::instance().setOutputReport(handle, buffer, outputReportLength) ? HidOk : HidFailed;
}

uint8_t CHIDDevice::getInputReport(uint8_t *buffer)
{
    if (outputReportLength > HidBufferSize)
        return HidBadLength;
    // The report id in byte 0 is kept through the clearing and goes to the backend with the rest
    // of the buffer.
    const uint8_t id = buffer[0];
    std::memset(buffer, 0, HidBufferSize);
    buffer[0] = id;
    if (uint8_t r = checkValid())
        return r;
    return HidBackend::instance().getInputReport(handle, buffer, outputReportLength) ? HidOk : HidFailed;
}
