#include "vtxmainwindow.h"

#include "clock.h"
#include "qm58x_config.h"
#include "screenfit.h"
#include "vtxaboutdialog.h"
#include "vtxtrace.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

namespace {

const char *const organisationName = "vantorix";
const char *const applicationName = "QM58x Evaluation Suite";

// Screens up to this height get a maximised window instead of the fixed size.
const int smallScreenHeight = 700;

} // namespace

const QSize VTXMainWindow::mainWindowSize(1016, 700);

const char *VTXMainWindow::versionResource = QM58X_VERSION_STRING;

VTXMainWindow::VTXMainWindow()
    : QMainWindow(nullptr),
      chipStatusLabel(nullptr),
      fileMenu(nullptr),
      viewMenu(nullptr),
      settingsMenu(nullptr),
      helpMenu(nullptr),
      usbStatusLabel(nullptr),
      exitAct(nullptr),
      aboutAct(nullptr),
      superUserAct(nullptr),
      resetAct(nullptr),
      regMapAct(nullptr),
      traceWindowAct(nullptr),
      autoUpdateAct(nullptr),
      readoutAct(nullptr),
      traceAct(nullptr),
      firmwareAct(nullptr),
      chipDetectionAct(nullptr),
      helpProcess(nullptr),
      splash(nullptr),
      splashAlignment(Qt::AlignBottom | Qt::AlignHCenter),
      internalRelease(false),
      aboutDialog(nullptr),
      superUser(false)
{
    initVTXMainWindow();
}

VTXMainWindow::~VTXMainWindow()
{
    delete aboutDialog;
    delete splash;
}

void VTXMainWindow::initVTXMainWindow()
{
    productVersionText = productVersion();

    static const QRegularExpression versionPattern(QStringLiteral("(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = versionPattern.match(productVersionText);
    if (match.hasMatch()) {
        // An odd third number marks an internal release; one that does not convert counts as 0.
        bool ok = false;
        const ushort third = match.captured(3).toUShort(&ok, 10);
        internalRelease = ok && (third % 2) == 1;
    }

    QString titleText = tr("QM58x Evaluation Suite");
    QPixmap splashImage(QStringLiteral(":/vtxlogo.png"));

    if (internalRelease) {
        titleText += QStringLiteral(" \nINTERNAL RELEASE!!!");
        qApp->setStyleSheet(QStringLiteral(
            ".QTabWidget, .QWidget {background-image:url(:/internal_bg.png); "
            "background-position: center center; background-repeat: none;}"));
    }

    aboutDialog = new VTXAboutDialog();
    aboutDialog->ui.applicationNameLabel->setText(titleText);
    aboutDialog->setWindowTitle(titleText);
    aboutDialog->ui.applicationVersionLabel->setText(tr("Product Version: ") + productVersionText);

    // The splash keeps only the picture's own shape, cut out by its heuristic mask.
    if (!splashImage.isNull())
        splashImage.setMask(splashImage.createHeuristicMask(true));
    splash = new QSplashScreen(splashImage);
    if (!splashImage.isNull())
        splash->setMask(splashImage.mask());
    splash->setWindowOpacity(0.0);

    platform::Clock &clock = platform::clock();
    if (!internalRelease) {
        splash->show();
        // Fade in from 0.0 in steps of 0.05 while below 1.0: twenty steps, the last at 0.95.
        // The event loop does not run yet: each step paints the splash itself, the first once
        // the window system shows it, so a screen without opacity shows it from the start.
        for (int step = 0; step < 20; ++step) {
            splash->setWindowOpacity(step * 0.05);
            if (step == 0)
                waitUntilExposed(splash);
            splash->repaint();
            clock.sleepMs(75);
        }
    } else if (!internalReleaseStarted()) {
        QMessageBox::critical(this, tr("I N T E R N A L  R E L E A S E !!!"),
                              tr("Please note that you're using an internal version of this software!<br> "
                                 "\t\t\t\t\t\t\t\t\tThis version <b>MUST NOT</b> be sent to any customer!"),
                              QMessageBox::Ok);
    }

    splash->showMessage(tr("Initializing trace module..."), splashAlignment, Qt::black);

    createActions();
    createMenus();
    createToolBars();
    createStatusBar();

    splash->showMessage(tr("Initializing communication module..."), splashAlignment, Qt::black);

    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || screen->geometry().height() > smallScreenHeight) {
        setFixedSize(mainWindowSize);
        // A screen a little higher, with its panels and the frame, may still not hold it.
        keepInsideScreen(this);
    } else {
        showMaximized();
        fixMaximisedSize(*screen);
    }

    if (!internalRelease)
        clock.sleepMs(1000);

    setWindowTitle(titleText);

    splash->showMessage(tr("Initializing GUI..."), splashAlignment, Qt::black);

    setCentralWidget(new QWidget(this));
}

QString VTXMainWindow::productVersion()
{
    if (!versionResource || !*versionResource) {
        QMessageBox::critical(nullptr, tr("Application Version Error"), tr("No Version Resource specified."));
        return QString();
    }
    return QString::fromLatin1(versionResource);
}

bool VTXMainWindow::internalReleaseStarted()
{
    QSettings settings{QLatin1String(organisationName), QLatin1String(applicationName)};
    settings.beginGroup(QStringLiteral("InternalRelease"));
    if (settings.contains(QStringLiteral("InternalOnceStarted")))
        return true;
    settings.setValue(QStringLiteral("InternalOnceStarted"), 1);
    return false;
}

bool VTXMainWindow::waitUntilExposed(QWidget *widget)
{
    // A window manager maps and frames a new window in its own time; the wait is bounded so a
    // screen that never shows the window only delays the start.
    const int64_t timeoutMs = 5000;
    platform::Clock &clock = platform::clock();
    const int64_t deadline = clock.nowMs() + timeoutMs;
    for (;;) {
        QCoreApplication::processEvents();
        const QWindow *window = widget->windowHandle();
        if (window && window->isExposed())
            return true;
        if (clock.nowMs() >= deadline)
            return false;
        clock.sleepMs(5);
    }
}

void VTXMainWindow::fixMaximisedSize(const QScreen &screen)
{
    // On X11 the window manager maximises and frames the window only once it is mapped; until
    // then the frame reads as none. The size is fixed at the maximised window's, inside its
    // frame, so frame, menu and status bar stay on the screen.
    waitUntilExposed(this);
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    setFixedSize(screen.availableGeometry().marginsRemoved(frame).size());

    // Some window managers (openbox among them) do not keep a window of fixed size maximised:
    // in their own time they restore it, framed anew. The window is looked at for a while
    // (ten seconds of the event loop) and fitted to the screen again when it no longer fills it.
    smallScreenWatch = new QTimer(this);
    smallScreenWatch->setObjectName(QStringLiteral("smallScreenWatch"));
    connect(smallScreenWatch, &QTimer::timeout, this, [this]() {
        if (++smallScreenLooks > 100) {
            smallScreenWatch->deleteLater();
            smallScreenWatch = nullptr;
            return;
        }
        keepOnSmallScreen();
    });
    smallScreenWatch->start(100);
}

bool VTXMainWindow::event(QEvent *event)
{
    const bool result = QMainWindow::event(event);
    if (!smallScreenWatch || refitting)
        return result;
    switch (event->type()) {
    case QEvent::WindowStateChange:
        if (!isMaximized()) {
            // Restored and framed anew, maybe without moving the window, so Qt still holds the
            // old frame: a resize makes it read the frame again.
            refitting = true;
            setFixedSize(size() - QSize(1, 1));
            refitting = false;
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        keepOnSmallScreen();
        break;
    default:
        break;
    }
    return result;
}

void VTXMainWindow::keepOnSmallScreen()
{
    // A few tries, then the window is left as the window manager keeps it.
    const int maximumRefits = 5;
    if (!smallScreenWatch || refitting || !windowHandle() || !screen())
        return;
    const QRect available = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const bool fits = isMaximized() ? available.contains(frame) : frame == available;
    if (fits || smallScreenRefits >= maximumRefits)
        return;
    ++smallScreenRefits;
    refitting = true;
    setFixedSize(available.marginsRemoved(windowHandle()->frameMargins()).size());
    move(available.topLeft());
    refitting = false;
}

void VTXMainWindow::createActions()
{
    exitAct = new QAction(tr("E&xit"), this);
    exitAct->setShortcut(QKeySequence(tr("Ctrl+Q")));
    exitAct->setStatusTip(tr("Exit the application"));
    connect(exitAct, SIGNAL(triggered()), this, SLOT(exit()));

    aboutAct = new QAction(QIcon(QStringLiteral(":/about.png")), tr("&About"), this);
    aboutAct->setStatusTip(tr("Show application about box"));
    connect(aboutAct, SIGNAL(triggered()), this, SLOT(about()));

    superUserAct = new QAction(this);
    superUserAct->setShortcut(QKeySequence(tr("Ctrl+Alt+S")));
    connect(superUserAct, SIGNAL(triggered()), this, SLOT(superUserMode()));

    resetAct = new QAction(tr("Re&set"), this);
    resetAct->setStatusTip(tr("Chip reset"));
    resetAct->setVisible(false);
    connect(resetAct, SIGNAL(triggered()), this, SLOT(reset()));

    traceAct = new QAction(tr("Switch Trace on/off"), this);
    traceAct->setShortcut(QKeySequence(tr("Ctrl+Shift+T")));
    traceAct->setStatusTip(tr("Use to turn on/off tracer"));
    traceAct->setEnabled(true);
    traceAct->setCheckable(true);
    traceAct->setChecked(true);
    connect(traceAct, SIGNAL(triggered(bool)), this, SLOT(onOffTrace(bool)));

    regMapAct = new QAction(QIcon(QStringLiteral(":/registry.png")), tr("Register &Map"), this);
    regMapAct->setShortcut(QKeySequence(tr("Ctrl+M")));
    regMapAct->setStatusTip(tr("Show the register map window"));
    connect(regMapAct, SIGNAL(triggered()), this, SLOT(viewRegMap()));

    traceWindowAct = new QAction(QIcon(QStringLiteral(":/form_blue.png")), tr("Trace &Window"), this);
    traceWindowAct->setShortcut(QKeySequence(tr("Ctrl+T")));
    traceWindowAct->setStatusTip(tr("Show trace window"));
    connect(traceWindowAct, SIGNAL(triggered()), this, SLOT(viewTraceWindow()));

    autoUpdateAct = new QAction(tr("Automatic &Update"), this);
    autoUpdateAct->setShortcut(QKeySequence(tr("Ctrl+U")));
    autoUpdateAct->setStatusTip(tr("Turn on/off automatic GUI update functionality"));
    autoUpdateAct->setCheckable(true);
    autoUpdateAct->setChecked(false);
    connect(autoUpdateAct, SIGNAL(triggered(bool)), this, SLOT(autoUpdate(bool)));

    readoutAct = new QAction(QIcon(QStringLiteral(":/RefreshArrow_Green_32x32.png")), tr("&Readout Registers"), this);
    readoutAct->setShortcut(QKeySequence(tr("Ctrl+R")));
    readoutAct->setStatusTip(tr("Readout all the registers once"));
    connect(readoutAct, SIGNAL(triggered()), this, SLOT(readoutRegisters()));

    // The host connects it to its own upgrade.
    firmwareAct = new QAction(QIcon(QStringLiteral(":/cpu.png")), tr("&Firmware Upgrade"), this);
    firmwareAct->setShortcut(QKeySequence(tr("Ctrl+F")));
    firmwareAct->setStatusTip(tr("Start upgrade mechanism for connected Demo Board"));

    // The host only enables and disables it.
    chipDetectionAct = new QAction(QIcon(QStringLiteral(":/cpu.png")), tr("&Enable Chip Detection"), this);
    chipDetectionAct->setShortcut(QKeySequence(tr("Ctrl+Shift+C")));
    chipDetectionAct->setStatusTip(tr("En/Disable automatic chip detection"));
    chipDetectionAct->setCheckable(true);
    chipDetectionAct->setChecked(false);
}

void VTXMainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(resetAct);
    fileMenu->addSeparator();
    fileMenu->addAction(readoutAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->addAction(regMapAct);
    viewMenu->addAction(traceWindowAct);

    settingsMenu = menuBar()->addMenu(tr("&Settings"));
    settingsMenu->addAction(traceAct);
    settingsMenu->addSeparator();
    settingsMenu->addAction(autoUpdateAct);
    settingsMenu->addAction(chipDetectionAct);

    helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(aboutAct);
    helpMenu->addSeparator();
    helpMenu->addAction(firmwareAct);

    // In no menu: the shortcut works through the window.
    addAction(superUserAct);

    statusBar()->showMessage(tr("Ready"));
}

void VTXMainWindow::createToolBars()
{
}

void VTXMainWindow::createDockWindows()
{
}

void VTXMainWindow::createStatusBar()
{
    usbStatusLabel = new QLabel(QStringLiteral(" USB "));
    usbStatusLabel->setFixedWidth(40);
    usbStatusLabel->setAlignment(Qt::AlignHCenter);
    statusBar()->addPermanentWidget(usbStatusLabel);

    chipStatusLabel = new QLabel(QStringLiteral("Not identified"));
    chipStatusLabel->setFixedWidth(80);
    chipStatusLabel->setAlignment(Qt::AlignHCenter);
    statusBar()->addPermanentWidget(chipStatusLabel);
}

void VTXMainWindow::finishSplash()
{
    splash->showMessage(tr("Starting up..."), splashAlignment, Qt::black);
    platform::clock().sleepMs(1000);
    splash->close();
}

void VTXMainWindow::writeSettings()
{
    QSettings settings{QLatin1String(organisationName), QLatin1String(applicationName)};
    settings.beginGroup(QStringLiteral("VTXMainWindow"));
    settings.setValue(QStringLiteral("pos"), pos());
    settings.endGroup();
}

void VTXMainWindow::readSettings()
{
    QSettings settings{QLatin1String(organisationName), QLatin1String(applicationName)};
    settings.beginGroup(QStringLiteral("VTXMainWindow"));
    move(settings.value(QStringLiteral("pos"), pos()).toPoint());
    settings.endGroup();
}

void VTXMainWindow::closeEvent(QCloseEvent *event)
{
    writeSettings();
    event->accept();
}

void VTXMainWindow::onOffTrace(bool on)
{
    globalTrace.maxTraceLevel = on ? 10 : -1;
}

void VTXMainWindow::superUserMode()
{
    superUser = !superUser;
    emit modeChanged(superUser);
}

void VTXMainWindow::exit()
{
    close();
}

void VTXMainWindow::about()
{
    aboutDialog->exec();
}

void VTXMainWindow::showHelp()
{
    helpProcess = new QProcess(this);
    const QString assistant = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QLatin1String("/assistant");
    helpProcess->start(assistant,
                       QStringList() << QStringLiteral("-collectionFile") << QStringLiteral("help/help.qhc")
                                     << QStringLiteral("-enableRemoteControl"),
                       QIODevice::ReadWrite);
}

void VTXMainWindow::reset()
{
}

void VTXMainWindow::updateStatusBar()
{
}

void VTXMainWindow::readoutRegisters()
{
}

void VTXMainWindow::autoUpdate(bool on)
{
    Q_UNUSED(on);
}

void VTXMainWindow::viewRegMap()
{
}

void VTXMainWindow::viewTraceWindow()
{
}

void VTXMainWindow::upgradeFirmware()
{
}
