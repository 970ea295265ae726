/*
 * Exercises the framework main window through TestWindow, which exposes its protected members and
 * records calls to its empty operations. Each test starts with cleared settings and a fresh manual
 * clock installed through ScopedClock, so splash pauses are counted rather than waited out.
 * XDG_CONFIG_HOME is set before the first QSettings, so every setting goes to a temporary folder.
 * A ModalCloser created before a window is built catches the message boxes its construction shows
 * in nested loops. The tests cover version parsing and the internal release, the splash fade,
 * actions and menus, the status bar, the trace switch, the stored position and the help viewer.
 */
#include "modalcloser.h"

#include "clock.h"
#include "vtxaboutdialog.h"
#include "vtxmainwindow.h"
#include "vtxtrace.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// The framework window with its members in reach and its empty operations recorded.
class TestWindow : public VTXMainWindow
{
public:
    using VTXMainWindow::aboutAct;
    using VTXMainWindow::aboutDialog;
    using VTXMainWindow::autoUpdateAct;
    using VTXMainWindow::chipDetectionAct;
    using VTXMainWindow::exitAct;
    using VTXMainWindow::fileMenu;
    using VTXMainWindow::finishSplash;
    using VTXMainWindow::firmwareAct;
    using VTXMainWindow::helpMenu;
    using VTXMainWindow::helpProcess;
    using VTXMainWindow::internalRelease;
    using VTXMainWindow::productVersionText;
    using VTXMainWindow::readoutAct;
    using VTXMainWindow::readSettings;
    using VTXMainWindow::regMapAct;
    using VTXMainWindow::resetAct;
    using VTXMainWindow::settingsMenu;
    using VTXMainWindow::splash;
    using VTXMainWindow::superUser;
    using VTXMainWindow::superUserAct;
    using VTXMainWindow::traceAct;
    using VTXMainWindow::traceWindowAct;
    using VTXMainWindow::usbStatusLabel;
    using VTXMainWindow::viewMenu;

    // Each recording override appends its name; bool arguments are formatted as 1 or 0, the form
    // the action rows expect.
    QStringList calls;

    void reset() override { calls << QStringLiteral("reset()"); }
    void readoutRegisters() override { calls << QStringLiteral("readoutRegisters()"); }
    void autoUpdate(bool on) override { calls << QStringLiteral("autoUpdate(%1)").arg(on); }
    void viewRegMap() override { calls << QStringLiteral("viewRegMap()"); }
    void viewTraceWindow() override { calls << QStringLiteral("viewTraceWindow()"); }
    void upgradeFirmware() override { calls << QStringLiteral("upgradeFirmware()"); }
    // Besides recording, it calls the base so the trace level really changes, which traceSwitch
    // checks.
    void onOffTrace(bool on) override
    {
        calls << QStringLiteral("onOffTrace(%1)").arg(on);
        VTXMainWindow::onOffTrace(on);
    }

protected:
    // Records the close, then lets the base run, which positionStoredOnClose relies on to write
    // the window position.
    void closeEvent(QCloseEvent *event) override
    {
        calls << QStringLiteral("closeEvent");
        VTXMainWindow::closeEvent(event);
    }
};

// The caller owns the returned object; because of XDG_CONFIG_HOME its file lies in the test's
// temporary folder.
QSettings *newSettings()
{
    return new QSettings(QStringLiteral("vantorix"), QStringLiteral("QM58x Evaluation Suite"));
}

// Maps a data row's name to the window's action; an unknown name yields nullptr from value(),
// which the caller's QVERIFY rejects.
QAction *actionNamed(TestWindow &w, const QString &name)
{
    const QMap<QString, QAction *> actions{
        {"exitAct", w.exitAct},
        {"aboutAct", w.aboutAct},
        {"superUserAct", w.superUserAct},
        {"resetAct", w.resetAct},
        {"traceAct", w.traceAct},
        {"regMapAct", w.regMapAct},
        {"traceWindowAct", w.traceWindowAct},
        {"autoUpdateAct", w.autoUpdateAct},
        {"readoutAct", w.readoutAct},
        {"firmwareAct", w.firmwareAct},
        {"chipDetectionAct", w.chipDetectionAct},
    };
    return actions.value(name);
}

// A menu's entries: action texts, "-" for a separator.
QStringList entries(const QMenu *menu)
{
    QStringList list;
    for (const QAction *a : menu->actions())
        list << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return list;
}

// Pixmaps hold premultiplied pixels, and Qt's SIMD paths (SSE, AVX2, AVX-512) round the way back
// differently: images are compared premultiplied, where a file's pixels and a pixmap's agree.
QImage imageOf(const QIcon &icon)
{
    // Renders at 32x32 so the pixmap can be compared with the icon's file, which the caller
    // converts to the same format.
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Counts the paint events of splash screens.
class SplashPaints : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Counts paints of any splash screen in the application, since it is installed on qApp.
        if (event->type() == QEvent::Paint && qobject_cast<QSplashScreen *>(watched))
            ++count;
        // Returning false lets every event reach its target, so painting is only observed.
        return false;
    }
};

// A manual clock that looks at the splash whenever the start-up sleeps.
class SplashClock : public platform::ManualClock
{
public:
    struct Sleep
    {
        int64_t us;
        double opacity;
        int paints;
        bool exposed;
    };
    SplashPaints paints;
    QList<Sleep> sleeps;

    // Before advancing time, records a snapshot for each top-level splash screen: the pause, its
    // opacity, the paints so far and whether it is exposed. With no splash open, nothing is
    // recorded.
    void sleepUs(int64_t us) override
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (QSplashScreen *splash = qobject_cast<QSplashScreen *>(w)) {
                const bool exposed = splash->windowHandle() && splash->windowHandle()->isExposed();
                sleeps.append({us, splash->windowOpacity(), paints.count, exposed});
            }
        }
        // The base advances the manual clock, so sleptUs stays right.
        ManualClock::sleepUs(us);
    }
};

const char *const normalTitle = "QM58x Evaluation Suite";
// The internal title carries a line break before its warning.
const char *const internalTitle = "QM58x Evaluation Suite \nINTERNAL RELEASE!!!";

} // namespace

class TestVTXMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void productVersion_data();
    void productVersion();
    void internalWarningOnlyOnFirstStart();
    void finishSplash();
    void splashFadePaintsEachStep();
    void actions_data();
    void actions();
    void menus();
    void statusBar();
    void centralWidget();
    void superUserByShortcut();
    void traceSwitch();
    void positionStoredOnClose();
    void helpViewer();

private:
    std::unique_ptr<TestWindow> newWindow();

    // Settings folder for the whole run; it must outlive every window that writes settings.
    QTemporaryDir configHome;
    std::unique_ptr<platform::ManualClock> clock;
    std::unique_ptr<platform::ScopedClock> scopedClock;
    // The build-supplied version resource, restored before each test because productVersion
    // replaces it.
    const char *defaultResource = nullptr;
};

void TestVTXMainWindow::initTestCase()
{
    QVERIFY(configHome.isValid());
    // Before the first QSettings: every setting of this test lands in the temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    // Saved before any test changes it.
    defaultResource = VTXMainWindow::versionResource;
    // An empty folder here shows no setting was written before redirection took effect.
    QVERIFY(QDir(configHome.path()).isEmpty());
    // Tracing is set up once, before any window uses globalTrace.
    initTrace();
}

void TestVTXMainWindow::init()
{
    // Clears what an earlier test stored, such as InternalOnceStarted or the position, so tests
    // stay independent.
    std::unique_ptr<QSettings>(newSettings())->clear();
    // A new clock per test, so sleptUs starts at zero; the scoped clock is made after it because
    // it holds its address.
    clock = std::make_unique<platform::ManualClock>();
    scopedClock = std::make_unique<platform::ScopedClock>(clock.get());
    VTXMainWindow::versionResource = defaultResource;
    // Restores the level that traceSwitch changes.
    globalTrace.maxTraceLevel = 5;
}

void TestVTXMainWindow::cleanup()
{
    // Reverse of the order in init, so the installed scope never points to a freed clock.
    scopedClock.reset();
    clock.reset();
    // An internal release sets a style sheet on the whole application; cleared so it does not
    // reach the next test.
    qApp->setStyleSheet(QString());
    std::unique_ptr<QSettings>(newSettings())->clear();
}

std::unique_ptr<TestWindow> TestVTXMainWindow::newWindow()
{
    return std::make_unique<TestWindow>();
}

void TestVTXMainWindow::productVersion_data()
{
    QTest::addColumn<QByteArray>("resource"); // null: the build supplied no version
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("boxes"); // title and text of each message box, in order
    QTest::addColumn<bool>("parentless");   // the boxes had no parent window

    const QStringList none;
    const QStringList internalBox{
        QStringLiteral("I N T E R N A L  R E L E A S E !!!"),
        QStringLiteral("Please note that you're using an internal version of this software!<br> \t\t\t\t\t\t\t\t\t"
                       "This version <b>MUST NOT</b> be sent to any customer!")};
    const QStringList versionError{QStringLiteral("Application Version Error"),
                                   QStringLiteral("No Version Resource specified.")};

    // Going by the rows, an odd third number marks an internal release: 3 and 5 do, 2 does not.
    QTest::newRow("3.0.2.0 normal") << QByteArray("3.0.2.0") << "3.0.2.0" << false << normalTitle << none << false;
    QTest::newRow("3.0.3.0 internal") << QByteArray("3.0.3.0") << "3.0.3.0" << true << internalTitle << internalBox
                                      << false;
    // A null array becomes nullptr; the error box then appears with no parent window.
    QTest::newRow("absent") << QByteArray() << "" << false << normalTitle << versionError << true;
    // Text that does not parse is still shown as it is, and is not internal.
    QTest::newRow("unparsable") << QByteArray("3.0.x") << "3.0.x" << false << normalTitle << none << false;
    // An odd third number too large for 16 bits fails to convert and counts as 0.
    QTest::newRow("third number over 16 bits") << QByteArray("3.0.65537.0") << "3.0.65537.0" << false << normalTitle
                                               << none << false;
    QTest::newRow("first match anywhere") << QByteArray("v 1.2.5.7 build") << "v 1.2.5.7 build" << true
                                          << internalTitle << internalBox << false;
}

void TestVTXMainWindow::productVersion()
{
    QFETCH(QByteArray, resource);
    QFETCH(QString, versionText);
    QFETCH(bool, internal);
    QFETCH(QString, title);
    QFETCH(QStringList, boxes);
    QFETCH(bool, parentless);

    // constData stays valid while resource lives, which covers the window's construction.
    VTXMainWindow::versionResource = resource.isNull() ? nullptr : resource.constData();
    // Made before the window, so boxes shown while it is constructed are caught.
    ModalCloser closer;
    std::unique_ptr<TestWindow> w = newWindow();

    QCOMPARE(w->productVersionText, versionText);
    QCOMPARE(w->internalRelease, internal);
    QCOMPARE(w->windowTitle(), title);

    QStringList seen;
    // Each box adds its title and text, so the list is compared in the order the boxes appeared.
    for (const ModalCloser::Seen &s : std::as_const(closer.seen)) {
        seen << s.title << s.text;
        QCOMPARE(s.parent.isNull(), parentless);
        if (!parentless)
            QCOMPARE(s.parent.data(), w.get());
    }
    QCOMPARE(seen, boxes);

    // The about dialog shows the same title and version as the window.
    QCOMPARE(w->aboutDialog->windowTitle(), title);
    QCOMPARE(w->aboutDialog->ui.applicationNameLabel->text(), title);
    QCOMPARE(w->aboutDialog->ui.applicationVersionLabel->text(), QStringLiteral("Product Version: ") + versionText);

    const QString internalStyle = QStringLiteral(
        ".QTabWidget, .QWidget {background-image:url(:/internal_bg.png); background-position: center center; "
        "background-repeat: none;}");
    QCOMPARE(qApp->styleSheet(), internal ? internalStyle : QString());

    // A normal start shows the splash fading in over twenty 75 ms steps to 0.95, then pauses 1 s;
    // an internal one shows no splash and does not pause.
    QCOMPARE(w->splash->isVisible(), !internal);
    // For a normal start: (20 × 75 + 1000) ms = 2 500 ms, that is 2 500 000 µs.
    QCOMPARE(clock->sleptUs(), internal ? 0 : (20 * 75 + 1000) * 1000);
    if (!internal)
        QVERIFY(qAbs(w->splash->windowOpacity() - 0.95) < 0.01);
}

void TestVTXMainWindow::internalWarningOnlyOnFirstStart()
{
    VTXMainWindow::versionResource = "3.0.3.0";
    ModalCloser closer;
    // The first window is destroyed at once; only its stored InternalOnceStarted setting is
    // needed.
    newWindow();
    QCOMPARE(closer.seen.size(), 1);
    {
        std::unique_ptr<QSettings> settings(newSettings());
        QCOMPARE(settings->value(QStringLiteral("InternalRelease/InternalOnceStarted")).toInt(), 1);
    }
    // The setting survives, so the second start shows no box while still being internal.
    std::unique_ptr<TestWindow> second = newWindow();
    QCOMPARE(closer.seen.size(), 1);
    QVERIFY(second->internalRelease);
}

void TestVTXMainWindow::finishSplash()
{
    std::unique_ptr<TestWindow> w = newWindow();
    QVERIFY(w->splash->isVisible());
    const int64_t before = clock->sleptUs();
    // Hides the splash after a pause of one second on the manual clock; the last message stays in
    // place.
    w->finishSplash();
    QVERIFY(!w->splash->isVisible());
    QCOMPARE(w->splash->message(), QStringLiteral("Starting up..."));
    QCOMPARE(clock->sleptUs() - before, 1000 * 1000);
}

void TestVTXMainWindow::splashFadePaintsEachStep()
{
    // The filter and this clock are used only while the window is built, so later paints and
    // sleeps are not recorded.
    SplashClock splashClock;
    // Installed before the window exists, so the fade's first paints are counted.
    qApp->installEventFilter(&splashClock.paints);
    std::unique_ptr<TestWindow> w;
    {
        platform::ScopedClock splashInstalled(&splashClock);
        w = newWindow();
    }
    // Removed before splashClock, which owns the filter, goes out of scope.
    qApp->removeEventFilter(&splashClock.paints);

    // Twenty fade steps of 75 ms, each on the screen at its opacity before its pause.
    QVERIFY(splashClock.sleeps.size() >= 20);
    int paintsBefore = 0;
    for (int step = 0; step < 20; ++step) {
        const SplashClock::Sleep &sleep = splashClock.sleeps.at(step);
        QCOMPARE(sleep.us, int64_t(75000));
        // Step n is shown at opacity n × 0.05, from 0 at step 0 to 0.95 at step 19.
        QVERIFY2(qAbs(sleep.opacity - step * 0.05) < 0.005, qPrintable(QString::number(step)));
        QVERIFY2(sleep.exposed, qPrintable(QString::number(step)));
        // The count must grow at every step, proving each opacity was painted before its pause.
        QVERIFY2(sleep.paints > paintsBefore, qPrintable(QStringLiteral("step %1 not painted").arg(step)));
        paintsBefore = sleep.paints;
    }
    // The 21st sleep is the one-second pause after the fade.
    QCOMPARE(splashClock.sleeps.at(20).us, int64_t(1000 * 1000));
}

void TestVTXMainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("state");  // v visible, c checkable, x checked, e enabled
    QTest::addColumn<QString>("menu");   // the menu that holds it, "" for the window itself
    QTest::addColumn<QStringList>("calls"); // what triggering it runs

    QTest::newRow("exitAct") << "exitAct" << "E&xit" << "Ctrl+Q" << "Exit the application" << "" << "ve" << "&File"
                             << QStringList{"closeEvent"};
    QTest::newRow("aboutAct") << "aboutAct" << "&About" << "" << "Show application about box" << ":/about.png" << "ve"
                              << "&Help" << QStringList{"VTXAboutDialog"};
    // This action has no text and sits in no menu; it belongs to the window itself so its shortcut
    // works, and triggering it emits modeChanged(1).
    QTest::newRow("superUserAct") << "superUserAct" << "" << "Ctrl+Alt+S" << "" << "" << "ve" << ""
                                  << QStringList{"modeChanged(1)"};
    // An empty state means the reset action is hidden and disabled.
    QTest::newRow("resetAct") << "resetAct" << "Re&set" << "" << "Chip reset" << "" << "" << "&File"
                              << QStringList{"reset()"};
    // The action starts checked, so triggering it turns tracing off and records onOffTrace(0).
    QTest::newRow("traceAct") << "traceAct" << "Switch Trace on/off" << "Ctrl+Shift+T" << "Use to turn on/off tracer"
                              << "" << "vcxe" << "&Settings" << QStringList{"onOffTrace(0)"};
    QTest::newRow("regMapAct") << "regMapAct" << "Register &Map" << "Ctrl+M" << "Show the register map window"
                               << ":/registry.png" << "ve" << "&View" << QStringList{"viewRegMap()"};
    QTest::newRow("traceWindowAct") << "traceWindowAct" << "Trace &Window" << "Ctrl+T" << "Show trace window"
                                    << ":/form_blue.png" << "ve" << "&View" << QStringList{"viewTraceWindow()"};
    QTest::newRow("autoUpdateAct") << "autoUpdateAct" << "Automatic &Update" << "Ctrl+U"
                                   << "Turn on/off automatic GUI update functionality" << "" << "vce" << "&Settings"
                                   << QStringList{"autoUpdate(1)"};
    QTest::newRow("readoutAct") << "readoutAct" << "&Readout Registers" << "Ctrl+R" << "Readout all the registers once"
                                << ":/RefreshArrow_Green_32x32.png" << "ve" << "&File"
                                << QStringList{"readoutRegisters()"};
    // An empty list means triggering runs none of the recorded operations and opens no box.
    QTest::newRow("firmwareAct") << "firmwareAct" << "&Firmware Upgrade" << "Ctrl+F"
                                 << "Start upgrade mechanism for connected Demo Board" << ":/cpu.png" << "ve" << "&Help"
                                 << QStringList();
    QTest::newRow("chipDetectionAct") << "chipDetectionAct" << "&Enable Chip Detection" << "Ctrl+Shift+C"
                                      << "En/Disable automatic chip detection" << ":/cpu.png" << "vce" << "&Settings"
                                      << QStringList();
}

void TestVTXMainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(QString, statusTip);
    QFETCH(QString, icon);
    QFETCH(QString, state);
    QFETCH(QString, menu);
    QFETCH(QStringList, calls);

    std::unique_ptr<TestWindow> w = newWindow();
    QAction *action = actionNamed(*w, name);
    QVERIFY(action);
    QCOMPARE(action->parent(), w.get());
    QCOMPARE(action->text(), text);
    // An empty string gives an empty key sequence, matching an action without shortcut.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->statusTip(), statusTip);
    if (icon.isEmpty()) {
        QVERIFY(action->icon().isNull());
    } else {
        const QImage expected = QImage(icon).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!expected.isNull());
        QCOMPARE(imageOf(action->icon()), expected);
    }
    QCOMPARE(action->isVisible(), state.contains('v'));
    QCOMPARE(action->isCheckable(), state.contains('c'));
    QCOMPARE(action->isChecked(), state.contains('x'));
    QCOMPARE(action->isEnabled(), state.contains('e'));

    QStringList holders;
    // The action must sit in exactly one place: one of the four menus, or the window's own
    // actions, recorded as an empty title.
    for (QMenu *m : {w->fileMenu, w->viewMenu, w->settingsMenu, w->helpMenu}) {
        if (m->actions().contains(action))
            holders << m->title();
    }
    if (w->actions().contains(action))
        holders << QString();
    QCOMPARE(holders, QStringList{menu});

    // Records the signal in the same list, so its order relative to other calls is checked too.
    connect(w.get(), &VTXMainWindow::modeChanged, w.get(),
            [&w](bool on) { w->calls << QStringLiteral("modeChanged(%1)").arg(on); });
    w->show();
    // Made after show(), and calls cleared, so construction leaves nothing behind; each box's
    // class is appended after the recorded calls.
    ModalCloser closer;
    w->calls.clear();
    action->trigger();
    for (const ModalCloser::Seen &s : std::as_const(closer.seen))
        w->calls << s.className;
    QCOMPARE(w->calls, calls);
}

void TestVTXMainWindow::menus()
{
    std::unique_ptr<TestWindow> w = newWindow();
    QStringList titles;
    for (const QAction *a : w->menuBar()->actions())
        titles << a->text();
    // Menu titles in menu-bar order; entries lists each menu with "-" for separators.
    QCOMPARE(titles, (QStringList{"&File", "&View", "&Settings", "&Help"}));
    QCOMPARE(entries(w->fileMenu), (QStringList{"Re&set", "-", "&Readout Registers", "-", "E&xit"}));
    QCOMPARE(entries(w->viewMenu), (QStringList{"Register &Map", "Trace &Window"}));
    QCOMPARE(entries(w->settingsMenu),
             (QStringList{"Switch Trace on/off", "-", "Automatic &Update", "&Enable Chip Detection"}));
    QCOMPARE(entries(w->helpMenu), (QStringList{"&About", "-", "&Firmware Upgrade"}));
}

void TestVTXMainWindow::statusBar()
{
    std::unique_ptr<TestWindow> w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Ready"));

    QCOMPARE(w->usbStatusLabel->text(), QStringLiteral(" USB "));
    // Widths are checked after the window is exposed, once the status bar has laid them out.
    QCOMPARE(w->usbStatusLabel->width(), 40);
    QVERIFY((w->usbStatusLabel->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter);
    QCOMPARE(w->chipStatusLabel->text(), QStringLiteral("Not identified"));
    QCOMPARE(w->chipStatusLabel->width(), 80);
    QVERIFY((w->chipStatusLabel->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter);

    // Both are permanent widgets of the status bar, USB first; a temporary message hides neither.
    QCOMPARE(w->usbStatusLabel->parentWidget(), w->statusBar());
    QCOMPARE(w->chipStatusLabel->parentWidget(), w->statusBar());
    // Permanent widgets are placed in the order they were added.
    QVERIFY(w->usbStatusLabel->x() < w->chipStatusLabel->x());
    w->statusBar()->showMessage(QStringLiteral("a tip"));
    QVERIFY(w->usbStatusLabel->isVisible());
    QVERIFY(w->chipStatusLabel->isVisible());
}

void TestVTXMainWindow::centralWidget()
{
    std::unique_ptr<TestWindow> w = newWindow();
    QWidget *central = w->centralWidget();
    QVERIFY(central);
    QCOMPARE(central->parentWidget(), w.get());
    // The central widget is an empty placeholder, without layout or children.
    QVERIFY(!central->layout());
    QVERIFY(central->children().isEmpty());
    // The splash keeps the last message set during construction.
    QCOMPARE(w->splash->message(), QStringLiteral("Initializing GUI..."));
    QCOMPARE(w->size(), VTXMainWindow::mainWindowSize);
}

void TestVTXMainWindow::superUserByShortcut()
{
    std::unique_ptr<TestWindow> w = newWindow();
    QSignalSpy spy(w.get(), &VTXMainWindow::modeChanged);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    // Each press toggles the mode: on, off, on.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w->windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);

    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QCOMPARE(spy.at(2).at(0).toBool(), true);
    QVERIFY(w->superUser);
}

void TestVTXMainWindow::traceSwitch()
{
    std::unique_ptr<TestWindow> w = newWindow();
    // The level comes from init; the window starts with tracing on.
    QCOMPARE(globalTrace.maxTraceLevel, qint8(5));
    QVERIFY(w->traceAct->isChecked());

    w->traceAct->trigger();
    // Switching off sets -1.
    QCOMPARE(globalTrace.maxTraceLevel, qint8(-1));
    QVERIFY(!w->traceAct->isChecked());

    w->traceAct->trigger();
    // Switching on again sets 10, not the 5 it started with.
    QCOMPARE(globalTrace.maxTraceLevel, qint8(10));
    QVERIFY(w->traceAct->isChecked());
}

void TestVTXMainWindow::positionStoredOnClose()
{
    QPoint stored;
    {
        std::unique_ptr<TestWindow> w = newWindow();
        w->move(130, 70);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Read after showing, since that is the position the close stores.
        stored = w->pos();
        // Triggering Exit closes the window, whose closeEvent writes the position.
        w->exitAct->trigger();
        QVERIFY(!w->isVisible());
    }
    std::unique_ptr<QSettings> settings(newSettings());
    // The file lies in the temporary folder, proving the redirection in initTestCase took effect.
    QVERIFY(QFileInfo(settings->fileName()).absoluteFilePath().startsWith(QDir(configHome.path()).absolutePath()));
    QVERIFY(QFileInfo::exists(settings->fileName()));
    QCOMPARE(settings->value(QStringLiteral("VTXMainWindow/pos")).toPoint(), stored);

    // The stored position is not applied at start; readSettings would apply it.
    std::unique_ptr<TestWindow> again = newWindow();
    QVERIFY(again->pos() != stored);
    again->readSettings();
    QCOMPARE(again->pos(), stored);
}

void TestVTXMainWindow::helpViewer()
{
    std::unique_ptr<TestWindow> w = newWindow();
    // The help process is made only when help is first shown.
    QVERIFY(!w->helpProcess);
    w->showHelp();
    QVERIFY(w->helpProcess);
    // The viewer is the assistant found in Qt's binaries folder, started with the help collection
    // and remote control enabled.
    QCOMPARE(w->helpProcess->program(), QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/assistant"));
    QCOMPARE(w->helpProcess->arguments(),
             (QStringList{"-collectionFile", "help/help.qhc", "-enableRemoteControl"}));
}

QTEST_MAIN(TestVTXMainWindow)
#include "tst_vtxmainwindow.moc"
