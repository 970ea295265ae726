// What only a desktop shows: run by on-desktop on the xcb platform, under a window manager
// (openbox) and without a compositor, so window opacity has no effect.

#include "hosttestsupport.h"

#include "vtxmainwindow.h"

#include <QApplication>
#include <QBitmap>
#include <QScreen>
#include <QSplashScreen>
#include <QWindow>
#include <QtTest>

#include <chrono>
#include <functional>
#include <thread>

using namespace platform;

namespace {

// Real time for the short waits on the window system; the fade's steps call onFadeStep instead
// of sleeping, and the start-up's long pauses are skipped.
class FadeClock : public Clock
{
public:
    std::function<void()> onFadeStep;

    int64_t nowUs() override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepUs(int64_t us) override
    {
        if (us == 75000) {
            if (onFadeStep)
                onFadeStep();
        } else if (us <= 50000) {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
        }
    }
};

QSplashScreen *findSplash()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QSplashScreen *splash = qobject_cast<QSplashScreen *>(w))
            return splash;
    return nullptr;
}

// The share of the splash's own pixels (inside its mask) that the screen shows where it stands.
double shownOnScreen(QSplashScreen *splash)
{
    const QRect at(splash->mapToGlobal(QPoint(0, 0)), splash->size());
    const QImage screen =
        splash->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage own = splash->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion mask = splash->mask().isEmpty() ? QRegion(splash->rect()) : splash->mask();
    int inside = 0;
    int same = 0;
    for (int y = 0; y < own.height() && y < screen.height(); ++y) {
        for (int x = 0; x < own.width() && x < screen.width(); ++x) {
            const QRgb pixel = own.pixel(x, y);
            if (!mask.contains(QPoint(x, y)) || qAlpha(pixel) < 255)
                continue;
            ++inside;
            const QRgb shown = screen.pixel(x, y);
            same += qAbs(qRed(pixel) - qRed(shown)) <= 8 && qAbs(qGreen(pixel) - qGreen(shown)) <= 8
                && qAbs(qBlue(pixel) - qBlue(shown)) <= 8;
        }
    }
    return inside ? double(same) / inside : 0.0;
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(env.setUp());
    }
    void cleanupTestCase() { env.tearDown(); }

    // Without a compositor the fade cannot be seen, but the splash is on the screen from the
    // first step on: painted and shown before the first pause.
    void splashFromFirstStep()
    {
        FadeClock fade;
        int steps = 0;
        double shownAtFirstStep = -1;
        fade.onFadeStep = [&]() {
            if (steps++ == 0) {
                if (QSplashScreen *splash = findSplash())
                    shownAtFirstStep = shownOnScreen(splash);
            }
        };
        setClock(&fade);
        {
            VTXMainWindow window;
        }
        setClock(&env.clock);
        QCOMPARE(steps, 20);
        QVERIFY2(shownAtFirstStep >= 0.95, qPrintable(QStringLiteral("shown: %1").arg(shownAtFirstStep)));
    }

private:
    HostTestEnvironment env;
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
