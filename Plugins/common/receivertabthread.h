#pragma once

#include <QThread>

#include <atomic>

// The receiver tab's one-second ticker. A tick is emitted at start and then once a second; while
// the tab has not taken the previous tick (tickHandled), further ticks are dropped, so they never
// pile up behind a blocking operation. Stop it with requestInterruption() and wait() before
// deleting it; its wait is cut short by the request.
class ReceiverTabThread : public QThread
{
    Q_OBJECT

public:
    explicit ReceiverTabThread(QObject *parent = nullptr);
    ~ReceiverTabThread() override;

    static constexpr int PeriodMs = 1000;

    // Called by the receiver of secondsTick once it has run the tick.
    void tickHandled();

signals:
    void secondsTick();

protected:
    void run() override;

private:
    std::atomic<bool> tickPending{false};
};
