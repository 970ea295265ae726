// Every control reachable on the screen on-desktop made: the last button of the QM583 receiver
// page and of the trace window, scrolled into view with the mouse wheel and clicked, as a user
// does, through xdotool. Each step waits for what it caused (the page scrolled, the button
// clicked), so a loaded machine only makes it slower.

#include "desktoptestsupport.h"

#include "registermap.h"
#include "vtxtracewindow.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDockWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>

using namespace platform;

namespace {

// A wheel turned over one of these may move the widget (one with the focus does), not the page.
bool takesWheel(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const QAbstractSlider *>(w))
            return true;
        if (qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QScrollArea *>(w))
            return true;
    }
    return false;
}

// A point of the area's viewport, on the screen, where the wheel reaches the area.
bool wheelSpot(QScrollArea *area, QPoint *global)
{
    QWidget *viewport = area->viewport();
    const QRect screen = area->screen()->availableGeometry();
    for (int y = 4; y < viewport->height() - 4; y += 6) {
        for (int x = 4; x < viewport->width() - 4; x += 6) {
            const QPoint at = viewport->mapToGlobal(QPoint(x, y));
            if (!screen.contains(at))
                continue;
            const QPoint inForm = area->widget()->mapFromGlobal(at);
            if (!takesWheel(area->widget()->childAt(inForm))) {
                *global = at;
                return true;
            }
        }
    }
    return false;
}

QString text(const QPoint &p)
{
    return QString::number(p.x()) + QLatin1Char(' ') + QString::number(p.y());
}

// Turns the wheel over the area until the button shows whole in it, then clicks the button.
void scrollToAndClick(QScrollArea *area, QAbstractButton *button)
{
    QVERIFY(area && button && area->isAncestorOf(button));
    QWidget *viewport = area->viewport();
    int turns = 0;
    for (;;) {
        const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
        QScrollBar *bar = nullptr;
        int wheel = 0; // X buttons: 4 up, 5 down, 6 left, 7 right
        bool forward = true;
        if (shown.bottom() >= viewport->height()) {
            bar = area->verticalScrollBar();
            wheel = 5;
        } else if (shown.top() < 0) {
            bar = area->verticalScrollBar();
            wheel = 4;
            forward = false;
        } else if (shown.right() >= viewport->width()) {
            bar = area->horizontalScrollBar();
            wheel = 7;
        } else if (shown.left() < 0) {
            bar = area->horizontalScrollBar();
            wheel = 6;
            forward = false;
        } else {
            break;
        }
        QVERIFY2(bar->isVisible() && bar->value() != (forward ? bar->maximum() : bar->minimum()),
                 qPrintable(button->text() + QStringLiteral(" cannot be scrolled into view")));
        QPoint at;
        QVERIFY2(wheelSpot(area, &at), "no place on the screen to turn the wheel over the page");
        const int before = bar->value();
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QString::number(wheel)}));
        waitUntil([&] { return bar->value() != before; });
        ++turns;
    }
    qInfo().noquote() << button->text() << "shown after" << turns << "turns of the wheel";
    const QPoint centre = button->mapToGlobal(button->rect().center());
    QVERIFY2(button->screen()->availableGeometry().contains(centre), qPrintable(text(centre)));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
    waitUntil([&] { return clicked.count() > 0; });
    QCOMPARE(clicked.count(), 1);
}

} // namespace

class TestReach : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { showHostWindow(env, clock, window); }

    void cleanupTestCase() { window.reset(); }

    void storeSettings()
    {
        auto *tabs = window->centralWidget()->findChild<QTabWidget *>();
        QVERIFY(tabs);
        tabs->setCurrentIndex(0);
        auto *page = qobject_cast<QScrollArea *>(tabs->widget(0));
        QVERIFY(page);
        auto *store = page->findChild<QPushButton *>(QStringLiteral("storeSettings_pb"));
        QVERIFY(store);
        QCOMPARE(store->text(), QStringLiteral("Store Settings"));
        env.kit.clearLog();
        scrollToAndClick(page, store);
        // The board was asked to store its settings.
        bool sent = false;
        for (const SimLogEntry &e : env.kit.log())
            sent = sent || e.pipe == SimLogEntry::InterruptOut;
        QVERIFY(sent);
    }

    void closeTraceWindow()
    {
        VTXTraceWindow *trace = window->traceWindow;
        window->viewTraceWindow();
        waitUntil([trace] { return exposed(trace); });
        waitUntil([trace] { return framedInsideScreen(trace); });
        QCOMPARE(trace->pbCloseWindow->text(), QStringLiteral("Close Window"));
        scrollToAndClick(trace->formArea, trace->pbCloseWindow);
        waitUntil([trace] { return !trace->isVisible(); });
    }

    // In super-user mode the map's dock shows its buttons whole, on the screen.
    void registerMapButtons()
    {
        window->superUserAct->trigger();
        window->viewRegMap();
        RegisterMap *map = window->registerMapWindow;
        QVERIFY(map);
        waitUntil([map] { return exposed(map); });
        waitUntil([map] { return framedInsideScreen(map); });
        auto *dock = map->findChild<QDockWidget *>();
        QVERIFY(dock);
        const QList<QPushButton *> buttons = dock->findChildren<QPushButton *>();
        QVERIFY(buttons.size() >= 4);
        const QRect screen = map->screen()->availableGeometry();
        for (const QPushButton *button : buttons) {
            const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(button->isVisible() && screen.contains(global) && button->visibleRegion() == QRegion(button->rect()),
                     qPrintable(button->text()));
        }
    }

private:
    HostTestEnvironment env;
    ShortClock clock;
    std::unique_ptr<TestWindow> window;
};

QTEST_MAIN(TestReach)
#include "tst_reach.moc"
