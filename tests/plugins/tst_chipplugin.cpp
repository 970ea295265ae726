#include "chipplugin.h"
#include "clock.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "vtxmainwindow.h"
#include "vtxplugininterface.h"
#include "vtxtrace.h"

#include <QLabel>
#include <QLayout>
#include <QPluginLoader>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QtTest>

using namespace platform;

// The real QM583 plugin library, loaded as the host loads it.
class TestChipPlugin : public QObject
{
    Q_OBJECT

    ManualClock manual;
    SimKit kit;
    int receiver = 0;
    QPluginLoader loader{QStringLiteral(QM58X_PLUGINS_DIR "/QM583_plugin.so")};
    VTXMainWindow *host = nullptr;

    VTXPluginInterface *load()
    {
        QObject *root = loader.instance();
        if (!root)
            qWarning() << loader.errorString();
        return qobject_cast<VTXPluginInterface *>(root);
    }

    // The host's steps up to the identification.
    VTXPluginInterface *activate()
    {
        VTXPluginInterface *p = load();
        if (!p)
            return nullptr;
        p->setupCommunication(simBoardVendorId(), simKitProductId(SimChip::QM583));
        p->createWidgets(host);
        p->setTrace(&globalTrace);
        p->setRegisterMap(nullptr);
        return p;
    }

private slots:
    void initTestCase()
    {
        setClock(&manual);
        HidBackend::setInstance(&kit);
        initTrace();
        globalTrace.traceBufferSize = 1000;
        host = new VTXMainWindow;
    }
    void cleanupTestCase()
    {
        delete host;
        HidBackend::setInstance(nullptr);
        setClock(nullptr);
    }
    void init()
    {
        kit.reset();
        receiver = kit.attach("qm583-receiver");
        QVERIFY(receiver > 0);
        host->chipStatusLabel->clear();
        host->chipStatusLabel->setStyleSheet(QString());
    }

    void fixedAnswers()
    {
        VTXPluginInterface *p = load();
        QVERIFY(p);
        QCOMPARE(p->pluginInfo(), (QStringList{"QM583_plugin.so", "Receiver", "Transmitter", "Version 3.0.2"}));
        QCOMPARE(p->reserved3(), 3);
        QCOMPARE(p->registerMapFile(), QString("plugins/QM583_plugin_register_map.xml"));
        QString file, kind;
        int start = -1;
        QVERIFY(p->firmwareInfo(file, kind, start));
        QCOMPARE(file, QCoreApplication::applicationDirPath() + "/firmware/QM583.bin");
        QCOMPARE(kind, QString("picusb"));
        QCOMPARE(start, 0);
        QVERIFY(!p->communication());
        delete p;
    }

    void paths_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("image");
        QTest::newRow("release, lower case") << "/x/release" << "../Plugins/QM583_plugin/QM583_plugin_register_map.xml"
                                             << "/x/release/../firmware/QM583.bin";
        QTest::newRow("Debug") << "/x/Debug" << "../Plugins/QM583_plugin/QM583_plugin_register_map.xml"
                               << "/x/Debug/../firmware/QM583.bin";
        QTest::newRow("installed") << "/opt/qm58x" << "plugins/QM583_plugin_register_map.xml"
                                   << "/opt/qm58x/firmware/QM583.bin";
        QTest::newRow("Releases is not Release") << "/x/Releases" << "plugins/QM583_plugin_register_map.xml"
                                                 << "/x/Releases/firmware/QM583.bin";
    }
    void paths()
    {
        QFETCH(QString, dir);
        QFETCH(QString, map);
        QFETCH(QString, image);
        QCOMPARE(ChipPlugin::registerMapPath(dir, "QM583_plugin"), map);
        QCOMPARE(ChipPlugin::firmwarePath(dir, "QM583"), image);
    }

    void activationAndChipLabel()
    {
        VTXPluginInterface *p = load();
        QVERIFY(p);
        p->setupCommunication(simBoardVendorId(), simKitProductId(SimChip::QM583));
        VTXCommunication *comm = p->communication();
        QVERIFY(comm);
        HidConnectionProperties props{};
        comm->getConnectionProperties(&props);
        QCOMPARE(props.productId, 0xC446);
        QCOMPARE(int(props.inputReportId), 0);
        QCOMPARE(int(props.outputReportId), 0);
        QCOMPARE(int(props.readCommand), 2);
        QCOMPARE(int(props.writeCommand), 1);
        QCOMPARE(props.transferMode, 1);
        QVERIFY(comm->isConnected());

        p->createWidgets(host);
        // Green with the chip name before any board is identified.
        QCOMPARE(host->chipStatusLabel->text(), QString("QM583"));
        QCOMPARE(host->chipStatusLabel->styleSheet(), QString("background-color: green"));
        QCOMPARE(host->windowTitle(), QString("QM583 Evaluation Suite"));
        QVERIFY(host->centralWidget()->layout());
        QCOMPARE(comm->boardKind, 0);

        p->setRegisterMap(nullptr);
        QCOMPARE(comm->boardKind, 1); // the receiver tab identified its board

        QObject *root = dynamic_cast<QObject *>(p);
        auto report = [&](int error) {
            QVERIFY(QMetaObject::invokeMethod(root, "updateStatusBar",
                                              Q_ARG(VTXCommunication::Error, VTXCommunication::Error(error))));
        };
        report(-2);
        QCOMPARE(host->chipStatusLabel->text(), QString("Not identified"));
        QCOMPARE(host->chipStatusLabel->styleSheet(), QString("background-color: red"));
        report(0);
        QCOMPARE(host->chipStatusLabel->text(), QString("QM583"));
        QCOMPARE(host->chipStatusLabel->styleSheet(), QString("background-color: green"));
        host->chipStatusLabel->setText("untouched");
        report(0);
        QCOMPARE(host->chipStatusLabel->text(), QString("untouched"));

        // Deleting the root disconnects the board and leaves the central widget empty.
        delete p;
        QVERIFY(!kit.isOpen(receiver));
        QVERIFY(!host->centralWidget()->layout());
        QCOMPARE(host->centralWidget()->findChildren<QWidget *>().size(), 0);

        // The next load makes a fresh root with one banner only.
        VTXPluginInterface *again = activate();
        QVERIFY(again);
        QCOMPARE(host->centralWidget()->findChildren<QLabel *>("label", Qt::FindDirectChildrenOnly).size(), 1);
        delete again;
    }

    void transmitterBoardIdentifiedByItsTab()
    {
        kit.remove(receiver);
        QVERIFY(kit.attach("qm583-transmitter") > 0);
        VTXPluginInterface *p = activate();
        QVERIFY(p);
        QCOMPARE(p->communication()->boardKind, 2);
        auto *tabs = host->centralWidget()->findChild<QTabWidget *>();
        QVERIFY(tabs);
        // The tab that identified its board comes to the front.
        QCOMPARE(tabs->currentIndex(), 1);
        delete p;
    }

    void pluginKeepsItsOwnTrace()
    {
        VTXPluginInterface *p = activate();
        QVERIFY(p);
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
        uchar value = 0;
        QCOMPARE(p->communication()->readRegister(1, &value, true, 1), 0);
        QCOMPARE(p->communication()->writeRegister(1, value, true, true, 1), 0);
        // The accesses went through the plugin's own trace core, which records nothing.
        QCOMPARE(traceBufferModel->rowCount(), 0);
        QVERIFY(p->pluginTrace() != &globalTrace);
        QVERIFY(!p->pluginTraceModel());
        delete p;
    }

    void enterBootloader()
    {
        VTXPluginInterface *p = activate();
        QVERIFY(p);
        kit.clearLog();
        QVERIFY(p->enterBootloader());
        const auto log = kit.log();
        QVERIFY(!log.empty());
        QCOMPARE(int(log[0].data.size()), 65);
        QCOMPARE(int(log[0].data[0]), 0x00);
        QCOMPARE(int(log[0].data[1]), 0xEB);
        QCOMPARE(int(log[0].data[2]), 0x00);
        QVERIFY(!p->communication()->isConnected());
        bool bootloader = false;
        for (const auto &i : kit.enumerate())
            bootloader = bootloader || i.productId == 0;
        QVERIFY(bootloader);
        delete p;
    }
};

QTEST_MAIN(TestChipPlugin)
#include "tst_chipplugin.moc"
