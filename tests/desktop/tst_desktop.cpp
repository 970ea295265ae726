// What only a desktop shows: run by on-desktop on the xcb platform, under a window manager
// (openbox) and without a compositor, so window opacity has no effect.

#include "hosttestsupport.h"

#include "vtxmainwindow.h"

#include <QApplication>
#include <QBitmap>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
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
        {
            ScopedClock fading{&fade};
            VTXMainWindow window;
        }
        QCOMPARE(steps, 20);
        QVERIFY2(shownAtFirstStep >= 0.95, qPrintable(QStringLiteral("shown: %1").arg(shownAtFirstStep)));
    }

    // The upgrade's progress dialog cannot be closed, and the window manager offers no button to
    // close it: it has no title bar.
    void upgradeDialogWithoutCloseButton()
    {
        env.reset();
        env.writeDeviceList({{0xC446, QStringLiteral("FixtureA_plugin")}});
        QFile::remove(QStringLiteral("fixture_register_map.xml"));
        QVERIFY(QFile::copy(QStringLiteral(QM58X_QM583_DESCRIPTION), QStringLiteral("fixture_register_map.xml")));
        const QString image = env.work.filePath(QStringLiteral("firmware.bin"));
        {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(120, '\x5a'));
        }
        std::shared_ptr<GatedBootloader> bootloader;
        setSimBootloaderFactory([&bootloader](std::shared_ptr<SimBoard> application) -> std::shared_ptr<SimBootloaderBoard> {
            bootloader = std::make_shared<GatedBootloader>(application);
            return bootloader;
        });
        TestWindow window;
        env.kit.attach("qm583-receiver");
        pump();
        QVERIFY(window.activePlugin);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QPointer<QProgressDialog> progressSeen;
        bool exposed = false;
        QMargins frame(-1, -1, -1, -1);
        QString result;
        ModalCloser closer([&](QWidget *w) {
            if (chooseFile(w, image))
                return;
            if (QProgressDialog *progress = qobject_cast<QProgressDialog *>(w)) {
                if (progressSeen)
                    return;
                progressSeen = progress;
                exposed = QTest::qWaitForWindowExposed(progress, 30000);
                frame = progress->windowHandle()->frameMargins();
                if (bootloader)
                    bootloader->open();
            } else if (QMessageBox *box = qobject_cast<QMessageBox *>(w)) {
                result = box->text();
                box->close();
            } else {
                w->close();
            }
        });
        window.firmwareAct->trigger();
        if (bootloader)
            bootloader->open();

        QVERIFY(progressSeen.isNull() || !progressSeen->isVisible());
        QVERIFY(exposed);
        QCOMPARE(frame, QMargins());
        QVERIFY(result.startsWith(QStringLiteral("Successfully downloaded firmware!\n")));
        setSimBootloaderFactory({});
    }

private:
    HostTestEnvironment env;
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
