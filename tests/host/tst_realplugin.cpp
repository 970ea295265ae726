// The host with the real chip plugins on the simulated kit. The QM583 plugin on its receiver
// board: activation, the register map reading the board through the plugin's communication object
// without a row in the main program's trace buffer, a firmware upgrade and the unload. The QM581
// and QM582 plugins on each board of their kits: identification, the tabs filled from the board,
// the map read and the removal.

#include "hosttestsupport.h"

#include "registermap.h"
#include "registertable.h"
#include "simkit/simbootloader.h"
#include "vtxaboutdialog.h"
#include "vtxcommunication.h"
#include "vtxplugininterface.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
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
        QVERIFY(QFile::copy(QStringLiteral(QM58X_QM581_DESCRIPTION), QStringLiteral("plugins/QM581_plugin_register_map.xml")));
        QVERIFY(QFile::copy(QStringLiteral(QM58X_QM582_DESCRIPTION), QStringLiteral("plugins/QM582_plugin_register_map.xml")));
    }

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
            if (chooseFile(w, image))
                return;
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
        QVERIFY(registerReads(env.kit, board) > 0);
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

    void sixteenBitKit_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("productId");
        QTest::newRow("QM581") << "QM581" << 0xC441;
        QTest::newRow("QM582") << "QM582" << 0xC42A;
    }

    // A kit whose plugin has the 16-bit tabs.
    void sixteenBitKit()
    {
        QFETCH(QString, chip);
        QFETCH(int, productId);
        const std::string board = chip.toLower().toStdString();
        env.reset();
        env.writeDeviceList({{0xC446, QStringLiteral("QM583_plugin")}, {quint16(productId), chip + "_plugin"}});
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
        auto window = std::make_unique<TestWindow>();
        QVERIFY(!window->activePlugin);

        // The receiver board: identified, its tab filled from the chip's registers, the map read.
        const int receiver = env.kit.attach(board + "-receiver");
        auto receiverBoard = std::dynamic_pointer_cast<SimReceiverBoard>(env.kit.board(receiver));
        QVERIFY(receiverBoard);
        receiverBoard->setReg(4, 0x08); // gain "-12 dB"
        receiverBoard->setReg(7, 0x1f); // "512 symbols/s"
        receiverBoard->setReg(5, 0x69);
        receiverBoard->setReg(6, 0xa5);
        pump();
        QVERIFY(window->activePlugin);
        QCOMPARE(window->activePluginFile, chip + "_plugin.so");
        QCOMPARE(window->windowTitle(), chip + " Evaluation Suite");
        QCOMPARE(window->chipStatusLabel->text(), chip);
        QCOMPARE(window->aboutDialog->ui.pluginVersionLabel->text(), QStringLiteral("Plugin Version 3.0.2"));
        QCOMPARE(window->activePlugin->communication()->boardKind, 1);
        auto *tabs = window->centralWidget()->findChild<QTabWidget *>();
        QVERIFY(tabs);
        QWidget *receiverTab = tabs->widget(0);
        QCOMPARE(tabs->currentWidget(), receiverTab);
        QCOMPARE(receiverTab->findChild<QLabel *>("version_lb")->text(), QStringLiteral("Firmware Version: R1.00"));
        QCOMPARE(tabs->widget(1)->findChild<QLabel *>("version_lb")->text(), QStringLiteral("Firmware Version: R1.00"));
        const auto shown = [receiverTab](const char *name) { return receiverTab->findChild<QComboBox *>(name)->currentText(); };
        QCOMPARE(shown("gainReduction_cb"), QStringLiteral("-12 dB"));
        QCOMPARE(shown("dataRate_cb"), QStringLiteral("512 symbols/s"));
        QCOMPARE(shown("wakeupPattern1h_cb") + shown("wakeupPattern1l_cb") + shown("wakeupPattern2h_cb")
                     + shown("wakeupPattern2l_cb"),
                 QStringLiteral("A569"));

        QVERIFY(window->registerMapWindow);
        QCOMPARE(window->registerMapWindow->registerAddresses(), (QList<unsigned char>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        receiverBoard->setReg(3, 0x47);
        receiverBoard->setReg(0, 0x2b); // on / off mode, power down; QM582: channels 1 and 2
        env.kit.clearLog();
        window->readoutAct->trigger();
        QVERIFY(registerReads(env.kit, receiver) >= 9);
        pump(); // the map posts each change to itself
        auto *table = window->registerMapWindow->findChild<RegisterTable *>();
        QVERIFY(table);
        QCOMPARE(table->rowValue(3), 0x47);
        // The bound controls followed the read-out.
        QCOMPARE(shown("envelopDetectorTimeConstant_cb"), QStringLiteral("512 symbols/s"));
        QVERIFY(receiverTab->findChild<QAbstractButton *>("positiveHysteresisOnly_rb")->isChecked());
        const auto on = [receiverTab](const char *name) { return receiverTab->findChild<QAbstractButton *>(name)->isChecked(); };
        QCOMPARE(shown("lowPowerMode_cb"), QStringLiteral("on / off mode"));
        QVERIFY(receiverTab->findChild<QWidget *>("lowPowerModeOffTime_cb")->isEnabled());
        QVERIFY(on("pwrDown_cb"));
        if (chip == QLatin1String("QM582"))
            QVERIFY(on("enableChannel1_cb") && on("enableChannel2_cb") && !on("enableChannel3_cb"));
        QCOMPARE(traceBufferModel->rowCount(), 0);

        env.kit.remove(receiver);
        pump();
        QVERIFY(!window->activePlugin);
        QVERIFY(!window->centralWidget()->findChild<QTabWidget *>());
        QCOMPARE(window->centralMessageLabel->text(), QStringLiteral("No supported device detected!"));

        // The transmitter board: the 16-bit tab identifies it and shows its settings.
        const int transmitter = env.kit.attach(board + "-transmitter");
        auto sender = std::dynamic_pointer_cast<SimTransmitterBoard>(env.kit.board(transmitter));
        QVERIFY(sender);
        SimTransmitterSettings settings = sender->settings();
        settings.preambleSymbols = 6;
        settings.patternLength = 0x20; // not the 16-bit tab's business
        settings.pattern = {0xA, 0x9, 0x6, 0x5, 0x0, 0x0, 0x0, 0x0};
        sender->setSettings(settings);
        env.kit.clearLog();
        pump();
        QVERIFY(window->activePlugin);
        QCOMPARE(window->activePlugin->communication()->boardKind, 2);
        tabs = window->centralWidget()->findChild<QTabWidget *>();
        QVERIFY(tabs);
        QWidget *transmitterTab = tabs->widget(1);
        QCOMPARE(tabs->currentWidget(), transmitterTab);
        QCOMPARE(transmitterTab->findChild<QLabel *>("version_lb")->text(), QStringLiteral("Firmware Version: T1.00"));
        QCOMPARE(transmitterTab->findChild<QSpinBox *>("NrOfPreambleSymbols_sb")->value(), 6);
        QCOMPARE(transmitterTab->findChild<QComboBox *>("wakeupPattern1h_cb")->currentText(), QStringLiteral("A"));
        QCOMPARE(transmitterTab->findChild<QComboBox *>("wakeupPattern2l_cb")->currentText(), QStringLiteral("5"));
        QCOMPARE(transmitterTab->findChild<QLabel *>("setPatternByte1_lb")->text(), QStringLiteral("A"));
        for (const SimLogEntry &e : env.kit.log())
            QVERIFY(!(e.pipe == SimLogEntry::InterruptOut && e.data.size() > 1 && e.data[1] == 0x08)); // no length

        env.kit.remove(transmitter);
        pump();
        QVERIFY(!window->activePlugin);
        window.reset();
        QCOMPARE(traceBufferModel->rowCount(), 0);
    }

private:
    HostTestEnvironment env;
};

QTEST_MAIN(TestRealPlugin)
#include "tst_realplugin.moc"
