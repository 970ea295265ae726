/*
 * Loads the real chip plugin libraries through QPluginLoader, with a simulated HID kit and a
 * manual clock in place of hardware and time. The fixture checks what each plugin reports, how it
 * fills and clears the host window, how it identifies boards and how it enters the bootloader. The
 * members are initialised in declaration order, so the clock and kit exist before the two
 * installer members take their addresses, and they are destroyed after them. There is one loader
 * per chip for the whole run, and init resets the kit and the status label before each test. The
 * isolation test puts every plugin in one process and inspects ELF symbols and dynamic-linker
 * state to show that none shares state with another.
 */
#include "chipplugin.h"
#include "clock.h"
#include "elfsymbols.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "vtxmainwindow.h"
#include "vtxplugininterface.h"
#include "vtxtrace.h"
#include "hid/hidbackend.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMutex>
#include <QPluginLoader>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QtTest>

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <memory>

using namespace platform;

namespace {

// The chip plugins and the boards of their kits.
struct Chip
{
    // name builds the plugin file name, the loaders key and the expected root class name; receiver
    // and transmitter name the simulated boards passed to SimKit::attach.
    const char *name;
    SimChip chip;
    const char *receiver;
    const char *transmitter;
};
// Every data-driven test iterates this table, and isolation compares it with the plugins found in
// the build directory, so each built plugin needs a row here.
const Chip chips[] = {
    {"QM583", SimChip::QM583, "qm583-receiver", "qm583-transmitter"},
    {"QM581", SimChip::QM581, "qm581-receiver", "qm581-transmitter"},
    {"QM582", SimChip::QM582, "qm582-receiver", "qm582-transmitter"},
};

// Linear search over the table; qFatal does not return, so an unknown name ends the whole run
// instead of failing one row.
const Chip &chipNamed(const QString &name)
{
    for (const Chip &c : chips)
        if (name == QLatin1String(c.name))
            return c;
    qFatal("no chip %s", qPrintable(name));
}

// For QM583 this gives QM58X_PLUGINS_DIR "/QM583_plugin.so", joined at compile time from the
// build-supplied directory.
QString pluginPath(const Chip &c)
{
    return QStringLiteral(QM58X_PLUGINS_DIR "/") + QLatin1String(c.name) + QStringLiteral("_plugin.so");
}

// Qt's plugin entry points, the only symbols a chip plugin may export.
const QSet<QByteArray> entryPoints = {"qt_plugin_instance", "qt_plugin_query_metadata", "qt_plugin_query_metadata_v2"};

} // namespace

// The real chip plugin libraries, loaded as the host loads them.
class TestChipPlugin : public QObject
{
    Q_OBJECT

    ManualClock manual;
    SimKit kit;
    ScopedClock clockInstalled{&manual};
    ScopedHidBackend backendInstalled{&kit};
    // Kit id of the attached receiver board; attach gives a value above zero on success, which the
    // tests verify.
    int receiver = 0;
    // Keyed by chip name and kept for the whole run, so every test of a chip goes through the same
    // loader and the same loaded library.
    std::map<QString, std::unique_ptr<QPluginLoader>> loaders;
    // Shared by all tests: built in initTestCase and deleted in cleanupTestCase, so each test must
    // delete its plugin root to leave the window empty.
    VTXMainWindow *host = nullptr;

    // operator[] inserts an empty pointer on first use, so the loader is built lazily once and
    // reused afterwards.
    QPluginLoader &loader(const Chip &c)
    {
        std::unique_ptr<QPluginLoader> &l = loaders[QLatin1String(c.name)];
        if (!l)
            l = std::make_unique<QPluginLoader>(pluginPath(c));
        return *l;
    }

    // instance() loads the library if needed and returns its root object, or null with the reason
    // in errorString; qobject_cast yields null when the root lacks the interface, and callers
    // QVERIFY the result.
    VTXPluginInterface *load(const Chip &c)
    {
        QObject *root = loader(c).instance();
        if (!root)
            qWarning() << loader(c).errorString();
        return qobject_cast<VTXPluginInterface *>(root);
    }

    // The host's steps up to the identification.
    VTXPluginInterface *activate(const Chip &c, VTXMainWindow *window)
    {
        // The order follows the host: communication first so the widgets have a connection, then
        // the widgets, the trace, and last setRegisterMap, which is the call that makes the
        // receiver tab identify its board.
        VTXPluginInterface *p = load(c);
        if (!p)
            return nullptr;
        p->setupCommunication(simBoardVendorId(), simKitProductId(c.chip));
        p->createWidgets(window);
        p->setTrace(&globalTrace);
        p->setRegisterMap(nullptr);
        return p;
    }

    // One row per chip, named after it, with the name as the only column.
    static void chipRows()
    {
        QTest::addColumn<QString>("chip");
        for (const Chip &c : chips)
            QTest::newRow(c.name) << QString::fromLatin1(c.name);
    }

    // QFETCH reads the current row of the running data-driven test; the returned reference points
    // into the static table, so it stays valid after this call.
    const Chip &fetchChip()
    {
        QFETCH(QString, chip);
        return chipNamed(chip);
    }

private slots:
    // The trace is set up and sized before the host window is built, and the size is set before
    // any test records into it.
    void initTestCase()
    {
        initTrace();
        globalTrace.traceBufferSize = 1000;
        host = new VTXMainWindow;
    }
    void cleanupTestCase()
    {
        delete host;
    }
    // Resetting the kit drops boards attached by an earlier test; the label text and style are
    // cleared because the tests compare them exactly.
    void init()
    {
        kit.reset();
        host->chipStatusLabel->clear();
        host->chipStatusLabel->setStyleSheet(QString());
    }

    void fixedAnswers_data() { chipRows(); }
    // Only loads the plugin, with no setupCommunication, so communication() must still be null;
    // the class name check expects, for example, "PluginInterfaceQM583".
    void fixedAnswers()
    {
        const Chip &c = fetchChip();
        const QString chip = QLatin1String(c.name);
        VTXPluginInterface *p = load(c);
        QVERIFY(p);
        QCOMPARE(dynamic_cast<QObject *>(p)->metaObject()->className(), QByteArray("PluginInterface" + chip.toLatin1()));
        // Every chip plugin reports the same version.
        QCOMPARE(p->pluginInfo(), (QStringList{chip + "_plugin.so", "Receiver", "Transmitter", "Version 3.0.2"}));
        // The plugin must answer 3 here.
        QCOMPARE(p->reserved3(), 3);
        QCOMPARE(p->registerMapFile(), QString("plugins/" + chip + "_plugin_register_map.xml"));
        QString file, kind;
        int start = -1;
        QVERIFY(p->firmwareInfo(file, kind, start));
        // The firmware path hangs off the test binary's own directory, e.g.
        // <appdir>/firmware/QM583.bin.
        QCOMPARE(file, QCoreApplication::applicationDirPath() + "/firmware/" + chip + ".bin");
        QCOMPARE(kind, QString("picusb"));
        QCOMPARE(start, 0);
        QVERIFY(!p->communication());
        delete p;
    }

    // Directories named release, Release or Debug resolve to the source-tree layout
    // (../Plugins/<chip>_plugin/… and firmware one level up); the other rows, including
    // "Releases", use plugins/ and firmware directly under the directory.
    void paths_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("image");
        QTest::newRow("release, lower case") << "/x/release" << "QM583"
                                             << "../Plugins/QM583_plugin/QM583_plugin_register_map.xml"
                                             << "/x/release/../firmware/QM583.bin";
        QTest::newRow("Debug") << "/x/Debug" << "QM583" << "../Plugins/QM583_plugin/QM583_plugin_register_map.xml"
                               << "/x/Debug/../firmware/QM583.bin";
        QTest::newRow("installed") << "/opt/qm58x" << "QM583" << "plugins/QM583_plugin_register_map.xml"
                                   << "/opt/qm58x/firmware/QM583.bin";
        QTest::newRow("Releases is not Release") << "/x/Releases" << "QM583" << "plugins/QM583_plugin_register_map.xml"
                                                 << "/x/Releases/firmware/QM583.bin";
        QTest::newRow("QM581 release") << "/x/release" << "QM581"
                                       << "../Plugins/QM581_plugin/QM581_plugin_register_map.xml"
                                       << "/x/release/../firmware/QM581.bin";
        QTest::newRow("QM581 bin") << "/x/bin" << "QM581" << "plugins/QM581_plugin_register_map.xml"
                                   << "/x/bin/firmware/QM581.bin";
        QTest::newRow("QM582 Release") << "/x/Release" << "QM582"
                                       << "../Plugins/QM582_plugin/QM582_plugin_register_map.xml"
                                       << "/x/Release/../firmware/QM582.bin";
        QTest::newRow("QM582 bin") << "/x/bin" << "QM582" << "plugins/QM582_plugin_register_map.xml"
                                   << "/x/bin/firmware/QM582.bin";
    }
    void paths()
    {
        QFETCH(QString, dir);
        QFETCH(QString, chip);
        QFETCH(QString, map);
        QFETCH(QString, image);
        // registerMapPath takes the plugin base name, e.g. "QM583_plugin", while firmwarePath
        // takes the bare chip name.
        QCOMPARE(ChipPlugin::registerMapPath(dir, chip + "_plugin"), map);
        QCOMPARE(ChipPlugin::firmwarePath(dir, chip), image);
    }

    void activationAndChipLabel_data() { chipRows(); }
    void activationAndChipLabel()
    {
        const Chip &c = fetchChip();
        const QString chip = QLatin1String(c.name);
        // The receiver board must be attached before setupCommunication so that the connection
        // finds a device and isConnected holds below.
        receiver = kit.attach(c.receiver);
        QVERIFY(receiver > 0);
        VTXPluginInterface *p = load(c);
        QVERIFY(p);
        p->setupCommunication(simBoardVendorId(), simKitProductId(c.chip));
        VTXCommunication *comm = p->communication();
        QVERIFY(comm);
        // Value-initialised so that any field the call leaves alone reads as zero.
        HidConnectionProperties props{};
        comm->getConnectionProperties(&props);
        QCOMPARE(props.productId, simKitProductId(c.chip));
        QCOMPARE(int(props.inputReportId), 0);
        QCOMPARE(int(props.outputReportId), 0);
        QCOMPARE(int(props.readCommand), 2);
        QCOMPARE(int(props.writeCommand), 1);
        QCOMPARE(props.transferMode, 1);
        QVERIFY(comm->isConnected());

        p->createWidgets(host);
        // Green with the chip name before any board is identified.
        QCOMPARE(host->chipStatusLabel->text(), chip);
        QCOMPARE(host->chipStatusLabel->styleSheet(), QString("background-color: green"));
        QCOMPARE(host->windowTitle(), chip + " Evaluation Suite");
        QVERIFY(host->centralWidget()->layout());
        // Building the widgets alone does not identify a board; identification waits for
        // setRegisterMap.
        QCOMPARE(comm->boardKind, 0);
        auto *tabs = host->centralWidget()->findChild<QTabWidget *>();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("&Receiver"));
        QCOMPARE(tabs->tabText(1), QString("&Transmitter"));
        // Each chip's own receiver form; the QM581 and QM582 have the 16-bit transmitter tab.
        QCOMPARE(bool(tabs->widget(0)->findChild<QWidget *>("pwrDown_cb")), c.chip != SimChip::QM583);
        QCOMPARE(bool(tabs->widget(0)->findChild<QWidget *>("enableChannel1_cb")), c.chip != SimChip::QM581);
        QCOMPARE(bool(tabs->widget(0)->findChild<QWidget *>("checkResonanceFrequency_cb")), c.chip == SimChip::QM583);
        QCOMPARE(bool(tabs->widget(1)->findChild<QWidget *>("correlator16bit_rb")), c.chip == SimChip::QM583);

        // This is the step that queries the attached receiver board, turning boardKind from 0 to
        // 1.
        p->setRegisterMap(nullptr);
        QCOMPARE(comm->boardKind, 1); // the receiver tab identified its board

        QObject *root = dynamic_cast<QObject *>(p);
        // updateStatusBar is reached by name through the meta-object because the interface does
        // not expose it.
        auto report = [&](int error) {
            QVERIFY(QMetaObject::invokeMethod(root, "updateStatusBar",
                                              Q_ARG(VTXCommunication::Error, VTXCommunication::Error(error))));
        };
        // Error -2 turns the label red with "Not identified", and error 0 brings back the green
        // chip name; the later "untouched" text shows that a second success in a row does not
        // rewrite the label.
        report(-2);
        QCOMPARE(host->chipStatusLabel->text(), QString("Not identified"));
        QCOMPARE(host->chipStatusLabel->styleSheet(), QString("background-color: red"));
        report(0);
        QCOMPARE(host->chipStatusLabel->text(), chip);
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
        VTXPluginInterface *again = activate(c, host);
        QVERIFY(again);
        QCOMPARE(host->centralWidget()->findChildren<QLabel *>("label", Qt::FindDirectChildrenOnly).size(), 1);
        delete again;
    }

    void transmitterBoardIdentifiedByItsTab_data() { chipRows(); }
    // With a transmitter board attached, identification gives boardKind 2 instead of 1.
    void transmitterBoardIdentifiedByItsTab()
    {
        const Chip &c = fetchChip();
        QVERIFY(kit.attach(c.transmitter) > 0);
        VTXPluginInterface *p = activate(c, host);
        QVERIFY(p);
        QCOMPARE(p->communication()->boardKind, 2);
        auto *tabs = host->centralWidget()->findChild<QTabWidget *>();
        QVERIFY(tabs);
        // The tab that identified its board comes to the front.
        QCOMPARE(tabs->currentIndex(), 1);
        delete p;
    }

    // Both tabs of every chip carry the four pattern slots under their own names, and a slot
    // called by name does what a change of its box does.
    void wakeupPatternSlots_data() { chipRows(); }
    // Register 5 holds the second pattern: from 0x55, choosing "A" for 2h replaces the high nibble
    // to give 0xa5, then "9" for 2l replaces the low nibble to give 0xa9.
    void wakeupPatternSlots()
    {
        const Chip &c = fetchChip();
        const int id = kit.attach(c.receiver);
        VTXPluginInterface *p = activate(c, host);
        QVERIFY(p);
        auto *tabs = host->centralWidget()->findChild<QTabWidget *>();
        QVERIFY(tabs);
        // Each page is the scroll area around its tab.
        QWidget *tab[2];
        for (int page = 0; page < 2; ++page) {
            // Each tab page is a QScrollArea whose inner widget is the tab object carrying the
            // slots.
            auto *area = qobject_cast<QScrollArea *>(tabs->widget(page));
            QVERIFY(area && area->widget());
            tab[page] = area->widget();
            const QMetaObject *meta = tab[page]->metaObject();
            for (const char *box : {"1h", "1l", "2h", "2l"}) {
                // indexOfSlot needs the normalised signature, so the parameter type is part of the
                // name looked up.
                const QByteArray slot = "wakeupPattern" + QByteArray(box) + "_cb_currentIndexChanged(QString)";
                QVERIFY2(meta->indexOfSlot(slot) >= 0, meta->className() + QByteArray(" lacks ") + slot);
            }
        }
        const std::shared_ptr<SimBoard> board = kit.board(id);
        board->setReg(5, 0x55);
        QVERIFY(QMetaObject::invokeMethod(tab[0], "wakeupPattern2h_cb_currentIndexChanged",
                                          Q_ARG(QString, QStringLiteral("A"))));
        QCOMPARE(int(board->reg(5)), 0xa5);
        QVERIFY(QMetaObject::invokeMethod(tab[0], "wakeupPattern2l_cb_currentIndexChanged",
                                          Q_ARG(QString, QStringLiteral("9"))));
        QCOMPARE(int(board->reg(5)), 0xa9);
        delete p;
    }

    void pluginKeepsItsOwnTrace_data() { chipRows(); }
    // The main program's trace model is emptied first so that any row appearing afterwards could
    // only come from the two register accesses below.
    void pluginKeepsItsOwnTrace()
    {
        const Chip &c = fetchChip();
        kit.attach(c.receiver);
        VTXPluginInterface *p = activate(c, host);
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

    void enterBootloader_data() { chipRows(); }
    // The log is cleared after activation so that entry 0 is the bootloader command itself: 65
    // bytes starting 0x00, 0xEB, 0x00.
    void enterBootloader()
    {
        const Chip &c = fetchChip();
        kit.attach(c.receiver);
        VTXPluginInterface *p = activate(c, host);
        QVERIFY(p);
        kit.clearLog();
        QVERIFY(p->enterBootloader());
        const auto log = kit.log();
        QVERIFY(!log.empty());
        QCOMPARE(int(log[0].data.size()), 65);
        QCOMPARE(int(log[0].data[0]), 0x00);
        QCOMPARE(int(log[0].data[1]), 0xEB);
        QCOMPARE(int(log[0].data[2]), 0x00);
        // After the command the connection is dropped, and the kit must then enumerate a device
        // with product id 0.
        QVERIFY(!p->communication()->isConnected());
        bool bootloader = false;
        for (const auto &i : kit.enumerate())
            bootloader = bootloader || i.productId == 0;
        QVERIFY(bootloader);
        delete p;
    }

    // Every chip plugin active at once in one process, each on its own board and host window:
    // each keeps its own trace object and command mutex, exports only Qt's entry points and
    // takes nothing from another.
    void isolation()
    {
        // base is the library's load address, which is added to a symbol value from the file to
        // get its run-time address; symbols is empty when the library is stripped.
        struct Loaded
        {
            const Chip *chip;
            VTXPluginInterface *plugin;
            std::unique_ptr<VTXMainWindow> window;
            quintptr base;
            QList<ElfSymbol> dynamicSymbols;
            QList<ElfSymbol> symbols;
        };
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
        // Each window is owned by its entry through unique_ptr, so it is destroyed when the vector
        // goes away.
        std::vector<Loaded> loaded;
        // On every way out the roots go before the windows that hold their tabs.
        const auto deleteRoots = qScopeGuard([&loaded] {
            for (Loaded &l : loaded)
                delete l.plugin;
        });
        for (const Chip &c : chips) {
            QVERIFY(kit.attach(c.receiver) > 0);
            auto window = std::make_unique<VTXMainWindow>();
            VTXPluginInterface *p = activate(c, window.get());
            // Deletes the root if a check below returns early before the root has been added to
            // loaded; deleting null is harmless, so it may precede QVERIFY(p).
            auto deleteRoot = qScopeGuard([p] { delete p; }); // until it joins the others
            QVERIFY(p);
            QCOMPARE(p->communication()->boardKind, 1);
            // RTLD_NOLOAD only returns a handle for a library that is already loaded, so no second
            // copy appears; the extra reference is dropped by the dlclose below.
            void *handle = dlopen(QFile::encodeName(pluginPath(c)).constData(), RTLD_NOW | RTLD_NOLOAD);
            QVERIFY(handle);
            link_map *map = nullptr;
            QCOMPARE(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
            // Hidden: nothing outside the library finds its trace object or mutex by name.
            QVERIFY(!dlsym(handle, "globalTrace"));
            // Itanium mangling of the function commandMutex(); neither it nor globalTrace may be
            // found through the handle or the global scope.
            QVERIFY(!dlsym(handle, "_Z12commandMutexv"));
            QVERIFY(!dlsym(RTLD_DEFAULT, "globalTrace"));
            const quintptr base = map->l_addr;
            dlclose(handle);
            loaded.push_back({&c, p, std::move(window), base, elfSymbols(pluginPath(c), true), elfSymbols(pluginPath(c), false)});
            deleteRoot.dismiss();
        }
        // Every chip plugin the build made is in the table, so all of them are active here.
        QStringList built = QDir(QStringLiteral(QM58X_PLUGINS_DIR)).entryList({QStringLiteral("*_plugin.so")}, QDir::Files);
        QStringList active;
        for (const Loaded &l : loaded)
            active << QFileInfo(pluginPath(*l.chip)).fileName();
        built.sort();
        active.sort();
        QCOMPARE(built, active);

        // Returns load base plus symbol value for a defined symbol, or 0 when the name is absent,
        // which the callers QVERIFY.
        const auto address = [](const Loaded &l, const char *name) -> quintptr {
            for (const ElfSymbol &s : l.symbols)
                if (s.name == name && s.defined)
                    return l.base + quintptr(s.value);
            return 0;
        };
        QSet<quintptr> traces;
        QSet<quintptr> mutexes;
        for (const Loaded &l : loaded) {
            const QString file = pluginPath(*l.chip);
            // Exactly Qt's entry points leave the library.
            QSet<QByteArray> exported;
            // Collects defined global dynamic symbols; each must be one of Qt's entry points, and
            // qt_plugin_instance must be among them.
            for (const ElfSymbol &s : l.dynamicSymbols)
                if (s.defined && s.global && !s.name.isEmpty())
                    exported << s.name;
            QVERIFY2(exported.contains("qt_plugin_instance"), qPrintable(file));
            for (const QByteArray &name : exported)
                QVERIFY2(entryPoints.contains(name), name.constData());
            // Its trace object is its own, inside its own library.
            if (l.symbols.isEmpty())
                QSKIP("the plugins are stripped: their own symbols cannot be located");
            const quintptr trace = address(l, "globalTrace");
            QVERIFY(trace);
            // The trace the plugin hands out must sit exactly at its own globalTrace symbol, and
            // dladdr must place it in the plugin's own file.
            QCOMPARE(quintptr(l.plugin->pluginTrace()), trace);
            QVERIFY(l.plugin->pluginTrace() != &globalTrace);
            Dl_info info{};
            QVERIFY(dladdr(l.plugin->pluginTrace(), &info));
            QCOMPARE(QFileInfo(QFile::decodeName(info.dli_fname)).fileName(), QFileInfo(file).fileName());
            // Itanium mangling of the static local named mutex inside commandMutex(), located the
            // same way as the trace.
            const quintptr mutex = address(l, "_ZZ12commandMutexvE5mutex");
            QVERIFY(mutex);
            QVERIFY(dladdr(reinterpret_cast<void *>(mutex), &info));
            QCOMPARE(QFileInfo(QFile::decodeName(info.dli_fname)).fileName(), QFileInfo(file).fileName());
            traces << trace;
            mutexes << mutex;
        }
        // Equal sizes mean no two plugins resolved to the same trace or mutex address.
        QCOMPARE(int(traces.size()), int(loaded.size()));
        QCOMPARE(int(mutexes.size()), int(loaded.size()));

        // No library takes a symbol that another one defines, so none resolves into another.
        for (const Loaded &a : loaded)
            for (const Loaded &b : loaded) {
                if (&a == &b)
                    continue;
                QSet<QByteArray> bDefines;
                for (const ElfSymbol &s : b.dynamicSymbols)
                    if (s.defined && s.global)
                        bDefines << s.name;
                for (const ElfSymbol &s : a.dynamicSymbols)
                    QVERIFY2(s.defined || !bDefines.contains(s.name), s.name.constData());
            }

        // While one plugin's command mutex is held, every other plugin identifies its board,
        // which takes its own mutex around the query.
        for (const Loaded &held : loaded) {
            // The symbol's address is used as that plugin's QMutex; tryLock succeeds because no
            // command is running at this point.
            auto *mutex = reinterpret_cast<QMutex *>(address(held, "_ZZ12commandMutexvE5mutex"));
            QVERIFY(mutex->tryLock());
            // Released on every way out: a later command of this plugin would wait on it for ever.
            const auto unlock = qScopeGuard([mutex] { mutex->unlock(); });
            for (const Loaded &other : loaded) {
                if (&other == &held)
                    continue;
                // Reset to 0 so that the value 1 after setRegisterMap proves a fresh
                // identification ran while the other plugin's mutex was held; a shared mutex would
                // block here.
                other.plugin->communication()->boardKind = 0;
                other.plugin->setRegisterMap(nullptr);
                QCOMPARE(other.plugin->communication()->boardKind, 1);
            }
        }

        // The main program's trace buffer saw none of it.
        QCOMPARE(traceBufferModel->rowCount(), 0);
    }
};

QTEST_MAIN(TestChipPlugin)
#include "tst_chipplugin.moc"
