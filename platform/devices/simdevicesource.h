#pragma once

#include "deviceeventsource.h"

#include <cstdint>
#include <map>
#include <memory>

class QObject;

namespace platform {

class SimKit;

// The simulated kit's devices: each present board is one USB device with one HID interface,
// "usb#vid_vvvv&pid_pppp#<kit path>" and "hid#vid_vvvv&pid_pppp#<kit path>", the HID node being
// the kit's own path. The kit announces changes from whatever thread attaches or removes a board;
// they reach the listeners through the event loop of the source's thread (USB device first on an
// arrival, HID interface first on a removal, as a real bus orders them). With
// QM58X_SIMULATED_KIT_CONTROL naming a file, a user plugs boards in and out while the program
// runs by appending lines to it (SimKit::control): "attach qm583-transmitter",
// "remove qm583-receiver".
class QM58X_PLATFORM_EXPORT SimDeviceSource : public DeviceEventSource
{
public:
    explicit SimDeviceSource(SimKit &kit);
    ~SimDeviceSource() override;
    SimDeviceSource(const SimDeviceSource &) = delete;
    SimDeviceSource &operator=(const SimDeviceSource &) = delete;

    std::vector<DeviceInfo> present(DeviceClass deviceClass) override;

    // Runs the lines appended to the kit's control file (QM58X_SIMULATED_KIT_CONTROL) since the
    // last look; once events are on, a timer does it five times a second. Only the first source
    // of the process to start its events reads the file. A line that does nothing is reported
    // on the error stream.
    void pollControl();

protected:
    bool startEvents() override;

private:
    struct Shared;

    SimKit &kit_;
    std::shared_ptr<Shared> shared_;
    QObject *context_;
    int kitListener_ = 0;
    // The control file and how far it has been read: what it held before is not run.
    std::string controlPath_;
    int64_t controlOffset_ = 0;
    std::string controlPartial_;
};

} // namespace platform
