#include "receivertabthread.h"

#include "clock.h"

#include <algorithm>

namespace {
// The longest piece of the period slept at once: how long a stop request may wait.
constexpr int64_t sliceUs = 20000;
}

ReceiverTabThread::ReceiverTabThread(QObject *parent)
    : QThread(parent)
{
}

ReceiverTabThread::~ReceiverTabThread()
{
    requestInterruption();
    wait();
}

void ReceiverTabThread::tickHandled()
{
    tickPending.store(false);
}

void ReceiverTabThread::run()
{
    while (!isInterruptionRequested()) {
        if (!tickPending.exchange(true))
            emit secondsTick();
        const int64_t end = platform::clock().nowUs() + int64_t(PeriodMs) * 1000;
        for (int64_t left = end - platform::clock().nowUs(); left > 0 && !isInterruptionRequested();
             left = end - platform::clock().nowUs())
            platform::clock().sleepUs(std::min(left, sliceUs));
    }
}
