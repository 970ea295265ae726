#include "clock.h"
#include "vtxmainwindow.h"

#include <QScreen>
#include <QWindow>
#include <QtTest>

// Run once per screen height (QM58X_TEST_SCREEN_HEIGHT names the one the offscreen screen has).
class TestVTXMainWindowSize : public QObject
{
    Q_OBJECT

private slots:
    void sizeRule();
};

void TestVTXMainWindowSize::sizeRule()
{
    const int height = qEnvironmentVariableIntValue("QM58X_TEST_SCREEN_HEIGHT");
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(screen->geometry().height(), height);

    platform::ManualClock clock;
    platform::ScopedClock scoped(&clock);
    VTXMainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    if (height > 700) {
        // The fixed size, as much of it as the screen holds with the frame around it.
        QVERIFY(!w.isMaximized());
        const QSize room = screen->availableGeometry().marginsRemoved(w.windowHandle()->frameMargins()).size();
        QCOMPARE(w.size(), VTXMainWindow::mainWindowSize.boundedTo(room));
        QVERIFY(screen->availableGeometry().contains(w.frameGeometry()));
    } else {
        // Maximised, and held at the size that fills the screen's available area.
        QVERIFY(w.isMaximized());
        QTRY_COMPARE(w.frameGeometry().size(), screen->availableGeometry().size());
        QVERIFY(w.size() != VTXMainWindow::mainWindowSize);
    }
    QCOMPARE(w.minimumSize(), w.size());
    QCOMPARE(w.maximumSize(), w.size());
}

QTEST_MAIN(TestVTXMainWindowSize)
#include "tst_vtxmainwindowsize.moc"
