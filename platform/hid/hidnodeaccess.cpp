/*
 * Keeps per-node state in one map behind one mutex: when the node's arrival was heard, and whether
 * a refusal was warned about. An arrival resets the state and a removal drops it. openHidNode
 * retries EACCES or EPERM only while hidNodeIsFresh says the arrival is recent, then warns once
 * per arrival.
 */
#include "hidnodeaccess.h"

#include "clock.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct NodeState
{
    bool arrived = false; // heard arriving (else: there before anybody watched)
    int64_t arrivedUs = 0;
    bool hinted = false;  // the refusal was reported since
};

std::mutex nodesMutex;
std::map<std::string, NodeState> &nodes()
{
    static std::map<std::string, NodeState> map;
    return map;
}

// Compared in microseconds: with kFreshArrivalMs at 2000, an arrival at 5,000,000 us stays fresh
// until 7,000,000 us. A node never heard arriving is never fresh.
bool fresh(const NodeState &state)
{
    return state.arrived && clock().nowUs() - state.arrivedUs < int64_t(HidNodeAccess::kFreshArrivalMs) * 1000;
}

} // namespace

void noteHidNodeArrival(const std::string &node)
{
    std::lock_guard<std::mutex> lock(nodesMutex);
    NodeState &state = nodes()[node];
    state.arrived = true;
    state.arrivedUs = clock().nowUs();
    state.hinted = false;
}

void noteHidNodeRemoval(const std::string &node)
{
    std::lock_guard<std::mutex> lock(nodesMutex);
    nodes().erase(node);
}

bool hidNodeIsFresh(const std::string &node)
{
    std::lock_guard<std::mutex> lock(nodesMutex);
    const auto it = nodes().find(node);
    return it != nodes().end() && fresh(it->second);
}

std::string hidPermissionHint(const std::string &node)
{
    return "Cannot open " + node
           + ": permission denied. The kit's udev rule (70-qm58x.rules) is missing or not applied yet:"
             " install it as \"A real kit\" in the README says, then run \"sudo udevadm control --reload\""
             " and \"sudo udevadm trigger\", or plug the board in again.";
}

int openHidNode(const std::string &node, const HidOpenAttempt &attempt)
{
    int retries = 0;
    for (;;) {
        int error = 0;
        const int handle = attempt(&error);
        if (handle >= 0)
            return handle;
        if (error == EINTR)
            continue;
        if (error != EACCES && error != EPERM)
            return -1;
        // hidNodeIsFresh takes the lock on each try, and the sleep runs with no lock held.
        if (retries < HidNodeAccess::kPermissionRetries && hidNodeIsFresh(node)) {
            ++retries;
            clock().sleepMs(HidNodeAccess::kPermissionRetryMs);
            continue;
        }
        break;
    }
    bool hint = false;
    {
        std::lock_guard<std::mutex> lock(nodesMutex);
        // operator[] creates an entry for a node never heard arriving, so that node is also warned
        // about only once, until an arrival clears hinted.
        NodeState &state = nodes()[node];
        hint = !state.hinted;
        state.hinted = true;
    }
    // The warning is written after the lock has been released.
    if (hint)
        qWarning("%s", hidPermissionHint(node).c_str());
    return -1;
}

} // namespace platform
