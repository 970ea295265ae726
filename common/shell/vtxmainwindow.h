#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QProcess;
class QScreen;
class QSplashScreen;
class QTimer;
class VTXAboutDialog;

// The framework main window: version, splash, actions, menus, status bar, window size, about
// dialog, settings, trace switch and super-user mode. Its chip operations are empty; the project
// window derived from it overrides those it needs.
class VTXMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    VTXMainWindow();
    ~VTXMainWindow() override;

    // The fixed window size on screens higher than 700 pixels.
    static const QSize mainWindowSize;

    // The product version the build wrote into the program (four numbers joined by dots), or null
    // when it wrote none. Read once by every window's start-up; tests put other versions here.
    static const char *versionResource;

    // The chip's status: written by the host and by the active plugin.
    QLabel *chipStatusLabel;
    // The styles of the status labels: a board or chip that answers, and none.
    static constexpr const char *greenStatusStyle = "background-color: green";
    static constexpr const char *redStatusStyle = "background-color: red";

signals:
    // The super-user mode changed to superUser.
    void modeChanged(bool superUser);

public slots:
    virtual void reset();
    virtual void onOffTrace(bool on);
    virtual void updateStatusBar();
    virtual void readoutRegisters();
    virtual void autoUpdate(bool on);
    virtual void viewRegMap();
    virtual void viewTraceWindow();
    virtual void upgradeFirmware();
    virtual void showHelp();
    void initVTXMainWindow();
    void exit();
    void about();
    void superUserMode();

protected:
    virtual void createMenus();
    virtual void createActions();
    // Called between the menus and the status bar; empty here.
    virtual void createToolBars();
    virtual void writeSettings();
    // Restores the stored position; the window itself never calls it.
    virtual void readSettings();
    // Never called here; empty.
    virtual void createDockWindows();
    virtual void createStatusBar();
    // Ends the start-up: the last splash message, a pause, the splash closes.
    virtual void finishSplash();

    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

    QMenu *fileMenu;
    QMenu *viewMenu;
    QMenu *settingsMenu;
    QMenu *helpMenu;
    QLabel *usbStatusLabel;

    QAction *exitAct;
    QAction *aboutAct;
    QAction *superUserAct;
    QAction *resetAct;
    QAction *regMapAct;
    QAction *traceWindowAct;
    QAction *autoUpdateAct;
    QAction *readoutAct;
    QAction *traceAct;
    QAction *firmwareAct;
    QAction *chipDetectionAct;

    QProcess *helpProcess;
    QSplashScreen *splash;
    int splashAlignment;
    QString productVersionText;
    bool internalRelease;
    VTXAboutDialog *aboutDialog;
    bool superUser;

private:
    QString productVersion();
    // True when an internal release ran before on this account; marks it as run otherwise.
    bool internalReleaseStarted();
    // Lets events run until the window system shows the widget's window, for at most 5 s;
    // false when it did not.
    bool waitUntilExposed(QWidget *widget);
    // The small-screen rule: the window, just maximised, is held at the maximised size.
    void fixMaximisedSize(const QScreen &screen);
    // Fits the window held by the small-screen rule to the screen's available area again, frame
    // included, when the window manager has restored and reframed it.
    void keepOnSmallScreen();

    // Looks at the window after the small-screen rule fixed it; null when done or not held.
    QTimer *smallScreenWatch = nullptr;
    int smallScreenLooks = 0;
    int smallScreenRefits = 0;
    bool refitting = false;
};
