#include "pluginhost.h"

#include "vtxplugininterface.h"
#include "vtxtrace.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The host's plugin files on a folder of its own: the fixture plugins, a plugin of another
// interface identifier, a text file named like a plugin and one that is named like nothing.
class TestPluginHost : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QDir folder;

    static bool copyFixture(const QString &from, const QString &to)
    {
        return QFile::copy(QStringLiteral(QM58X_TEST_FIXTURE_PLUGINS "/") + from, to);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        folder = QDir(dir.path());
        QVERIFY(copyFixture(QStringLiteral("FixtureA_plugin.so"), folder.filePath(QStringLiteral("FixtureA_plugin.so"))));
        QVERIFY(copyFixture(QStringLiteral("FixtureB_plugin.so"), folder.filePath(QStringLiteral("fixtureb_PLUGIN.so"))));
        QVERIFY(copyFixture(QStringLiteral("Other_plugin.so"), folder.filePath(QStringLiteral("Other_plugin.so"))));
        QVERIFY(copyFixture(QStringLiteral("notes.txt"), folder.filePath(QStringLiteral("Broken_plugin.so"))));
        QVERIFY(copyFixture(QStringLiteral("notes.txt"), folder.filePath(QStringLiteral("notes.txt"))));
        QVERIFY(folder.mkdir(QStringLiteral("Sub_plugin.so"))); // a folder, not a file
    }

    // A device list name finds the one file of that name, in any case and as the folder spells
    // it, without loading anything; a path or a missing name finds none.
    void candidatesForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("exact") << "FixtureA_plugin" << QStringList{"FixtureA_plugin.so"};
        QTest::newRow("other case") << "FIXTUREA_plugin" << QStringList{"FixtureA_plugin.so"};
        QTest::newRow("folder spells it otherwise") << "FixtureB_plugin" << QStringList{"fixtureb_PLUGIN.so"};
        QTest::newRow("not a plugin: found all the same") << "Broken_plugin" << QStringList{"Broken_plugin.so"};
        QTest::newRow("missing") << "Missing_plugin" << QStringList{};
        QTest::newRow("path") << "../" + QFileInfo(dir.path()).fileName() + "/FixtureA_plugin" << QStringList{};
        QTest::newRow("a folder") << "Sub_plugin" << QStringList{};
        QTest::newRow("no name") << "" << QStringList{};
        QTest::newRow("file name with its ending") << "FixtureA_plugin.so" << QStringList{};
    }
    void candidatesForName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, files);
        PluginHost host(folder);
        QCOMPARE(host.candidates(name), files);
        QCOMPARE(host.state(), PluginHost::NothingLoaded);
        for (const QString &file : files)
            QVERIFY(PluginHost::isFileOf(name, file));
    }

    // The choice name, in any case, finds every file that loads as a plugin, in the folder's
    // order, and traces each load's error text at level 0.
    void candidatesForChoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("traceLevel");
        QTest::newRow("PluginDialog") << "PluginDialog" << 0;
        QTest::newRow("other case") << "pluginDIALOG" << 5;
        QTest::newRow("trace off") << "PluginDialog" << -1;
    }
    void candidatesForChoice()
    {
        QFETCH(QString, name);
        QFETCH(int, traceLevel);
        QVERIFY(PluginHost::isChoiceName(name));
        const qint8 level = globalTrace.maxTraceLevel;
        const int mode = globalTrace.traceMode;
        globalTrace.maxTraceLevel = qint8(traceLevel);
        globalTrace.traceMode = VTXTrace::TraceToSignal;
        QSignalSpy traced(&globalTrace, &VTXTrace::traceSignal);

        PluginHost host(folder);
        const QStringList found = host.candidates(name);
        globalTrace.maxTraceLevel = level;
        globalTrace.traceMode = mode;

        QCOMPARE(found, (QStringList{"FixtureA_plugin.so", "fixtureb_PLUGIN.so"}));
        // One line for each of the five files; the broken one says why it did not load.
        QCOMPARE(traced.count(), traceLevel >= 0 ? 5 : 0);
        if (traceLevel >= 0)
            QVERIFY(traced.at(0).at(0).toString().contains(QStringLiteral("Broken_plugin.so")));
    }

    // What a load gives and says: the plugin only when the root object answers the interface.
    void load_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("info"); // the plugin's first info entry, or what the error text says
        QTest::newRow("plugin") << "FixtureA_plugin.so" << int(PluginHost::Loaded) << "FixtureA_plugin.so";
        QTest::newRow("plugin, spelled as in the folder") << "fixtureb_PLUGIN.so" << int(PluginHost::Loaded)
                                                          << "FixtureB_plugin.so";
        QTest::newRow("other interface") << "Other_plugin.so" << int(PluginHost::Incompatible) << "";
        QTest::newRow("not a library") << "Broken_plugin.so" << int(PluginHost::NotLoadable) << "Broken_plugin.so";
        QTest::newRow("no such file") << "Missing_plugin.so" << int(PluginHost::NotLoadable) << "not found";
        QTest::newRow("a folder") << "Sub_plugin.so" << int(PluginHost::NotLoadable) << "not found";
    }
    void load()
    {
        QFETCH(QString, file);
        QFETCH(int, state);
        QFETCH(QString, info);
        PluginHost host(folder);
        VTXPluginInterface *plugin = host.load(file);
        QCOMPARE(int(host.state()), state);
        QCOMPARE(plugin != nullptr, state == PluginHost::Loaded);
        if (plugin)
            QCOMPARE(plugin->pluginInfo().value(0), info);
        if (state == PluginHost::NotLoadable)
            QVERIFY2(host.errorString().contains(info), qPrintable(host.errorString()));

        // A failure after a load replaces what the host says.
        host.load(QStringLiteral("Missing_plugin.so"));
        QCOMPARE(host.state(), PluginHost::NotLoadable);
    }

    // The same file twice gives the same root object: the library and its object stay.
    void loadTwice()
    {
        PluginHost host(folder);
        VTXPluginInterface *first = host.load(QStringLiteral("FixtureA_plugin.so"));
        QVERIFY(first);
        QCOMPARE(host.load(QStringLiteral("FixtureA_plugin.so")), first);
    }

    // The folder is the caller's: a change of it counts at the next call.
    void followsTheFolder()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QDir where(empty.path());
        PluginHost host(where);
        QVERIFY(host.candidates(QStringLiteral("PluginDialog")).isEmpty());
        QVERIFY(!host.load(QStringLiteral("FixtureA_plugin.so")));
        where = folder;
        QCOMPARE(host.candidates(QStringLiteral("FixtureA_plugin")), QStringList{"FixtureA_plugin.so"});
        QVERIFY(host.load(QStringLiteral("FixtureA_plugin.so")));
    }
};

QTEST_MAIN(TestPluginHost)
#include "tst_pluginhost.moc"
