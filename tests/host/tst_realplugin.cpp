// The host with the real QM583 plugin on a simulated QM583 receiver board: activation, the
// register map reading the board through the plugin's communication object without a row in the
// main program's trace buffer, a firmware upgrade and the unload.

#include "hosttestsupport.h"

#include "registermap.h"
#include "simkit/simbootloader.h"
#include "vtxaboutdialog.h"
#include "vtxplugininterface.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

using namespace platform;

class TestRealPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(env.setUp());
        QDir().mkpath(QStringLiteral("plugins"));
        QVERIFY(QFile::copy(QStringLiteral(QM58X_QM583_DESCRIPTION), QStringLiteral("plugins/QM583_plugin_register_map.xml")));
    }
    void cleanupTestCase() { env.tearDown(); }

    void activateReadUpgradeUnload()
    {
        env.reset();
        env.writeDeviceList({{0xC446, QStringLiteral("QM583_plugin")}});
        std::shared_ptr<SimBootloader> bootloader;
        setSimBootloaderFactory([&bootloader](std::shared_ptr<SimBoard> application) -> std::shared_ptr<SimBootloaderBoard> {
            bootloader = std::make_shared<SimBootloader>(application);
            return bootloader;
        });
        const QString image = env.work.filePath(QStringLiteral("QM583.bin"));
        {
            QFile file(image);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(100, '\x5a'));
        }
        QString result;
        ModalCloser closer([&](QWidget *w) {
            if (QFileDialog *dialog = qobject_cast<QFileDialog *>(w)) {
                if (QWidget *focus = dialog->focusWidget())
                    focus->clearFocus();
                dialog->selectFile(image);
                static_cast<QDialog *>(dialog)->accept();
                return;
            }
            if (QMessageBox *box = qobject_cast<QMessageBox *>(w))
                result = box->text();
            w->close();
        });
        QVERIFY(traceBufferModel);
        QSignalSpy hostRows(traceBufferModel, &QAbstractItemModel::rowsInserted);

        const int board = env.kit.attach("qm583-receiver");
        auto window = std::make_unique<TestWindow>();
        QVERIFY(window->activePlugin);
        QCOMPARE(window->windowTitle(), QStringLiteral("QM583 Evaluation Suite"));
        QCOMPARE(window->aboutDialog->ui.pluginVersionLabel->text(), QStringLiteral("Plugin Version 3.0.2"));
        QCOMPARE(window->chipStatusLabel->text(), QStringLiteral("QM583"));
        QVERIFY(window->registerMapWindow);
        QVERIFY(window->helpMenu->actions().contains(window->firmwareAct));
        QVERIFY(window->activePlugin->pluginTrace() != &globalTrace);

        env.kit.clearLog();
        window->readoutAct->trigger();
        int reads = 0;
        for (const SimLogEntry &e : env.kit.log())
            reads += e.board == board && e.pipe == SimLogEntry::InterruptOut && e.data.size() > 1 && e.data[1] == 0x02;
        QVERIFY(reads > 0);
        QCOMPARE(traceBufferModel->rowCount(), 0);
        QCOMPARE(hostRows.count(), 0);

        window->firmwareAct->trigger();
        QCOMPARE(result, QStringLiteral("Successfully downloaded firmware!\n"
                                        "Please disconnect and reconnect your DemoBoard to re-establish communication!"));
        QVERIFY(bootloader && bootloader->started());
        QVERIFY(!window->activePlugin);
        QVERIFY(!window->centralWidget()->findChild<QTabWidget *>());

        // Replugged: a fresh root object builds its tabs once more.
        pump();
        env.kit.remove(env.boardWith(0xC446));
        pump();
        QCOMPARE(window->centralMessageLabel->text(), QStringLiteral("No supported device detected!"));
        env.kit.attach("qm583-receiver");
        pump();
        QVERIFY(window->activePlugin);
        QCOMPARE(window->centralWidget()->findChildren<QTabWidget *>().size(), 1);
        window.reset();
        QCOMPARE(traceBufferModel->rowCount(), 0);
    }

private:
    HostTestEnvironment env;
};

QTEST_MAIN(TestRealPlugin)
#include "tst_realplugin.moc"
