/*
 * Drives the QM58x main window against simulated USB boards and fixture plugins, checking its
 * widgets, labels and the ordered log of calls that plugins and host marks write. Each test resets
 * the environment in init, builds a fresh TestWindow, attaches or removes boards through env.kit,
 * pumps events, and compares hostCalls() with lists built by activationCalls and prefixed. Every
 * modal the window opens passes through one ModalCloser, which runs the per-test onModal hook or
 * else closes the modal, so a modal never blocks the run. Upgrade tests install a simulated
 * bootloader factory and answer the file, progress and result dialogs from inside onModal; cleanup
 * drops that factory, the window and the closer.
 */
#include "hosttestsupport.h"

#include "registermap.h"
#include "simkit/simbootloader.h"
#include "vtxaboutdialog.h"
#include "vtxplugininterface.h"
#include "vtxtracewindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace platform;

namespace {

// Written as the device list by init. startup compares the window's list size with the size of
// this one. The entries give two working fixtures, a name in other letter case, the name that
// opens the plugin chooser, and four names that fail to load: a missing file, another identifier,
// not a plugin, and a relative path.
const QList<ListedDevice> listedDevices = {
    {0xC446, QStringLiteral("FixtureA_plugin")},
    {0xC441, QStringLiteral("FixtureB_plugin")},
    {0xC42A, QStringLiteral("fixturea_PLUGIN")},
    {0x1001, QStringLiteral("PluginDialog")},
    {0x1002, QStringLiteral("Missing_plugin")},
    {0x1003, QStringLiteral("Other_plugin")},
    {0x1004, QStringLiteral("Broken_plugin")},
    {0x1005, QStringLiteral("../plugins/FixtureA_plugin")},
};

// Board names that env.kit.attach understands; the trailing comments give the listed plugin and
// product id, and the tests expect exactly these.
const char *const boardA = "qm583-receiver"; // FixtureA_plugin, 0xC446
const char *const boardB = "qm581-receiver"; // FixtureB_plugin, 0xC441
// Second line of every upgrade result message, and the central label's text after any upgrade
// attempt, whether it succeeded or failed.
const QString reconnect = QStringLiteral("Please disconnect and reconnect your DemoBoard to re-establish communication!");

// Lower-case hex with no prefix or padding, matching the ids in the plugin log: 0xC446 gives
// "c446" and 0xC42A gives "c42a".
QString hex(quint16 id)
{
    return QString::number(id, 16);
}

// The activation calls of a fixture plugin with a register map, in the host's order.
QStringList activationCalls(const QString &plugin, quint16 productId, bool withMap = true)
{
    QStringList calls;
    // Ids go in as unpadded hex, so for FixtureA the first entry reads
    // "setupCommunication(<vendor>,c446)"; the order of the entries is the order the host is
    // expected to call.
    calls << QStringLiteral("setupCommunication(%1,%2)").arg(hex(HostTestEnvironment::vendorId()), hex(productId))
          << QStringLiteral("createWidgets(layout none, widgets 0)") << QStringLiteral("setTrace(host)")
          << QStringLiteral("communication") << QStringLiteral("registerMap") << QStringLiteral("registerMapFile");
    // setRegisterMap is logged only when the register description loaded;
    // missingRegisterDescription passes false for a plugin whose map failed.
    if (withMap)
        calls << QStringLiteral("setRegisterMap");
    calls << QStringLiteral("pluginInfo") << QStringLiteral("firmwareInfo");
    // Each entry becomes e.g. "FixtureA: pluginInfo", the form hostCalls() returns, so the lists
    // compare directly.
    for (QString &call : calls)
        call.prepend(plugin + QLatin1String(": "));
    return calls;
}

// Marks the object's destruction in the call log. The host drops every connection of the map
// before deleting it, so the mark comes from a child of the object.
void markDestruction(QObject *object, const QString &mark)
{
    // As a child, the probe is deleted while the object is destroyed, so its destroyed signal puts
    // the mark into the log at that point relative to the plugin's own calls. The lambda holds
    // mark by value because the argument is gone by then.
    QObject *probe = new QObject(object);
    QObject::connect(probe, &QObject::destroyed, [mark]() { markCall(mark); });
}

// Same "plugin: call" form as activationCalls, for arbitrary call lists such as the upgrade
// sequence.
QStringList prefixed(const QString &plugin, const QStringList &calls)
{
    QStringList list;
    for (const QString &call : calls)
        list << plugin + QLatin1String(": ") + call;
    return list;
}

// Byte i is (7*i + 3) & 0xFF: 3, 10, 17, ..., 255 at i = 36, then 6 at i = 37. Neighbouring bytes
// differ, so a shifted or dropped byte in the flash comparison shows up.
QByteArray imageBytes(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 7 + 3) & 0xFF));
    return bytes;
}

} // namespace

// QTest runs the private slots in declaration order, calling init before and cleanup after each
// one; a slot ending in _data supplies the rows for the slot of the same name.
class TestMainWindowQM58x : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startup_data();
    void startup();
    void boardPresentAtStart();
    void attachAndRemove();
    void superUserModeAfterReplug();
    void otherBoardsWhileActive();
    void removalWithBoardsLeft_data();
    void removalWithBoardsLeft();
    void nameInAnyCase();
    void loadFailures_data();
    void loadFailures();
    void missingRegisterDescription_data();
    void missingRegisterDescription();
    void pluginChoice_data();
    void pluginChoice();
    void closeAndDeletionOrder();
    void aboutPlugins();
    void symbolIsolation();
    void upgrade();
    void upgradeFailures_data();
    void upgradeFailures();
    void upgradeResultText_data();
    void upgradeResultText();
    void upgradeFileDialog_data();
    void upgradeFileDialog();
    void upgradeNotOffered();

private:
    // Replaces any earlier window. The constructor already scans boards that are attached, which
    // is why boardPresentAtStart attaches first.
    void newWindow() { window = std::make_unique<TestWindow>(); }
    // Lives in the environment's work directory. Upgrade tests write it and pick it in the file
    // dialog through chooseImage.
    QString image() const { return env.work.filePath(QStringLiteral("firmware.bin")); }
    void writeImage(const QByteArray &bytes)
    {
        QFile file(image());
        // A failing QVERIFY returns from this helper only; the test is marked failed but the
        // caller carries on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void copyDescription(const QString &to)
    {
        // QFile::copy does not overwrite an existing target, so the old file is removed first.
        QFile::remove(to);
        QVERIFY(QFile::copy(QStringLiteral(QM58X_QM583_DESCRIPTION), to));
    }
    // A modal that is not a file dialog: closed. A file dialog: the image chosen.
    static void chooseImage(QWidget *w, const QString &file)
    {
        // chooseFile reports false for anything that is not a file dialog, and that modal is
        // closed instead.
        if (!chooseFile(w, file))
            w->close();
    }
    // Collapses consecutive repeats, so a modal seen several times in a row counts once:
    // QFileDialog, QFileDialog, QMessageBox gives QFileDialog, QMessageBox.
    QStringList modalClasses() const
    {
        QStringList classes;
        for (const ModalCloser::Seen &s : closer->seen)
            if (classes.isEmpty() || classes.last() != s.className)
                classes << s.className;
        return classes;
    }

    // Set up once in initTestCase and reset before each test. Owns the simulated kit and the work
    // directory.
    HostTestEnvironment env;
    // Held by pointer so cleanup and closeAndDeletionOrder can destroy the window at a chosen
    // moment.
    std::unique_ptr<TestWindow> window;
    // Rebuilt in every init; its seen list records each modal it handled, with class, title, text
    // and parent.
    std::unique_ptr<ModalCloser> closer;
    // Per-test answer to a modal. When it is empty, the closer just closes the modal.
    std::function<void(QWidget *)> onModal;
};

void TestMainWindowQM58x::initTestCase()
{
    // Done once for the whole run; init only resets what a test may have changed.
    QVERIFY(env.setUp());
}

void TestMainWindowQM58x::init()
{
    env.reset();
    // Rewritten every time because startup's "no device list" row deletes the file.
    env.writeDeviceList(listedDevices);
    // FixtureA's register description is always present. FixtureB's is removed, so FixtureB's map
    // fails to load unless a test copies it in; missingRegisterDescription and upgradeNotOffered
    // rely on that failure.
    copyDescription(QStringLiteral("fixture_register_map.xml"));
    QFile::remove(QStringLiteral("fixtureb_register_map.xml"));
    // Cleared before the closer is built, because the closer's handler reads onModal through this
    // on every modal.
    onModal = nullptr;
    closer = std::make_unique<ModalCloser>([this](QWidget *w) {
        if (onModal)
            onModal(w);
        else
            w->close();
    });
}

void TestMainWindowQM58x::cleanup()
{
    // The window goes first, while the closer still exists.
    window.reset();
    closer.reset();
    // upgrade's factory captures a local variable by reference. Dropping the factory keeps a later
    // test from calling it after that local is gone.
    setSimBootloaderFactory({});
}

void TestMainWindowQM58x::startup_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("message");
    QTest::newRow("device list") << true << "No supported device detected!";
    QTest::newRow("no device list") << false << "Installation incomplete, No Plugins available!";
}

void TestMainWindowQM58x::startup()
{
    QFETCH(bool, listed);
    QFETCH(QString, message);
    // Without the list file the window knows no devices, and its label reports an incomplete
    // installation instead of "no device".
    if (!listed)
        QFile::remove(QStringLiteral("usb_vid_pid_list.xml"));
    newWindow();

    QCOMPARE(window->moduleName, QStringLiteral("QMxxx - MainWindow"));
    // Plugins are looked up in a "plugins" folder beside the executable.
    QCOMPARE(window->pluginsDir.absolutePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    QCOMPARE(window->deviceList.size(), listed ? listedDevices.size() : 0);

    QLabel *label = window->centralMessageLabel;
    QVERIFY(label);
    QCOMPARE(label->text(), message);
    QCOMPARE(label->parentWidget(), window->centralWidget());
    QCOMPARE(label->font().pointSize(), 14);
    QVERIFY(label->font().bold());
    QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QHBoxLayout *layout = qobject_cast<QHBoxLayout *>(window->centralWidget()->layout());
    QVERIFY(layout);
    // The message label is the first item in the central widget's horizontal layout;
    // attachAndRemove checks that it is back at index 0 after a removal.
    QCOMPARE(layout->indexOf(label), 0);

    // Every listed pair and the bridge board are watched.
    QList<QPair<quint16, quint16>> expected{{0x0547, 0x2131}};
    if (listed)
        for (const ListedDevice &d : listedDevices)
            expected << qMakePair(HostTestEnvironment::vendorId(), d.productId);
    QList<QPair<quint16, quint16>> watched;
    // Keys and values are collected as vendor/product pairs, and both lists are sorted, so the
    // comparison ignores the watch list's iteration order.
    for (auto it = window->deviceDetector.usbWatchList.cbegin(); it != window->deviceDetector.usbWatchList.cend(); ++it)
        watched << qMakePair(it.key(), it.value());
    std::sort(expected.begin(), expected.end());
    std::sort(watched.begin(), watched.end());
    QCOMPARE(watched, expected);

    QVERIFY(window->traceWindow);
    QVERIFY(!window->traceWindow->isVisible());
    // Hidden at start, limited to 800 by 600, and shown by viewTraceWindow.
    QCOMPARE(window->traceWindow->maximumSize(), QSize(800, 600));
    window->viewTraceWindow();
    QVERIFY(window->traceWindow->isVisible());

    QCOMPARE(window->usbStatusLabel->styleSheet(), QStringLiteral("background-color: red"));
    QCOMPARE(window->chipStatusLabel->styleSheet(), QStringLiteral("background-color: red"));
    QCOMPARE(window->chipStatusLabel->text(), QStringLiteral("Not identified"));
    QVERIFY(!window->activePlugin);
    QVERIFY(!window->registerMapWindow);
    // With no register map window, the View entry has nothing to show and must not create one.
    window->viewRegMap(); // nothing to show

    // Without a device list an attached board is not followed.
    if (!listed) {
        // Without a device list the attach reaches no plugin: no calls are logged and the message
        // stays.
        env.kit.attach(boardA);
        pump();
        QVERIFY(hostCalls().isEmpty());
        QCOMPARE(window->centralMessageLabel->text(), message);
    }
}

void TestMainWindowQM58x::boardPresentAtStart()
{
    // Attached before the window exists, so only the constructor's own scan can find it.
    env.kit.attach(boardA);
    newWindow();
    // Activated inside the construction, before anything showed the window.
    QVERIFY(!window->isVisible());
    // The full activation sequence is logged, with the map loaded because fixture_register_map.xml
    // is in place.
    QCOMPARE(hostCalls(), activationCalls(QStringLiteral("FixtureA"), 0xC446));
    QVERIFY(window->activePlugin);
    QCOMPARE(window->windowTitle(), QStringLiteral("FixtureA Evaluation Suite"));
    QVERIFY(window->centralWidget()->findChild<QLabel *>(QStringLiteral("fixtureTab")));
    // The message label is deleted once a plugin's widgets fill the central area, so the pointer
    // is null.
    QVERIFY(!window->centralMessageLabel);
    QCOMPARE(window->usbStatusLabel->styleSheet(), QStringLiteral("background-color: green"));
}

void TestMainWindowQM58x::attachAndRemove()
{
    newWindow();
    // attach returns the kit's board id, which is used later for removal and for filtering the kit
    // log.
    const int board = env.kit.attach(boardA);
    pump();

    QCOMPARE(hostCalls(), activationCalls(QStringLiteral("FixtureA"), 0xC446));
    QCOMPARE(window->activePluginFile, QStringLiteral("FixtureA_plugin.so"));
    QCOMPARE(window->activeVendorId, HostTestEnvironment::vendorId());
    QCOMPARE(window->activeProductId, quint16(0xC446));
    QCOMPARE(window->windowTitle(), QStringLiteral("FixtureA Evaluation Suite"));
    QCOMPARE(window->aboutDialog->ui.pluginVersionLabel->text(), QStringLiteral("Plugin Version 1.0"));
    // The firmware action is appended to the Help menu exactly once, as its last entry.
    QCOMPARE(window->helpMenu->actions().last(), window->firmwareAct);
    QCOMPARE(window->helpMenu->actions().count(window->firmwareAct), 1);
    QVERIFY(window->chipDetectionAct->isEnabled());
    QCOMPARE(window->usbStatusLabel->styleSheet(), QStringLiteral("background-color: green"));
    QCOMPARE(window->chipStatusLabel->text(), QStringLiteral("FixtureA")); // the plugin's
    QVERIFY(!window->centralMessageLabel);
    // Exactly one tab means activation added the plugin's widgets once.
    QCOMPARE(window->centralWidget()->findChildren<QLabel *>(QStringLiteral("fixtureTab")).size(), 1);
    QVERIFY(window->pluginComm);
    QVERIFY(window->regMapAct->isEnabled());
    QVERIFY(window->registerMapWindow);
    window->viewRegMap();
    QVERIFY(window->registerMapWindow->isVisible());
    // The trace window reaches the board too, and "Chip Status" has the map's registers.
    QVERIFY(window->traceWindow->comm);
    QVERIFY(window->traceWindow->pbSaveChipStatus->isEnabled());

    // The Readout entry reads the board through the register map.
    env.kit.clearLog();
    window->readoutAct->trigger();
    // The kit log was cleared just before, so any register read counted for this board comes from
    // Readout.
    QVERIFY(registerReads(env.kit, board) > 0);

    // Marked through a child, because the host drops its connections to the map before deleting
    // it.
    markDestruction(window->registerMapWindow, QStringLiteral("host: map destroyed"));
    clearCalls();
    env.kit.remove(board);
    pump();
    // The map built on the plugin's object goes first, with every host connection to the object.
    QCOMPARE(hostCalls(), QStringList() << "host: map destroyed" << "FixtureA: destroyed(receivers 0)");
    QVERIFY(!window->activePlugin);
    QVERIFY(window->activePluginFile.isEmpty());
    QVERIFY(!window->registerMapWindow);
    QVERIFY(!window->pluginComm);
    QVERIFY(!window->traceWindow->comm);
    QVERIFY(!window->traceWindow->pbSaveChipStatus->isEnabled());
    QVERIFY(window->centralMessageLabel);
    QCOMPARE(window->centralMessageLabel->text(), QStringLiteral("No supported device detected!"));
    // Removal restores the message label at index 0 of the layout, in the same position startup
    // checked.
    QCOMPARE(window->centralWidget()->layout()->indexOf(window->centralMessageLabel), 0);
    QVERIFY(!window->centralWidget()->findChild<QLabel *>(QStringLiteral("fixtureTab")));
    QCOMPARE(window->usbStatusLabel->styleSheet(), QStringLiteral("background-color: red"));
    QCOMPARE(window->chipStatusLabel->styleSheet(), QStringLiteral("background-color: red"));
    QCOMPARE(window->chipStatusLabel->text(), QStringLiteral("Not identified"));
    QVERIFY(!window->chipDetectionAct->isEnabled());

    // The map went with the plugin: Readout and the View entry reach nothing.
    env.kit.clearLog();
    window->readoutAct->trigger();
    window->viewRegMap();
    // Neither Readout nor viewRegMap touches the kit once the plugin is gone, so the cleared log
    // stays empty.
    QVERIFY(env.kit.log().empty());

    // Attached again: a fresh root object of the same library, one set of widgets.
    const int before = constructions(QStringLiteral("FixtureA"));
    env.kit.attach(boardA);
    pump();
    QCOMPARE(constructions(QStringLiteral("FixtureA")), before + 1);
    QVERIFY(window->activePlugin);
    QCOMPARE(window->centralWidget()->findChildren<QLabel *>(QStringLiteral("fixtureTab")).size(), 1);
    QCOMPARE(window->windowTitle(), QStringLiteral("FixtureA Evaluation Suite"));
}

// The map rebuilt for a board that came back follows the super-user mode in force, and the next
// Ctrl+Alt+S turns it off.
void TestMainWindowQM58x::superUserModeAfterReplug()
{
    newWindow();
    int board = env.kit.attach(boardA);
    pump();
    // Reads the current map window each time it is called, so it must follow a check that the
    // window exists.
    const auto docks = [this] { return window->registerMapWindow->findChildren<QDockWidget *>().size(); };
    QVERIFY(window->registerMapWindow);
    QCOMPARE(docks(), 0);
    // The action toggles the mode; turning it on adds one dock to the map window.
    window->superUserAct->trigger();
    QCOMPARE(docks(), 1);

    // Two replugs show the mode carries through more than one rebuild of the map, with the dock at
    // the bottom each time.
    for (int replug = 0; replug < 2; ++replug) {
        env.kit.remove(board);
        pump();
        QVERIFY(!window->registerMapWindow);
        board = env.kit.attach(boardA);
        pump();
        QVERIFY(window->registerMapWindow);
        QCOMPARE(docks(), 1);
        QCOMPARE(window->registerMapWindow->dockWidgetArea(window->registerMapWindow->findChild<QDockWidget *>()),
                 Qt::BottomDockWidgetArea);
    }

    // Turned off while the board is attached; the replug below shows the map is then rebuilt
    // without the dock.
    window->superUserAct->trigger();
    QCOMPARE(docks(), 0);
    env.kit.remove(board);
    pump();
    env.kit.attach(boardA);
    pump();
    QVERIFY(window->registerMapWindow);
    QCOMPARE(docks(), 0);
    window->superUserAct->trigger();
    QCOMPARE(docks(), 1);
}

void TestMainWindowQM58x::otherBoardsWhileActive()
{
    newWindow();
    env.kit.attach(boardA);
    pump();
    QVERIFY(window->activePlugin);
    clearCalls();

    // QTest fails the test if this debug line does not appear; the pattern needs the second
    // board's product id, c441, in lower-case hex.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("usbDeviceAttached.*c441.*plugin loaded, returning")));
    const int second = env.kit.attach(boardB);
    pump();
    // Attaching and removing a board of another plugin leaves the active plugin alone, and nothing
    // is logged.
    env.kit.remove(second);
    pump();
    QVERIFY(hostCalls().isEmpty());
    QCOMPARE(window->activePluginFile, QStringLiteral("FixtureA_plugin.so"));

    // Any "PluginDialog" device stands for the active plugin, whichever it is.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("usbDeviceAttached.*1001.*plugin loaded, returning")));
    // attachPlain attaches a board with product 0x1001, the id listed as PluginDialog.
    const int chooser = env.attachPlain(0x1001);
    pump();
    QVERIFY(hostCalls().isEmpty());
    // Removing the chooser board ends the active plugin; the host then finds board A still
    // attached and activates it again. The log shows a destroy followed by a full activation.
    env.kit.remove(chooser);
    pump();
    // Board A, still plugged in, is taken up again.
    QCOMPARE(hostCalls(), QStringList() << "FixtureA: destroyed(receivers 0)"
                                        << activationCalls(QStringLiteral("FixtureA"), 0xC446));
    QVERIFY(window->activePlugin);
}

void TestMainWindowQM58x::removalWithBoardsLeft_data()
{
    // The table's three rows differ in which board leaves and which plugin the remaining board
    // belongs to.
    QTest::addColumn<QString>("first");  // the board attached first, which activates
    QTest::addColumn<QString>("second"); // attached while the first is active
    QTest::addColumn<bool>("removeFirst");
    QTest::addColumn<QString>("left");   // the plugin of the board that stays
    // Receiver and transmitter board of one kit carry the same ids.
    QTest::newRow("receiver removed") << "qm583-receiver" << "qm583-transmitter" << true << "FixtureA";
    QTest::newRow("transmitter removed") << "qm583-receiver" << "qm583-transmitter" << false << "FixtureA";
    // Here FixtureA is destroyed, and FixtureB then activates on the board that remains.
    QTest::newRow("another kit's board left") << boardA << boardB << true << "FixtureB";
}

void TestMainWindowQM58x::removalWithBoardsLeft()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, removeFirst);
    QFETCH(QString, left);
    // FixtureB's description is copied in so that a FixtureB activation loads its map and matches
    // activationCalls with the map.
    copyDescription(QStringLiteral("fixtureb_register_map.xml"));
    newWindow();
    const int firstBoard = env.kit.attach(first.toStdString());
    pump();
    QVERIFY(window->activePlugin);
    // One pattern with no id covers every row, since the second board's id differs between rows.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("usbDeviceAttached.*plugin loaded, returning")));
    const int secondBoard = env.kit.attach(second.toStdString());
    pump();
    clearCalls();

    // In the "transmitter removed" row the inactive board leaves, yet the log still shows FixtureA
    // destroyed and activated again, on the receiver's id.
    const int removed = removeFirst ? firstBoard : secondBoard;
    const int stays = removeFirst ? secondBoard : firstBoard;
    env.kit.remove(removed);
    pump();
    // The id is read from the board that stays, because receiver and transmitter may differ per
    // row and activation uses that board's id.
    const quint16 productId = env.kit.board(stays)->productId();
    QCOMPARE(hostCalls(), QStringList() << "FixtureA: destroyed(receivers 0)" << activationCalls(left, productId));
    QVERIFY(window->activePlugin);
    QCOMPARE(window->activeProductId, productId);
    QCOMPARE(window->windowTitle(), left + QStringLiteral(" Evaluation Suite"));
    QVERIFY(!window->centralMessageLabel);
    QCOMPARE(window->usbStatusLabel->styleSheet(), QStringLiteral("background-color: green"));
    QVERIFY(window->chipDetectionAct->isEnabled());
    // The plugin reaches the board that stayed.
    env.kit.clearLog();
    window->readoutAct->trigger();
    // Counted only for the board that stayed, so the reads show the new activation talks to it.
    QVERIFY(registerReads(env.kit, stays) > 0);

    // The last one goes: nothing is left to take up.
    clearCalls();
    env.kit.remove(stays);
    pump();
    // With no board left, the log has just the destroy and no new activation.
    QCOMPARE(hostCalls(), QStringList() << left + QStringLiteral(": destroyed(receivers 0)"));
    QVERIFY(!window->activePlugin);
    QCOMPARE(window->centralMessageLabel->text(), QStringLiteral("No supported device detected!"));
}

void TestMainWindowQM58x::nameInAnyCase()
{
    newWindow();
    const int board = env.kit.attach("qm582-receiver"); // listed as fixturea_PLUGIN
    pump();
    // The listed name "fixturea_PLUGIN" is matched regardless of letter case and resolves to
    // FixtureA_plugin.so.
    QCOMPARE(window->activePluginFile, QStringLiteral("FixtureA_plugin.so"));
    QCOMPARE(window->windowTitle(), QStringLiteral("FixtureA Evaluation Suite"));
    // The plugin is set up with this board's own id, 0xC42A, and not FixtureA's usual 0xC446.
    QCOMPARE(hostCalls().first(), QStringLiteral("FixtureA: setupCommunication(%1,c42a)").arg(hex(HostTestEnvironment::vendorId())));
    env.kit.remove(board);
    pump();
    QVERIFY(!window->activePlugin);
}

void TestMainWindowQM58x::loadFailures_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("message");
    // The vendor id in unpadded lower-case hex, the form the "board:vendor:product" strings below
    // use.
    const QString vid = QString::number(HostTestEnvironment::vendorId(), 16);
    QTest::newRow("no such file") << "board:" + vid + ":1002" << "Failed to load plugin Missing_plugin";
    // A name holding a path is not loaded, even though the fixture it points to exists.
    QTest::newRow("name with a path") << "board:" + vid + ":1005" << "Failed to load plugin ../plugins/FixtureA_plugin";
    QTest::newRow("other identifier") << "board:" + vid + ":1003"
                                      << "Loading plugin Other_plugin.so failed (incompatible plugin).";
    QTest::newRow("not a plugin") << "board:" + vid + ":1004"
                                  << "Loading plugin Broken_plugin.so failed (incompatible plugin).";
    // The bridge board has no listed plugin name, so the message ends after "plugin ".
    QTest::newRow("bridge board") << "board:0547:2131" << "Failed to load plugin ";
}

void TestMainWindowQM58x::loadFailures()
{
    QFETCH(QString, board);
    QFETCH(QString, message);
    newWindow();
    // A positive id shows the "board:vendor:product" string was accepted by the kit.
    QVERIFY(env.kit.attach(board.toStdString()) > 0);
    pump();
    QVERIFY(!window->activePlugin);
    QVERIFY(window->activePluginFile.isEmpty());
    QVERIFY(hostCalls().isEmpty());
    QCOMPARE(window->centralMessageLabel->text(), message);
    // USB status turns green whenever a board is present, even when its plugin fails to load.
    QCOMPARE(window->usbStatusLabel->styleSheet(), QStringLiteral("background-color: green"));
    // The default title stays, because no plugin set its own.
    QCOMPARE(window->windowTitle(), QStringLiteral("QM58x Evaluation Suite"));
}

void TestMainWindowQM58x::missingRegisterDescription_data()
{
    QTest::addColumn<bool>("removeWhileOpen");
    QTest::newRow("warning") << false;
    QTest::newRow("board removed while the warning is open") << true;
}

void TestMainWindowQM58x::missingRegisterDescription()
{
    QFETCH(bool, removeWhileOpen);
    QString expected;
    // Building a RegisterMap from the absent file gives the exact QString the window is expected
    // to show in its warning.
    try {
        RegisterMap map(nullptr, nullptr, QStringLiteral("fixtureb_register_map.xml"));
    } catch (const QString &error) {
        expected = error;
    }
    QVERIFY(!expected.isEmpty());

    newWindow();
    const int board = env.kit.attach(boardB);
    bool pluginKeptWhileOpen = false;
    // When the row asks for it, the board is removed while the warning is open, and processEvents
    // delivers the removal inside the modal.
    onModal = [&](QWidget *w) {
        if (removeWhileOpen) {
            env.kit.remove(board);
            QCoreApplication::processEvents();
            pluginKeptWhileOpen = window->activePlugin != nullptr;
        }
        w->close();
    };
    pump();

    // Exactly one modal: the register map warning, parented to the main window.
    QCOMPARE(closer->seen.size(), 1);
    QCOMPARE(closer->seen[0].title, QStringLiteral("Register Map"));
    QCOMPARE(closer->seen[0].text, expected);
    QCOMPARE(closer->seen[0].parent.data(), static_cast<QWidget *>(window.get()));

    // No setRegisterMap entry, because the map failed to load.
    QStringList calls = activationCalls(QStringLiteral("FixtureB"), 0xC441, false);
    if (removeWhileOpen) {
        // The removal waited for the activation to end.
        QVERIFY(pluginKeptWhileOpen);
        // The destroy comes after the full activation, so the removal seen inside the warning was
        // handled only once activation returned.
        QCOMPARE(hostCalls(), calls << "FixtureB: destroyed(receivers 0)");
        QVERIFY(!window->activePlugin);
        QCOMPARE(window->centralMessageLabel->text(), QStringLiteral("No supported device detected!"));
        return;
    }
    QCOMPARE(hostCalls(), calls);
    QVERIFY(window->activePlugin);
    // Without a map there is no map window, and the View entry is disabled.
    QVERIFY(!window->registerMapWindow);
    QVERIFY(!window->regMapAct->isEnabled());
    // The trace window's register box reaches the board; without a map "Chip Status" has no list.
    QVERIFY(window->traceWindow->comm);
    QVERIFY(!window->traceWindow->pbSaveChipStatus->isEnabled());
    QVERIFY(window->centralWidget()->findChild<QLabel *>(QStringLiteral("fixtureTab")));
    // FixtureB's activation does not add the firmware action; upgradeNotOffered relies on this.
    QVERIFY(!window->helpMenu->actions().contains(window->firmwareAct));
    QCOMPARE(window->aboutDialog->ui.pluginVersionLabel->text(), QStringLiteral("Plugin version 2.0"));
}

void TestMainWindowQM58x::pluginChoice_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("activated"); // file name, empty for none
    QTest::addColumn<QString>("message");
    QTest::newRow("OK on the first") << "ok" << "FixtureA_plugin.so" << "";
    QTest::newRow("second chosen") << "second" << "FixtureB_plugin.so" << "";
    QTest::newRow("Escape") << "escape" << "" << "Failed to load plugin PluginDialog";
    QTest::newRow("board removed while open") << "remove" << "" << "No supported device detected!";
}

void TestMainWindowQM58x::pluginChoice()
{
    QFETCH(QString, action);
    QFETCH(QString, activated);
    QFETCH(QString, message);
    // Copied so that choosing FixtureB activates it with a map, matching activationCalls with its
    // default.
    copyDescription(QStringLiteral("fixtureb_register_map.xml"));
    newWindow();
    const int board = env.attachPlain(0x1001);
    QStringList candidates;
    QPointer<QWidget> parent;
    // Only the first modal holding a combo box is answered; every other modal, and any later
    // chooser, is just closed.
    onModal = [&](QWidget *w) {
        QComboBox *combo = w->findChild<QComboBox *>();
        if (!combo || !candidates.isEmpty()) {
            w->close();
            return;
        }
        for (int i = 0; i < combo->count(); ++i)
            candidates << combo->itemText(i);
        parent = w->parentWidget();
        // Escape is sent without closing the dialog; the row expects nothing to be activated.
        if (action == QLatin1String("escape")) {
            QTest::keyClick(w, Qt::Key_Escape);
            return;
        }
        if (action == QLatin1String("second"))
            combo->setCurrentIndex(1);
        // Removed while the chooser is open. The row expects no activation and the "no device"
        // message afterwards.
        if (action == QLatin1String("remove")) {
            env.kit.remove(board);
            QCoreApplication::processEvents();
        }
        // The ok and second rows end here, and their expectations show that close activates the
        // current choice.
        w->close();
    };
    pump();

    // value(0) yields an empty entry when nothing was seen, so the comparison fails rather than
    // indexing out of range.
    QCOMPARE(closer->seen.value(0).className, QStringLiteral("ChoosePluginDialog"));
    QCOMPARE(candidates, QStringList() << "FixtureA_plugin.so" << "FixtureB_plugin.so");
    QCOMPARE(parent.data(), static_cast<QWidget *>(window.get()));
    // The scan left a root object of each plugin.
    QVERIFY(fixtureAddress("FixtureA", "trace") && fixtureAddress("FixtureB", "trace"));

    QCOMPARE(window->activePluginFile, activated);
    if (activated.isEmpty()) {
        QVERIFY(!window->activePlugin);
        QVERIFY(hostCalls().isEmpty());
        QCOMPARE(window->centralMessageLabel->text(), message);
        return;
    }
    // "FixtureB_plugin.so" gives "FixtureB", the prefix the plugin uses in the log.
    const QString plugin = activated.section(QLatin1Char('_'), 0, 0);
    // The plugin is set up with the chooser board's id, 0x1001.
    QCOMPARE(hostCalls(), activationCalls(plugin, 0x1001));
    QCOMPARE(window->windowTitle(), plugin + QStringLiteral(" Evaluation Suite"));
}

void TestMainWindowQM58x::closeAndDeletionOrder()
{
    // Both settings stores are emptied, so the checks below can only see values written by this
    // close. Each temporary is destroyed at the end of its statement.
    std::unique_ptr<QSettings>(new QSettings(QStringLiteral("vantorix"), QStringLiteral("QM58x Evaluation Suite")))->clear();
    std::unique_ptr<QSettings>(new QSettings(QStringLiteral("vantorix"), QStringLiteral("XNE GUI")))->clear();
    newWindow();
    env.kit.attach(boardA);
    pump();
    window->show();
    window->viewRegMap();
    window->viewTraceWindow();
    QVERIFY(window->registerMapWindow->isVisible());
    QVERIFY(window->traceWindow->isVisible());
    markDestruction(window->registerMapWindow, QStringLiteral("host: map destroyed"));
    markDestruction(window->traceWindow, QStringLiteral("host: trace window destroyed"));
    clearCalls();

    // close() returning true means the window accepted the close.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QVERIFY(!window->registerMapWindow->isVisible());
    QVERIFY(!window->traceWindow->isVisible());
    // Closing only hides the windows; nothing is destroyed until the window object is deleted
    // below.
    QVERIFY(hostCalls().isEmpty());
    QSettings mainSettings(QStringLiteral("vantorix"), QStringLiteral("QM58x Evaluation Suite"));
    // The main window saves its position when it closes.
    QVERIFY(mainSettings.contains(QStringLiteral("VTXMainWindow/pos")));
    QSettings mapSettings(QStringLiteral("vantorix"), QStringLiteral("XNE GUI"));
    // The map window's visibility is stored in its own settings store, as true because it was
    // shown.
    QCOMPARE(mapSettings.value(QStringLiteral("RegMap_Window/visible")).toBool(), true);

    window.reset();
    // Deleting the window destroys the map first, then the trace window, then the plugin's root
    // object.
    QCOMPARE(hostCalls(), QStringList() << "host: map destroyed"
                                        << "host: trace window destroyed"
                                        << "FixtureA: destroyed(receivers 0)");
}

void TestMainWindowQM58x::aboutPlugins()
{
    newWindow();
    // Opens the plugin list as a modal of the main window; the closer records it and closes it.
    window->aboutPlugins();
    QCOMPARE(closer->seen.size(), 1);
    QCOMPARE(closer->seen[0].className, QStringLiteral("PluginDialog"));
    QCOMPARE(closer->seen[0].parent.data(), static_cast<QWidget *>(window.get()));
}

void TestMainWindowQM58x::symbolIsolation()
{
    copyDescription(QStringLiteral("fixtureb_register_map.xml"));
    // The main program's own trace model; its rowsInserted signal is spied on before any plugin
    // runs.
    QVERIFY(traceBufferModel);
    QSignalSpy hostRows(traceBufferModel, &QAbstractItemModel::rowsInserted);
    newWindow();

    struct Seen
    {
        VTXTrace *trace;
        QStandardItemModel *model;
        int newRows;
    };
    // Attaches the board, runs Readout, counts the rows that reading added to the plugin's trace
    // model, then removes the board so the next call starts without a plugin. Without a plugin it
    // returns all zeros.
    auto readThrough = [&](const char *boardName) -> Seen {
        const int board = env.kit.attach(boardName);
        pump();
        VTXPluginInterface *plugin = window->activePlugin;
        if (!plugin)
            return {nullptr, nullptr, 0};
        QStandardItemModel *model = plugin->pluginTraceModel();
        const int before = model ? model->rowCount() : 0;
        env.kit.clearLog();
        window->readoutAct->trigger();
        const bool reads = registerReads(env.kit, board) > 0;
        // newRows stays 0 unless the model exists and the board was really read, so a model that
        // grew for another reason does not count.
        const Seen seen{plugin->pluginTrace(), model, model && reads ? model->rowCount() - before : 0};
        env.kit.remove(board);
        pump();
        return seen;
    };
    const Seen a = readThrough(boardA);
    const Seen b = readThrough(boardB);

    // Each plugin's accesses reached its own trace core; the main program's buffer stayed empty.
    QVERIFY(a.model && b.model);
    QVERIFY(a.newRows > 0);
    QVERIFY(b.newRows > 0);
    QVERIFY(a.model != b.model);
    QVERIFY(a.model != traceBufferModel && b.model != traceBufferModel);
    QCOMPARE(traceBufferModel->rowCount(), 0);
    QCOMPARE(hostRows.count(), 0);

    // Three trace objects and two command mutexes in one process.
    QVERIFY(a.trace && b.trace);
    QVERIFY(a.trace != b.trace);
    // globalTrace is the main program's trace object; each plugin has a separate one.
    QVERIFY(a.trace != &globalTrace && b.trace != &globalTrace);
    QCOMPARE(fixtureAddress("FixtureA", "trace"), quintptr(a.trace));
    QCOMPARE(fixtureAddress("FixtureB", "trace"), quintptr(b.trace));
    // fixtureAddress reads the address a fixture reports for the named object; a different mutex
    // address per plugin shows each library has its own.
    const quintptr mutexA = fixtureAddress("FixtureA", "commandMutex");
    const quintptr mutexB = fixtureAddress("FixtureB", "commandMutex");
    QVERIFY(mutexA && mutexB);
    QVERIFY(mutexA != mutexB);
}

void TestMainWindowQM58x::upgrade()
{
    // 120 bytes, an image small enough to fit the flash in one erase and three program packets.
    const QByteArray bytes = imageBytes(120);
    writeImage(bytes);
    std::shared_ptr<GatedBootloader> bootloader;
    // Keeps the bootloader the upgrade creates so the test can open its gate; cleanup drops this
    // factory because it holds the local by reference.
    setSimBootloaderFactory([&bootloader](std::shared_ptr<SimBoard> application) -> std::shared_ptr<SimBootloaderBoard> {
        bootloader = std::make_shared<GatedBootloader>(application);
        return bootloader;
    });

    newWindow();
    const int board = env.kit.attach(boardA);
    pump();
    QVERIFY(window->activePlugin);
    clearCalls();
    env.kit.clearLog();

    // Fills in while the dialogs are open and is checked after trigger returns.
    struct
    {
        QString caption;
        QStringList filters;
        QString folder;
        QString label;
        int minimum = -1;
        int maximum = -1;
        Qt::WindowModality modality = Qt::NonModal;
        Qt::WindowFlags flags;
        int buttons = -1;
        bool waitCursor = false;
        bool keptOpen = false;
        QList<int> values;
        QString resultTitle;
        QString resultText;
        QWidget *resultParent = nullptr;
    } seen;
    QPointer<QProgressDialog> progressSeen;
    onModal = [&](QWidget *w) {
        // Records how the file dialog was set up, then picks the image.
        if (QFileDialog *dialog = qobject_cast<QFileDialog *>(w)) {
            seen.caption = dialog->windowTitle();
            seen.filters = dialog->nameFilters();
            seen.folder = dialog->directory().absolutePath();
            chooseImage(w, image());
        } else if (QProgressDialog *progress = qobject_cast<QProgressDialog *>(w)) {
            // Only the first appearance of the progress dialog is recorded and tested; later calls
            // for it return at once.
            if (progressSeen)
                return;
            progressSeen = progress;
            seen.label = progress->labelText();
            seen.minimum = progress->minimum();
            seen.maximum = progress->maximum();
            seen.modality = progress->windowModality();
            seen.flags = progress->windowFlags();
            seen.buttons = int(progress->findChildren<QPushButton *>().size());
            seen.waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            // The worker is held at its first packet: neither Escape nor a close ends the dialog.
            QTest::keyClick(progress, Qt::Key_Escape);
            progress->close();
            QCoreApplication::processEvents();
            seen.keptOpen = progress->isVisible();
            // Connected while the worker is held, so every value the bar shows after the gate
            // opens is recorded.
            connect(progress->findChild<QProgressBar *>(), &QProgressBar::valueChanged, this,
                    [&seen](int value) { seen.values << value; });
            if (bootloader)
                bootloader->open();
        } else if (QMessageBox *box = qobject_cast<QMessageBox *>(w)) {
            seen.resultTitle = box->windowTitle();
            seen.resultText = box->text();
            seen.resultParent = box->parentWidget();
            box->close();
        } else {
            w->close();
        }
    };
    // Runs the whole upgrade, with every dialog answered from onModal inside it.
    window->firmwareAct->trigger();
    // Opened again in case no progress dialog appeared, so the worker is not left held.
    if (bootloader)
        bootloader->open();

    QCOMPARE(seen.caption, QStringLiteral("Open Firmware File"));
    QCOMPARE(seen.filters, QStringList() << "Firmware Files (*.bin)");
    QCOMPARE(seen.folder, QDir::currentPath());
    QVERIFY(bootloader); // the board went into its bootloader
    bool switchSent = false;
    // Searches the kit log for an interrupt-out packet to this board whose first three bytes are
    // 0, 0xEB and 0.
    for (const SimLogEntry &e : env.kit.log())
        switchSent |= e.board == board && e.pipe == SimLogEntry::InterruptOut && e.data.size() > 2 && e.data[0] == 0
            && e.data[1] == 0xEB && e.data[2] == 0;
    QVERIFY(switchSent);

    QCOMPARE(seen.label, QStringLiteral("Updating Firmware..."));
    QCOMPARE(seen.minimum, 0);
    QCOMPARE(seen.maximum, 100);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    // No title bar, so no window manager can put a close button in it.
    QVERIFY(!(seen.flags & Qt::WindowCloseButtonHint));
    QVERIFY(seen.flags & Qt::CustomizeWindowHint);
    QVERIFY(!(seen.flags & Qt::WindowTitleHint));
    QVERIFY(!(seen.flags & Qt::WindowSystemMenuHint));
    QCOMPARE(seen.buttons, 0);
    QVERIFY(seen.waitCursor);
    QVERIFY(seen.keptOpen);
    QList<int> values;
    // Negative values are dropped because QProgressBar::reset sets the value to minimum() - 1,
    // here -1.
    for (int v : std::as_const(seen.values))
        if (v >= 0)
            values << v;
    // Three values, matching the three program packets counted below, ending at 100.
    QCOMPARE(values, QList<int>() << 46 << 93 << 100);
    // The wait cursor was pushed once and is gone after the upgrade.
    QVERIFY(!QApplication::overrideCursor());

    // The image went into the flash from the plugin's start address (0x100, 2-byte units).
    QCOMPARE(bootloader->erasePackets(), 1);
    QCOMPARE(bootloader->programPackets(), 3);
    QVERIFY(bootloader->started());
    const std::vector<uint8_t> flash = bootloader->flash();
    // The start address 0x100 in 2-byte units is byte 0x200, where the image must begin.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(flash.data()) + 0x200, bytes.size()), bytes);

    QCOMPARE(seen.resultTitle, QStringLiteral("Firmware Upgrade"));
    QCOMPARE(seen.resultText, QStringLiteral("Successfully downloaded firmware!\n") + reconnect);
    QCOMPARE(seen.resultParent, static_cast<QWidget *>(window.get()));

    // The plugin is gone; the board's coming and going during the upgrade was not followed.
    pump();
    // The plugin's log for the upgrade: firmwareInfo, enterBootloader and then its destruction.
    QCOMPARE(hostCalls(), prefixed(QStringLiteral("FixtureA"), {"firmwareInfo", "enterBootloader", "destroyed(receivers 0)"}));
    QVERIFY(!window->activePlugin);
    QVERIFY(!window->pluginComm);
    QVERIFY(!window->registerMapWindow);
    // The plugin file name is kept after the upgrade; it is cleared only when the board is seen
    // leaving.
    QCOMPARE(window->activePluginFile, QStringLiteral("FixtureA_plugin.so"));
    QCOMPARE(window->centralMessageLabel->text(), reconnect);
    QVERIFY(!window->centralWidget()->findChild<QLabel *>(QStringLiteral("fixtureTab")));
    // With the plugin gone nothing identifies the chip.
    QCOMPARE(window->chipStatusLabel->text(), QStringLiteral("Not identified"));
    QCOMPARE(window->chipStatusLabel->styleSheet(), QStringLiteral("background-color: red"));

    // Back on the bus, the board is not activated again until it has been seen leaving.
    const int back = env.boardWith(0xC446);
    QVERIFY(back > 0);
    // Called directly, as if the board came back; the log keeps its three entries and the
    // reconnect text stays.
    window->usbDeviceAttached(env.usbPath(back), HostTestEnvironment::vendorId(), 0xC446);
    QCOMPARE(hostCalls().size(), 3);
    QCOMPARE(window->centralMessageLabel->text(), reconnect);

    env.kit.remove(back);
    pump();
    // Seen leaving, the board clears the kept file name, and the next attach activates a new root
    // object.
    QVERIFY(window->activePluginFile.isEmpty());
    QCOMPARE(window->centralMessageLabel->text(), QStringLiteral("No supported device detected!"));
    const int before = constructions(QStringLiteral("FixtureA"));
    env.kit.attach(boardA);
    pump();
    QCOMPARE(constructions(QStringLiteral("FixtureA")), before + 1);
    QVERIFY(window->activePlugin);
    QCOMPARE(window->windowTitle(), QStringLiteral("FixtureA Evaluation Suite"));
}

void TestMainWindowQM58x::upgradeFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QString>("firstLine");
    // The factory returns no bootloader, so the switch finds none to talk to.
    QTest::newRow("no bootloader") << "none" << 120 << "Can't establish connection to bootloader";
    // The simulated bootloader rejects the second program block.
    QTest::newRow("second block fails") << "block" << 120 << "Can't program flash memory";
    // onModal deletes the image after choosing it, so the file exists when picked but cannot be
    // read.
    QTest::newRow("image unreadable") << "image" << 120 << "Can't read firmware";
    // From the plugin's start address 0x100 (byte 0x200) one byte more than the flash holds.
    QTest::newRow("image larger than the flash")
        << "" << int(SimBootloader::DefaultFlashSize) - 0x200 + 1 << "Can't program flash memory";
}

void TestMainWindowQM58x::upgradeFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, imageSize);
    QFETCH(QString, firstLine);
    writeImage(imageBytes(imageSize));
    // Captures fault by value, so the factory stays valid after the test returns.
    setSimBootloaderFactory([fault](std::shared_ptr<SimBoard> application) -> std::shared_ptr<SimBootloaderBoard> {
        if (fault == QLatin1String("none"))
            return nullptr;
        auto bootloader = std::make_shared<SimBootloader>(application);
        if (fault == QLatin1String("block"))
            bootloader->setFailAtBlock(2);
        return bootloader;
    });
    newWindow();
    env.kit.attach(boardA);
    pump();
    clearCalls();

    QString result;
    onModal = [&](QWidget *w) {
        if (qobject_cast<QFileDialog *>(w)) {
            chooseImage(w, image());
            if (fault == QLatin1String("image"))
                QFile::remove(image());
        } else if (QMessageBox *box = qobject_cast<QMessageBox *>(w)) {
            result = box->text();
            box->close();
        }
    };
    window->firmwareAct->trigger();

    // Each failure gives its own first line, followed by the same reconnect line the success
    // message has.
    QCOMPARE(result, firstLine + QLatin1Char('\n') + reconnect);
    // Even on failure the plugin entered the bootloader and was destroyed, as in a successful
    // upgrade.
    QCOMPARE(hostCalls(), prefixed(QStringLiteral("FixtureA"), {"firmwareInfo", "enterBootloader", "destroyed(receivers 0)"}));
    QVERIFY(!window->activePlugin);
    QCOMPARE(window->centralMessageLabel->text(), reconnect);
}

void TestMainWindowQM58x::upgradeResultText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Known codes map to fixed texts; an unlisted code such as 9, or a negative one, falls back to
    // "Failed with error code N".
    QTest::newRow("erase") << 2 << "Can't erase flash memory";
    QTest::newRow("start") << 4 << "Can't start programmed application";
    QTest::newRow("memory") << 6 << "Not enough memory!";
    QTest::newRow("unknown") << 9 << "Failed with error code 9";
    QTest::newRow("negative") << -1 << "Failed with error code -1";
}

void TestMainWindowQM58x::upgradeResultText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // A static member, so no window is needed.
    QCOMPARE(MainWindowQM58x::upgradeResultText(code), text);
}

void TestMainWindowQM58x::upgradeFileDialog_data()
{
    QTest::addColumn<bool>("withPlugin");
    QTest::addColumn<bool>("removeWhileOpen");
    QTest::newRow("cancelled without plugin") << false << false;
    QTest::newRow("cancelled with plugin") << true << false;
    QTest::newRow("board removed while open") << true << true;
}

void TestMainWindowQM58x::upgradeFileDialog()
{
    QFETCH(bool, withPlugin);
    QFETCH(bool, removeWhileOpen);
    writeImage(imageBytes(16));
    newWindow();
    // Without a plugin the board id stays 0 and is never used.
    const int board = withPlugin ? env.kit.attach(boardA) : 0;
    pump();
    clearCalls();
    bool pluginKeptWhileOpen = false;
    bool removed = false;
    onModal = [&](QWidget *w) {
        // Closing the file dialog cancels the upgrade.
        if (!removeWhileOpen) {
            w->close(); // cancelled
            return;
        }
        // The removal happens only once, since the handler may be called again for the same
        // dialog.
        if (!removed) {
            removed = true;
            env.kit.remove(board);
            QCoreApplication::processEvents();
            pluginKeptWhileOpen = window->activePlugin != nullptr;
        }
        // A file is still chosen after the removal; the row expects no upgrade to start anyway.
        chooseImage(w, image());
    };
    window->firmwareAct->trigger();

    // Only the file dialog appeared: no progress dialog and no result box.
    QCOMPARE(modalClasses(), QStringList() << "QFileDialog");
    if (removeWhileOpen) {
        // The removal was handled after the dialog, and the upgrade did not start.
        QVERIFY(pluginKeptWhileOpen);
        QCOMPARE(hostCalls(), QStringList() << "FixtureA: destroyed(receivers 0)");
        QCOMPARE(window->centralMessageLabel->text(), QStringLiteral("No supported device detected!"));
        return;
    }
    // A cancelled dialog leads to no plugin call at all, not even firmwareInfo.
    QVERIFY(hostCalls().isEmpty());
    QCOMPARE(window->activePlugin != nullptr, withPlugin);
    if (withPlugin) {
        // The plugin stays connected after the cancel, and removing its board still destroys it.
        env.kit.remove(board);
        pump();
        QCOMPARE(hostCalls(), QStringList() << "FixtureA: destroyed(receivers 0)");
    }
}

void TestMainWindowQM58x::upgradeNotOffered()
{
    writeImage(imageBytes(16));
    newWindow();
    // FixtureB's description is absent, so its activation opens a warning that the closer shuts.
    const int board = env.kit.attach(boardB); // its register map warning is closed
    pump();
    QVERIFY(window->activePlugin);
    QVERIFY(!window->helpMenu->actions().contains(window->firmwareAct));
    clearCalls();
    closer->seen.clear();
    onModal = [&](QWidget *w) { chooseImage(w, image()); };
    // Called directly, because the menu offers no firmware entry for this plugin.
    window->upgradeFirmware();

    // The file dialog is answered first; then firmwareInfo tells the host there is no upgrade, and
    // a message box says so.
    QCOMPARE(modalClasses(), QStringList() << "QFileDialog" << "QMessageBox");
    QCOMPARE(closer->seen.last().title, QStringLiteral("Firmware Upgrade"));
    QCOMPARE(closer->seen.last().text, QStringLiteral("Plugin does not provide Firmware Upgrade mechanism."));
    // Only firmwareInfo is called; the board is not sent into a bootloader.
    QCOMPARE(hostCalls(), QStringList() << "FixtureB: firmwareInfo");
    QVERIFY(window->activePlugin);
    // The detector was left connected.
    env.kit.remove(board);
    pump();
    QCOMPARE(hostCalls().last(), QStringLiteral("FixtureB: destroyed(receivers 0)"));
}

// Generates main, which creates the application object and runs every private slot of the class.
QTEST_MAIN(TestMainWindowQM58x)
#include "tst_mainwindowqm58x.moc"
