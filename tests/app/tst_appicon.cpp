#include "appicon.h"

#include "qm58x_config.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QWidget>
#include <QtTest>

// The window icon is the installed theme icon: the install rules copy app/images/qm58x_<size>.png
// into the icon theme, the program takes the same files from its resources.
class TestAppIcon : public QObject
{
    Q_OBJECT

private slots:
    void everyDrawnSize();
    void windowsAndDesktopEntry();
};

void TestAppIcon::everyDrawnSize()
{
    const QDir images(QStringLiteral(QM58X_TEST_IMAGES));
    const QRegularExpression name(QStringLiteral("^qm58x_(\\d+)\\.png$"));
    QList<int> drawn;
    for (const QString &file : images.entryList({QStringLiteral("qm58x_*.png")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file);
        QVERIFY2(m.hasMatch(), qPrintable(file));
        const int size = m.captured(1).toInt();
        const QImage picture(images.filePath(file));
        QCOMPARE(picture.size(), QSize(size, size));
        drawn << size;
    }
    std::sort(drawn.begin(), drawn.end());
    // The theme's usual sizes and a large one for software centres.
    QCOMPARE(drawn, (QList<int>{16, 24, 32, 48, 64, 128, 256}));

    const QIcon icon = applicationIcon();
    QList<int> held;
    for (const QSize &s : icon.availableSizes()) {
        QCOMPARE(s.width(), s.height());
        held << s.width();
    }
    std::sort(held.begin(), held.end());
    QCOMPARE(held, drawn);
    for (int size : drawn) {
        // Compared premultiplied, as a pixmap holds them: the way back rounds by the CPU's SIMD path.
        const QImage shown = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage file = QImage(images.filePath(QStringLiteral("qm58x_%1.png").arg(size)))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(shown == file, qPrintable(QStringLiteral("size %1").arg(size)));
    }
}

void TestAppIcon::windowsAndDesktopEntry()
{
    setApplicationIcon();
    QWidget window;
    QCOMPARE(window.windowIcon().availableSizes(), applicationIcon().availableSizes());
    QCOMPARE(window.windowIcon().pixmap(48, 48).toImage(), applicationIcon().pixmap(48, 48).toImage());
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(QM58X_APP_ID));
}

QTEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
