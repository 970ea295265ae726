#pragma once

#include "platform_export.h"

#include <cstdint>

namespace platform {

// Every delay and time-out of the suite goes through this clock, so tests can replace it with a
// manual one and take no real time.
class QM58X_PLATFORM_EXPORT Clock
{
public:
    virtual ~Clock();
    // Monotonic time in microseconds.
    virtual int64_t nowUs() = 0;
    virtual void sleepUs(int64_t us) = 0;

    void sleepMs(int64_t ms) { sleepUs(ms * 1000); }
    int64_t nowMs() { return nowUs() / 1000; }
};

// The clock in force; the system clock unless a test installed another one.
QM58X_PLATFORM_EXPORT Clock &clock();
// Installs a clock (not owned); nullptr restores the system clock.
QM58X_PLATFORM_EXPORT void setClock(Clock *clock);
// The installed clock, nullptr when the system clock is in force.
QM58X_PLATFORM_EXPORT Clock *installedClock();

// A clock whose time only moves when somebody sleeps on it or advances it.
class QM58X_PLATFORM_EXPORT ManualClock : public Clock
{
public:
    int64_t nowUs() override;
    void sleepUs(int64_t us) override;
    void advanceUs(int64_t us);
    // Total time slept on this clock since construction.
    int64_t sleptUs() const;

private:
    int64_t now_ = 0;
    int64_t slept_ = 0;
};

// Installs a clock for the lifetime of a scope, then puts back the one it replaced, so scopes
// nest.
class ScopedClock
{
public:
    explicit ScopedClock(Clock *c) : previous_(installedClock()) { setClock(c); }
    ~ScopedClock() { setClock(previous_); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    Clock *previous_;
};

} // namespace platform
