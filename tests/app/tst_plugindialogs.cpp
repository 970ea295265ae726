/*
 * Tests ChoosePluginDialog, which offers candidate plugin file names in a combo box and hands the
 * picked one back through the caller's string, and PluginDialog, which lists the plugins found in
 * a folder as a tree. Each test checks the dialog's parent, title and child widgets. Because exec
 * blocks until the dialog closes, the user's action is queued on a zero-delay timer that fires
 * inside exec's event loop.
 */
#include "chooseplugindialog.h"
#include "plugindialog.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A tree's items as indented texts: top-level items bold, their children below them.
QStringList treeTexts(const QTreeWidget *tree)
{
    // A "*" prefix marks a bold top-level item, and two spaces mark a child.
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree->topLevelItem(i);
        out << (item->font(0).bold() ? QStringLiteral("*") : QString()) + item->text(0);
        for (int j = 0; j < item->childCount(); ++j)
            out << QStringLiteral("  ") + item->child(j)->text(0);
    }
    return out;
}

} // namespace

class TestPluginDialogs : public QObject
{
    Q_OBJECT

private slots:
    void choosePlugin_data();
    void choosePlugin();
    void pluginInformation();
    void pluginInformationEmptyFolder();
};

void TestPluginDialogs::choosePlugin_data()
{
    QTest::addColumn<int>("pick"); // index set in the combo box first, -1 for none
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("choice");

    // OK without a pick gives the first candidate, Escape leaves the string empty, and closing the
    // window still hands back the current pick.
    QTest::newRow("OK untouched") << -1 << "ok" << "QM583_plugin.so";
    QTest::newRow("pick and OK") << 2 << "ok" << "QM582_plugin.so";
    QTest::newRow("pick and Enter") << 1 << "enter" << "QM581_plugin.so";
    QTest::newRow("pick and Escape") << 1 << "escape" << "";
    QTest::newRow("pick and close") << 2 << "close" << "QM582_plugin.so";
}

void TestPluginDialogs::choosePlugin()
{
    QFETCH(int, pick);
    QFETCH(QString, how);
    QFETCH(QString, choice);

    QWidget host;
    QString chosen;
    const QStringList candidates{"QM583_plugin.so", "QM581_plugin.so", "QM582_plugin.so"};
    ChoosePluginDialog dialog(candidates, chosen, &host);
    QCOMPARE(dialog.parentWidget(), &host);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Plugin"));
    QLabel *label = dialog.findChild<QLabel *>();
    QComboBox *combo = dialog.findChild<QComboBox *>();
    QPushButton *ok = dialog.findChild<QPushButton *>();
    QVERIFY(label && combo && ok);
    QCOMPARE(label->text(), QStringLiteral("Which VTX chip would you like to use?"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, candidates);
    QCOMPARE(combo->currentIndex(), 0);

    // Without this queued action exec would never return; the references stay valid because the
    // dialog and the fetched values outlive exec.
    QTimer::singleShot(0, &dialog, [&]() {
        if (pick >= 0)
            combo->setCurrentIndex(pick);
        if (how == QLatin1String("ok"))
            ok->click();
        else if (how == QLatin1String("enter"))
            QTest::keyClick(&dialog, Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    dialog.exec();
    QVERIFY(!dialog.isVisible());
    // The test expects the dialog to have written its result into chosen by the time exec returns.
    QCOMPARE(chosen, choice);
}

void TestPluginDialogs::pluginInformation()
{
    const QString folder = QStringLiteral(QM58X_TEST_FIXTURE_PLUGINS);
    QWidget host;
    PluginDialog dialog(folder, &host);
    QCOMPARE(dialog.parentWidget(), &host);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Plugin Information"));
    QLabel *label = dialog.findChild<QLabel *>();
    QTreeWidget *tree = dialog.findChild<QTreeWidget *>();
    QPushButton *ok = dialog.findChild<QPushButton *>();
    QVERIFY(label && tree && ok);
    QCOMPARE(label->text(), QStringLiteral("The following plugins were found\n(looked in %1):")
                                .arg(QDir::toNativeSeparators(folder)));
    QVERIFY(tree->header()->isHidden());
    QCOMPARE(tree->columnCount(), 1);
    QCOMPARE(tree->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(!tree->alternatingRowColors());

    // The folder also holds a plugin of an older interface identifier and a text file.
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Other_plugin.so")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
    // The tree holds only the two fixture plugins, not Other_plugin.so or notes.txt; each plugin
    // is a bold item with four children, and FixtureB's second child is blank.
    QCOMPARE(treeTexts(tree), (QStringList{"*FixtureA_plugin.so", "  FixtureA_plugin.so", "  Receiver",
                                           "  Transmitter..", "  Version 1.0", "*FixtureB_plugin.so",
                                           "  FixtureB_plugin.so", "  ", "  Version 2.0"}));
    // The icon of the second child of the first plugin must be the same QIcon as the icon of the
    // first child of the second plugin, so the cache keys are compared.
    const QTreeWidgetItem *info = tree->topLevelItem(0)->child(1);
    QVERIFY(!info->icon(0).isNull());
    QCOMPARE(info->icon(0).cacheKey(), tree->topLevelItem(1)->child(0)->icon(0).cacheKey());

    QVERIFY(ok->isDefault());
    // The click is queued to run once exec has started; it has to close the dialog for exec to
    // return.
    QTimer::singleShot(0, ok, &QPushButton::click);
    dialog.exec();
    QVERIFY(!dialog.isVisible());
}

void TestPluginDialogs::pluginInformationEmptyFolder()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // Built without a parent; an empty folder gives no tree items, but the label still names the
    // folder.
    PluginDialog dialog(empty.path());
    QTreeWidget *tree = dialog.findChild<QTreeWidget *>();
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(dialog.findChild<QLabel *>()->text().contains(QDir::toNativeSeparators(empty.path())));
}

QTEST_MAIN(TestPluginDialogs)
#include "tst_plugindialogs.moc"
