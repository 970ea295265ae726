// The View menu's windows brought to the front on the screen on-desktop made: the trace window
// and the register map, open behind the main window that fills a small screen, or minimised,
// come in front of it and take the keyboard at their shortcut, typed through xdotool; a click on
// the main window then makes it the active window again. What counts is the window manager's
// view (the active window and the stacking order on the root window) and Qt's.

#include "desktoptestsupport.h"

#include "registermap.h"
#include "vtxtracewindow.h"

#include <QRegion>
#include <QRegularExpression>
#include <QStatusBar>

namespace {

// The client windows the window manager names in a property of the root window, in its order.
QList<WId> rootWindows(const char *property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(property)});
    if (!xprop.waitForFinished(-1) || xprop.exitCode() != 0)
        return {};
    QList<WId> ids;
    const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(text);
    while (it.hasNext())
        ids << WId(it.next().captured().toULongLong(nullptr, 16));
    return ids;
}

// In front and active as the window manager and Qt see it.
bool inFront(const QWidget *front, const QWidget *behind)
{
    if (!front->isActiveWindow() || front->isMinimized())
        return false;
    if (rootWindows("_NET_ACTIVE_WINDOW") != QList<WId>{front->winId()})
        return false;
    const QList<WId> stacking = rootWindows("_NET_CLIENT_LIST_STACKING"); // bottom first
    return stacking.indexOf(front->winId()) > stacking.indexOf(behind->winId()) && stacking.contains(behind->winId());
}

// The window manager's changes need not wake a Qt event: looked at again every 50 ms until the
// condition holds.
void waitPolling(const std::function<bool()> &condition)
{
    QTimer poll;
    poll.start(50);
    waitUntil(condition);
}

void waitInFront(const QWidget *front, const QWidget *behind)
{
    waitPolling([front, behind] { return inFront(front, behind); });
}

// A point of the main window's status bar that the other window leaves in view: a click there
// changes nothing but the active window.
bool statusBarSpot(const TestWindow *window, const QWidget *other, QPoint *global)
{
    const QStatusBar *bar = window->statusBar();
    QRegion free(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
    free -= other->frameGeometry();
    for (const QRect &r : free) {
        if (r.width() > 8 && r.height() > 8) {
            *global = r.center();
            return true;
        }
    }
    return false;
}

} // namespace

class TestRaise : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { showHostWindow(env, clock, window); }

    void cleanupTestCase() { window.reset(); }

    void bringToFront_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("trace window") << "ctrl+t";
        QTest::newRow("register map") << "ctrl+m";
    }

    void bringToFront()
    {
        QFETCH(QString, key);
        QWidget *other = key == QLatin1String("ctrl+t") ? static_cast<QWidget *>(window->traceWindow)
                                                        : static_cast<QWidget *>(window->registerMapWindow);
        QVERIFY(other);
        if (key == QLatin1String("ctrl+t"))
            window->viewTraceWindow();
        else
            window->viewRegMap();
        QVERIFY(QTest::qWaitForWindowExposed(other));
        waitUntil([other] { return framedInsideScreen(other); });
        QPoint spot;
        QVERIFY2(statusBarSpot(window.get(), other, &spot), "the other window covers the main window's status bar");
        const QStringList click = {QStringLiteral("mousemove"), QString::number(spot.x()), QString::number(spot.y()),
                                   QStringLiteral("click"), QStringLiteral("1")};
        const QStringList type = {QStringLiteral("key"), key};

        // Open behind the main window: its shortcut brings it to the front.
        QVERIFY(xdotool(click));
        waitInFront(window.get(), other);
        QVERIFY(xdotool(type));
        waitInFront(other, window.get());

        // A click on the main window takes the keyboard back.
        QVERIFY(xdotool(click));
        waitInFront(window.get(), other);

        // Minimised: the shortcut restores it in front.
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QString::number(other->winId())}));
        waitPolling([other] { return other->isMinimized(); });
        QVERIFY(xdotool(click));
        waitPolling([this] { return window->isActiveWindow(); });
        QVERIFY(xdotool(type));
        waitInFront(other, window.get());
        QVERIFY(xdotool(click));
        waitInFront(window.get(), other);
        other->close();
    }

private:
    HostTestEnvironment env;
    ShortClock clock;
    std::unique_ptr<TestWindow> window;
};

QTEST_MAIN(TestRaise)
#include "tst_raise.moc"
