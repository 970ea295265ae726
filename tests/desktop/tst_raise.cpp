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

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput());
}

// The client windows the window manager names in a property of the root window, in its order.
QList<WId> rootWindows(const char *property)
{
    QList<WId> ids;
    const QString text = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(property)});
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).globalMatch(text);
    while (it.hasNext())
        ids << WId(it.next().captured().toULongLong(nullptr, 16));
    return ids;
}

// The window manager's frame around a client window (its parent) as the X server has it now:
// where it stands on the screen, or an empty rectangle while it is not mapped.
QRect frameOnScreen(const QWidget *window)
{
    const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"),
                                                          QString::number(window->winId())});
    const QRegularExpressionMatch parent = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-fA-F]+)")).match(tree);
    if (!parent.hasMatch())
        return QRect();
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), parent.captured(1)});
    if (!info.contains(QLatin1String("IsViewable")))
        return QRect();
    const auto field = [&info](const char *name) {
        return QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s*(-?\\d+)")).match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// In front and active as the window manager and Qt see it, its frame where it belongs: openbox
// animates a window that it restores, and a click during the animation may land on the frame.
QString frontState(const QWidget *front, const QWidget *behind)
{
    const QList<WId> active = rootWindows("_NET_ACTIVE_WINDOW");
    const QList<WId> stacking = rootWindows("_NET_CLIENT_LIST_STACKING"); // bottom first
    const QRect frame = frameOnScreen(front);
    QString state = QStringLiteral("active %1, stacking").arg(active.value(0), 0, 16);
    for (const WId id : stacking)
        state += QLatin1Char(' ') + QString::number(id, 16);
    QDebug(&state) << ", Qt's active window" << QApplication::activeWindow() << ", frame" << frame << "of"
                   << front->frameGeometry();
    const bool inFront = front->isActiveWindow() && !front->isMinimized() && active == QList<WId>{front->winId()} &&
                         stacking.contains(behind->winId()) &&
                         stacking.indexOf(front->winId()) > stacking.indexOf(behind->winId()) &&
                         frame == front->frameGeometry();
    return inFront ? QString() : state;
}

// The window manager's changes need not wake a Qt event: looked at again every 50 ms until the
// condition holds.
void waitPolling(const std::function<bool()> &condition)
{
    QTimer poll;
    poll.start(50);
    waitUntil(condition);
}

// Each state the wait sees is logged once, so a wait that never ends shows where it stands.
void waitInFront(const QWidget *front, const QWidget *behind)
{
    qInfo().noquote() << "waiting for" << front->windowTitle() << "in front";
    QString last;
    waitPolling([&] {
        const QString state = frontState(front, behind);
        if (!state.isEmpty() && state != last)
            qInfo().noquote() << state;
        last = state;
        return state.isEmpty();
    });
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
        waitUntil([other] { return exposed(other) && framedInsideScreen(other); });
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
        // The frame goes down to where an icon would be before it goes: the click waits for that.
        waitPolling([other] { return other->isMinimized() && frameOnScreen(other).isNull(); });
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
