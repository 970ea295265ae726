/*
 * Checks the about dialog's fixed form (size, layout order, fonts, texts, details button), that
 * its Close button ends a running exec() as accepted, and what each click on the details button
 * does. That click is tested inside a ModalCloser, which closes the box the click opens in its
 * nested event loop and records its title, text, text format and parent. The test passes only if
 * the clipboard holds the tag-free build text and exactly one rich-text box, parented to the
 * dialog, was seen.
 */
#include "modalcloser.h"

#include "vtxaboutdialog.h"
#include "vtxbuildinfo.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

class TestVTXAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void closeButtonAccepts();
    void buildInfoCopiedEachTime();
};

void TestVTXAboutDialog::form()
{
    VTXAboutDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("VTXAboutDialog"));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), QSize(420, 430));
    QCOMPARE(dialog.maximumSize(), QSize(420, 430));

    // The items of the vertical layout, in order (spacers by their fixed or expanding height).
    QStringList items;
    QVBoxLayout *layout = dialog.ui.verticalLayout;
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // Spacers are tested first; an item that is neither a spacer nor a widget is taken to be a
        // nested layout and named by its object name.
        if (item->spacerItem())
            items << QStringLiteral("spacer %1").arg(item->spacerItem()->sizeHint().height());
        else if (item->widget())
            items << item->widget()->objectName();
        else
            items << item->layout()->objectName();
    }
    QCOMPARE(items, (QStringList{"spacer 20", "applicationNameLabel", "horizontalLayout_2", "pluginVersionLabel",
                                 "label_4", "spacer 30", "vtxLogoLabel", "spacer 5", "label_5", "spacer 40",
                                 "label_6", "lbQwt", "horizontalLayout"}));

    QCOMPARE(dialog.ui.applicationNameLabel->font().family(), QStringLiteral("Arial"));
    QCOMPARE(dialog.ui.applicationNameLabel->font().pointSize(), 13);
    QVERIFY(dialog.ui.applicationNameLabel->font().bold());
    QVERIFY(dialog.ui.pluginVersionLabel->text().isEmpty());
    QCOMPARE(dialog.ui.label_6->text(),
             QStringLiteral("This program is provided AS IS with NO WARANTY OF ANY KIND, INCLUDING THE WARRANTY OF "
                            "DESIGN, MERCHANTABILITY AND FITNESS FOR A PRACTICULAR PURPOSE."));
    QVERIFY(dialog.ui.label_6->wordWrap());
    QVERIFY(!dialog.ui.vtxLogoLabel->pixmap().isNull());

    QToolButton *details = dialog.ui.btShowDetailInfo;
    QCOMPARE(details->text(), QStringLiteral("..."));
    QCOMPARE(details->toolTip(), QStringLiteral("Detailed Version Information"));
    QCOMPARE(details->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(!details->icon().isNull());
    QCOMPARE(dialog.ui.closeButton->text(), QStringLiteral("Close"));
}

void TestVTXAboutDialog::closeButtonAccepts()
{
    VTXAboutDialog dialog;
    // A zero-delay shot runs only once exec() has started its event loop; a click made before
    // exec() would be lost.
    QTimer::singleShot(0, &dialog, [&dialog]() { dialog.ui.closeButton->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

void TestVTXAboutDialog::buildInfoCopiedEachTime()
{
    // The tag-free text runs the pieces together where the rich text only broke lines.
    const QString plain = QStringLiteral("Parent/Main repository:Hash: " QM58X_BUILD_PARENT_HASH "Tag: " QM58X_BUILD_PARENT_TAGS
                                         "Common repository: Hash: " QM58X_BUILD_COMMON_HASH "Tag: " QM58X_BUILD_COMMON_TAGS
                                         "Project repository: Hash: " QM58X_BUILD_PROJECT_HASH
                                         "Tag: " QM58X_BUILD_PROJECT_TAGS
                                         "This information has been copied to your clipboard");
    // The box shows the rich form, which breaks lines with <br>; the clipboard gets the same
    // pieces without tags.
    QVERIFY(VTXAboutDialog::buildInfoText().contains(QStringLiteral("<br>Hash: " QM58X_BUILD_PARENT_HASH "<br>Tag: ")));

    VTXAboutDialog dialog;
    dialog.show();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Two rounds show the text is copied on every click, not only the first, and the clipboard is
    // overwritten first so a stale copy cannot pass.
    for (int round = 0; round < 2; ++round) {
        clipboard->setText(QStringLiteral("something else"));
        // A new closer each round, so seen counts only this click's box; it stops polling when it
        // goes out of scope.
        ModalCloser closer;
        dialog.ui.btShowDetailInfo->click();
        QCOMPARE(clipboard->text(), plain);
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen.at(0).title, QStringLiteral("Build Info"));
        QCOMPARE(closer.seen.at(0).text, VTXAboutDialog::buildInfoText());
        QCOMPARE(closer.seen.at(0).textFormat, Qt::RichText);
        QCOMPARE(closer.seen.at(0).parent.data(), &dialog);
    }
}

QTEST_MAIN(TestVTXAboutDialog)
#include "tst_vtxaboutdialog.moc"
