#include "screenfit.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest>

// Windows kept inside the screen's available area, frame included; the screen is the one the
// offscreen tests run on, whose windows carry a small frame.
class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
};

void TestScreenFit::fit_data()
{
    // The window's size, minimum size and wanted position, and whether its size is fixed. A
    // size of -1 stands for the whole available width or height.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("changes");
    QTest::newRow("fits") << QSize(900, 510) << QSize(900, 510) << QPoint(100, 80) << false << false;
    QTest::newRow("fixed, fits") << QSize(1016, 700) << QSize(1016, 700) << QPoint(40, 40) << true << false;
    QTest::newRow("too wide, minimum too") << QSize(-1, 510) << QSize(-1, 510) << QPoint(0, 0) << false << true;
    QTest::newRow("too high") << QSize(400, -1) << QSize(200, 200) << QPoint(0, 0) << false << true;
    QTest::newRow("fixed, too high") << QSize(1016, -1) << QSize(1016, -1) << QPoint(0, 0) << true << true;
    QTest::newRow("fits, placed off the edge") << QSize(600, 400) << QSize(200, 200) << QPoint(900, 800) << false
                                               << true;
}

void TestScreenFit::fit()
{
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(QPoint, position);
    QFETCH(bool, fixed);
    QFETCH(bool, changes);
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect available = screen->availableGeometry();
    const auto whole = [&](QSize s) {
        return QSize(s.width() < 0 ? available.width() : s.width(), s.height() < 0 ? available.height() : s.height());
    };
    size = whole(size);
    minimum = whole(minimum);

    QWidget window;
    if (fixed)
        window.setFixedSize(size);
    else
        window.setMinimumSize(minimum);
    window.resize(size);
    window.move(position);
    keepInsideScreen(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QSize room = available.marginsRemoved(window.windowHandle()->frameMargins()).size();
    QVERIFY(!room.isEmpty());
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("framed %1,%2 %3x%4").arg(window.frameGeometry().x()).arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())));
    QCOMPARE(window.size(), size.boundedTo(room));
    QCOMPARE(window.minimumSize(), minimum.boundedTo(room));
    if (fixed)
        QCOMPARE(window.maximumSize(), window.size());
    if (!changes)
        QCOMPARE(window.frameGeometry().topLeft(), position);

    // Shown again, it keeps what it was given.
    const QRect geometry = window.geometry();
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), geometry);

    // Placed, the window is the user's: moved partly off the screen, it stays there.
    const QPoint off(available.right() - 100, available.top() + 10);
    window.move(off);
    QCOMPARE(window.frameGeometry().topLeft(), off);
    QCOMPARE(window.geometry().size(), geometry.size());
}

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
