#pragma once

// What the checks on the desktop share: the host window with the real QM583 plugin on the
// simulated receiver board, shown and settled on the screen on-desktop made, and the pointer and
// keyboard of xdotool. Each wait lasts until what it waits for happened, so a loaded machine
// only makes it slower.

#include "hosttestsupport.h"

#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

// Real time for the short waits on the window system; the start-up's long pauses are skipped.
class ShortClock : public platform::Clock
{
public:
    int64_t nowUs() override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepUs(int64_t us) override
    {
        if (us <= 50000)
            std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
};

inline bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

inline bool exposed(const QWidget *window)
{
    return window->windowHandle() && window->windowHandle()->isExposed();
}

inline bool framedInsideScreen(const QWidget *window)
{
    return window->isVisible() && window->screen()->availableGeometry().contains(window->frameGeometry());
}

// The working folder, the QM583 plugin's register description and device list entry, the
// receiver board and the host window on it, shown and settled.
inline void showHostWindow(HostTestEnvironment &env, platform::Clock &clock, std::unique_ptr<TestWindow> &window)
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0)
        QSKIP("xdotool is not installed");
    QVERIFY(env.setUp());
    QDir().mkpath(QStringLiteral("plugins"));
    QVERIFY(QFile::copy(QStringLiteral(QM58X_QM583_DESCRIPTION), QStringLiteral("plugins/QM583_plugin_register_map.xml")));
    env.writeDeviceList({{0xC446, QStringLiteral("QM583_plugin")}});
    env.kit.attach("qm583-receiver");
    {
        platform::ScopedClock scoped(&clock);
        window = std::make_unique<TestWindow>();
    }
    QVERIFY(window->activePlugin);
    window->show();
    TestWindow *shown = window.get();
    waitUntil([shown] { return exposed(shown); });
    // On a small screen the window manager may restore the maximised window for a while,
    // and the window fits itself to the screen again: the pointer would miss what it aims
    // at. The window settles when it stops watching.
    QPointer<QTimer> watch = window->findChild<QTimer *>(QStringLiteral("smallScreenWatch"), Qt::FindDirectChildrenOnly);
    waitUntil([&watch] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watch.isNull();
    });
    waitUntil([shown] { return framedInsideScreen(shown); });
}
