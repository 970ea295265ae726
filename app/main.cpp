#include "appicon.h"
#include "mainwindowqm58x.h"
#include "vtxappearance.h"
#include "vtxtrace.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

namespace {

// With QM58X_SCREENSHOT naming a file (./run without a display), the program saves a picture of
// its main window there once the start-up is over and the window is shown, then quits.
void scheduleScreenshot(QWidget *window)
{
    const QString file = qEnvironmentVariable("QM58X_SCREENSHOT");
    if (file.isEmpty())
        return;
    QTimer::singleShot(1000, window, [window, file]() {
        const bool saved = window->grab().save(file, "PNG");
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    applyApplicationAppearance();
    setApplicationIcon();
    initTrace();

    MainWindowQM58x *window = new MainWindowQM58x;

    app.processEvents();
    window->show();
    QObject::connect(&app, SIGNAL(lastWindowClosed()), &app, SLOT(quit()));
    scheduleScreenshot(window);

    const int result = app.exec();
    delete window;
    return result;
}
