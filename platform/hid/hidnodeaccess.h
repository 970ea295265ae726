#pragma once

#include "platform_export.h"

#include <functional>
#include <string>

namespace platform {

// Opening a HID node that may refuse for want of permission.
//
// Right after a node arrives udev may not yet have given the user access to it, so a refusal
// (EACCES or EPERM) is retried kPermissionRetries times, kPermissionRetryMs apart on
// platform::clock(), while the node's arrival is less than kFreshArrivalMs old. A node that has
// been there longer (or was there at start) fails at once: without the kit's udev rule it never
// opens, and retrying would stall every access that opens it.
struct HidNodeAccess
{
    static constexpr int kPermissionRetries = 10; // after the first attempt
    static constexpr int kPermissionRetryMs = 50;
    static constexpr int kFreshArrivalMs = 2000;
};

// The device event sources report each HID node they hear arrive or leave, at the time on
// platform::clock(). Any thread.
QM58X_PLATFORM_EXPORT void noteHidNodeArrival(const std::string &node);
QM58X_PLATFORM_EXPORT void noteHidNodeRemoval(const std::string &node);
// True while the node's reported arrival is less than kFreshArrivalMs old.
QM58X_PLATFORM_EXPORT bool hidNodeIsFresh(const std::string &node);

// One try at opening a node: a handle >= 0, or -1 with the errno in *error.
using HidOpenAttempt = std::function<int(int *error)>;

// Runs `attempt` with the retry above (EINTR is tried again at once). A refusal that stands is
// reported once per arrival of the node, on the debug stream, with what the user can do.
QM58X_PLATFORM_EXPORT int openHidNode(const std::string &node, const HidOpenAttempt &attempt);

// That report: it names the node and the kit's udev rule.
QM58X_PLATFORM_EXPORT std::string hidPermissionHint(const std::string &node);

} // namespace platform
