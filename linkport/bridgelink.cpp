/*
 * Chooses and opens the bridge board's link: the simulated bridge when QM58X_SIMULATED_KIT is set,
 * otherwise the USB one, and releases both at unload.
 */
#include "bridgelink.h"

#include "simbridge.h"
#include "usblink.h"

#include <cstdlib>
#include <cstring>

namespace linkport {

// Splits on commas and trims spaces and tabs around each name; only an exact "bridge" matches. For
// example, " sim , bridge" gives true, "bridges" false.
bool kitNamesBridge(const char *names)
{
    if (!names)
        return false;
    const char *p = names;
    for (;;) {
        const char *end = std::strchr(p, ',');
        if (!end)
            end = p + std::strlen(p);
        const char *b = p;
        const char *e = end;
        while (b < e && (*b == ' ' || *b == '\t'))
            ++b;
        while (e > b && (e[-1] == ' ' || e[-1] == '\t'))
            --e;
        if (e - b == 6 && std::strncmp(b, "bridge", 6) == 0)
            return true;
        if (!*end)
            return false;
        p = end + 1;
    }
}

std::unique_ptr<BridgeLink> openBridge()
{
    // Like the rest of the kit: with QM58X_SIMULATED_KIT set, the real devices are not used.
    if (const char *kit = std::getenv("QM58X_SIMULATED_KIT"))
        return kitNamesBridge(kit) ? SimBridge::instance().open() : nullptr;
    // Without QM58X_SIMULATED_KIT set, only the USB bridge is tried.
    return openUsbBridge();
}

void releaseBridges()
{
    releaseUsb();
    SimBridge::release();
}

} // namespace linkport
