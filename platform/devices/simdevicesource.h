#pragma once

#include "deviceeventsource.h"

#include <map>
#include <memory>

class QObject;

namespace platform {

class SimKit;

// The simulated kit's devices: each present board is one USB device with one HID interface,
// "usb#vid_vvvv&pid_pppp#<kit path>" and "hid#vid_vvvv&pid_pppp#<kit path>", the HID node being
// the kit's own path. The kit announces changes from whatever thread attaches or removes a board;
// they reach the listeners through the event loop of the source's thread (USB device first on an
// arrival, HID interface first on a removal, as a real bus orders them).
class QM58X_PLATFORM_EXPORT SimDeviceSource : public DeviceEventSource
{
public:
    explicit SimDeviceSource(SimKit &kit);
    ~SimDeviceSource() override;
    SimDeviceSource(const SimDeviceSource &) = delete;
    SimDeviceSource &operator=(const SimDeviceSource &) = delete;

    std::vector<DeviceInfo> present(DeviceClass deviceClass) override;

protected:
    bool startEvents() override;

private:
    struct Shared;

    SimKit &kit_;
    std::shared_ptr<Shared> shared_;
    QObject *context_;
    int kitListener_ = 0;
};

} // namespace platform
