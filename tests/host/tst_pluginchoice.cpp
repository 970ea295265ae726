// A "PluginDialog" device with a plugins folder holding one chip plugin, or none (only a plugin of
// another interface and a file that is no plugin). CANDIDATES says which; each build of this test
// has its own folder and plugins folder beside it.

#include "hosttestsupport.h"

#include <QLabel>
#include <QtTest>

class TestPluginChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(env.setUp()); }

    void pluginDialogDevice()
    {
        env.reset();
        env.writeDeviceList({{0x1001, QStringLiteral("PluginDialog")}});
        ModalCloser closer;
        TestWindow window;
        env.attachPlain(0x1001);
        pump();

#if CANDIDATES == 0
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen[0].className, QStringLiteral("QMessageBox"));
        QCOMPARE(closer.seen[0].title, QStringLiteral("Choose Plugin"));
        QCOMPARE(closer.seen[0].text, QStringLiteral("New device detected, but no plugins have been installed."));
        QCOMPARE(closer.seen[0].parent.data(), static_cast<QWidget *>(&window));
        QVERIFY(!window.activePlugin);
        QCOMPARE(window.centralMessageLabel->text(), QStringLiteral("No plugins found."));
        QCOMPARE(window.usbStatusLabel->styleSheet(), QStringLiteral("background-color: green"));
#else
        // The one plugin is taken without asking; its register description is missing here.
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen[0].title, QStringLiteral("Register Map"));
        QVERIFY(window.activePlugin);
        QCOMPARE(window.activePluginFile, QStringLiteral("FixtureA_plugin.so"));
        QCOMPARE(hostCalls().value(0), QStringLiteral("FixtureA: setupCommunication(%1,1001)")
                                          .arg(HostTestEnvironment::vendorId(), 0, 16));
        QCOMPARE(window.windowTitle(), QStringLiteral("FixtureA Evaluation Suite"));
#endif
    }

private:
    HostTestEnvironment env;
};

QTEST_MAIN(TestPluginChoice)
#include "tst_pluginchoice.moc"
