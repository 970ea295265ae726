/*
 * Picks the HID backend in force: a backend a test installed comes first, then the simulated kit
 * whenever QM58X_SIMULATED_KIT is set to any value, then a single hidraw backend created on first
 * use.
 */
#include "hidbackend.h"

#include "hidrawbackend.h"
#include "simkit/simkit.h"

#include <atomic>
#include <cstdlib>

namespace platform {

HidBackend::~HidBackend() = default;

namespace {
std::atomic<HidBackend *> override{nullptr};
}

bool simulatedKitSelected()
{
    return std::getenv("QM58X_SIMULATED_KIT") != nullptr;
}

HidBackend &HidBackend::instance()
{
    if (HidBackend *b = override.load())
        return *b;
    if (simulatedKitSelected())
        return SimKit::instance();
    static HidrawBackend hidraw;
    return hidraw;
}

void HidBackend::setInstance(HidBackend *backend)
{
    override.store(backend);
}

HidBackend *HidBackend::installedInstance()
{
    return override.load();
}

} // namespace platform
