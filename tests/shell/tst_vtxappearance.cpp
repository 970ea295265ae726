#include "vtxappearance.h"

#include <QApplication>
#include <QFontInfo>
#include <QRegularExpression>
#include <QStyle>
#include <QtTest>

// The application look: the packaged face at its pixel size when it is installed; a stand-in at
// the same size and exactly one warning line when it is not.
class TestVTXAppearance : public QObject
{
    Q_OBJECT

private slots:
    void installedFace()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QVERIFY(applyApplicationAppearance());
        QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral(QM58X_FONT_FAMILY));
        QCOMPARE(QApplication::font().pixelSize(), QM58X_FONT_PIXEL_SIZE);
    }

    void missingFace()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The font \"No Such Face\" is not installed "
                                                               "\\(Debian package " QM58X_FONT_PACKAGE "\\); .+ stands in")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QVERIFY(!applyApplicationAppearance(QStringLiteral("No Such Face"), 13));
        QCOMPARE(QApplication::font().pixelSize(), 13);
        QVERIFY(QFontInfo(QApplication::font()).family() != QStringLiteral("No Such Face"));
    }
};

QTEST_MAIN(TestVTXAppearance)
#include "tst_vtxappearance.moc"
