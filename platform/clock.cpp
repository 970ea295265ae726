/*
 * Provides the process-wide time source. clock() returns the clock installed through an atomic
 * pointer, or else a system clock built on steady_clock. ManualClock keeps a virtual time that
 * moves only through sleepUs or advanceUs, and all its instances share one mutex.
 */
#include "clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

Clock::~Clock() = default;

namespace {

class SystemClock : public Clock
{
public:
    int64_t nowUs() override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepUs(int64_t us) override
    {
        // A zero or negative duration returns at once, as in ManualClock.
        if (us > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
};

SystemClock systemClock;
std::atomic<Clock *> current{nullptr};
std::mutex manualMutex;

} // namespace

Clock &clock()
{
    Clock *c = current.load();
    return c ? *c : systemClock;
}

void setClock(Clock *c)
{
    current.store(c);
}

Clock *installedClock()
{
    return current.load();
}

int64_t ManualClock::nowUs()
{
    std::lock_guard<std::mutex> lock(manualMutex);
    return now_;
}

void ManualClock::sleepUs(int64_t us)
{
    if (us <= 0)
        return;
    std::lock_guard<std::mutex> lock(manualMutex);
    // A sleep moves the time and counts as slept; advanceUs moves the time without counting.
    now_ += us;
    slept_ += us;
}

void ManualClock::advanceUs(int64_t us)
{
    std::lock_guard<std::mutex> lock(manualMutex);
    now_ += us;
}

int64_t ManualClock::sleptUs() const
{
    std::lock_guard<std::mutex> lock(manualMutex);
    return slept_;
}

} // namespace platform
