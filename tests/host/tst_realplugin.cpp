// The host with the real chip plugins on the simulated kit. The QM583 plugin on its receiver
// board: activation, the register map reading the board through the plugin's communication object
// without a row in the main program's trace buffer, a firmware upgrade and the unload; the trace
// window on that board, and the board going while the window runs a program. The QM581 and QM582
// plugins on each board of their kits: identification, the tabs filled from the board, the map
// read and the removal.

#include "hosttestsupport.h"

#include "registermap.h"
#include "registertable.h"
#include "simkit/simbootloader.h"
#include "vtxaboutdialog.h"
#include "vtxcommunication.h"
#include "vtxplugininterface.h"
#include "vtxtraceplayerinterface.h"
#include "vtxtracewindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <functional>

using namespace platform;

namespace {

QString hexText(int n)
{
    return QStringLiteral("0x%1").arg(n, 0, 16);
}

QList<QStringList> rowsOf(const QStandardItemModel *model)
{
    QList<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << (model->item(r, c) ? model->item(r, c)->text() : QString());
        rows << cells;
    }
    return rows;
}

// Runs a step of the test's own in the middle of the GUI thread's sleep of a given length.
class SteppingClock : public ManualClock
{
public:
    int64_t stepAtUs = -1;
    std::function<void()> step;

    void sleepUs(int64_t us) override
    {
        // Other threads sleep here too: only the GUI thread looks at the step.
        if (QThread::currentThread() == qApp->thread() && us == stepAtUs && step) {
            const std::function<void()> now = std::move(step);
            step = nullptr;
            now();
        }
        ManualClock::sleepUs(us);
    }
};

// Notches of the wheel over the middle of the widget (negative: towards the user), as the window
// system delivers them: to the window, so that a turn the widget ignores goes on to its parents.
void turnWheel(QWidget *over, int notches)
{
    QWidget *window = over->window();
    const QPoint centre = over->rect().center();
    QWheelEvent event(over->mapTo(window, centre), over->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(window->windowHandle(), &event); // sendEvent would mark it as the program's own
}

int valueOf(const QWidget *control)
{
    if (const auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentIndex();
    return qobject_cast<const QSpinBox *>(control)->value();
}

int outputReports(const SimKit &kit)
{
    int n = 0;
    for (const SimLogEntry &e : kit.log())
        n += e.pipe == SimLogEntry::InterruptOut || e.pipe == SimLogEntry::ControlOut;
    return n;
}

} // namespace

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
        QVERIFY(!window->traceWindow->comm && !window->traceWindow->player->comm);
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

    // The trace window on the active board: its register box, "Chip Status", program files and
    // player reach the board beside the map's read-out, and its accesses are rows of its trace.
    void traceWindowOnTheBoard()
    {
        env.reset();
        env.writeDeviceList({{0xC446, QStringLiteral("QM583_plugin")}});
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
        const int id = env.kit.attach("qm583-receiver");
        const std::shared_ptr<SimBoard> board = env.kit.board(id);
        auto window = std::make_unique<TestWindow>();
        QVERIFY(window->activePlugin && window->registerMapWindow);
        VTXTraceWindow *w = window->traceWindow;
        QVERIFY(w->comm && w->player->comm == w->comm);
        QVERIFY(w->pbSaveChipStatus->isEnabled());
        const QString program = env.work.filePath(QStringLiteral("program.xml"));
        QStringList warnings;
        w->dialogs.getSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &) { return program; };
        w->dialogs.getOpenFileName = w->dialogs.getSaveFileName;
        w->dialogs.warning = [&](QWidget *, const QString &, const QString &text) { warnings << text; };
        window->viewTraceWindow();

        // Ctrl+R reads through the plugin and leaves no row; the window reads what the map shows.
        board->setReg(2, 0x21);
        window->readoutAct->trigger();
        pump();
        auto *table = window->registerMapWindow->findChild<RegisterTable *>();
        QCOMPARE(table->rowValue(2), 0x21);
        QCOMPARE(traceBufferModel->rowCount(), 0);
        w->leRegister->setText("2");
        w->pbReadRegister->click();
        QCOMPARE(w->leValue->text(), QString("0x21"));

        // Write and Modify with verify reach the board, and the map follows them.
        w->cbVerifyEnable->setChecked(true);
        w->cbAddToProgram->setChecked(true);
        w->cbHexFormat->setChecked(true);
        const auto access = [w](QPushButton *button, const QString &reg, const QString &value, const QString &mask) {
            w->leRegister->setText(reg);
            w->leValue->setText(value);
            w->leMask->setText(mask);
            button->click();
        };
        access(w->pbWriteRegister, "3", "47", "");
        access(w->pbWriteRegister, "0", "1", ""); // bit 0 is read-only: the verify fails
        access(w->pbModifyRegister, "4", "05", "0f");
        QCOMPARE(int(board->reg(3)), 0x47);
        QCOMPARE(int(board->reg(0)), 0x00);
        QCOMPARE(int(board->reg(4)), 0x15);
        pump();
        QCOMPARE(table->rowValue(3), 0x47);
        QCOMPARE(table->rowValue(4), 0x15);
        // A typo is refused and sends nothing.
        env.kit.clearLog();
        access(w->pbWriteRegister, "zz", "1", "");
        QCOMPARE(warnings.size(), 1);
        QVERIFY(env.kit.log().empty());
        QCOMPARE(rowsOf(traceBufferModel),
                 QList<QStringList>({{"Read", "0x2", "0xff", "0x21", "OK", "Read Register 0x2"},
                                     {"Write", "0x3", "0xff", "0x47", "OK", "Write Register 0x3"},
                                     {"Write", "0x0", "0xff", "0x1", "Verify Error", "Write Register 0x0"},
                                     {"Modify", "0x4", "0xf", "0x15", "OK", "Modify Register 0x4, mask 0xf"}}));
        QCOMPARE(rowsOf(w->programModel),
                 QList<QStringList>({{"Write", "0x3", "0xFF", "0x47", "", ""},
                                     {"Write", "0x0", "0xFF", "0x1", "Verify Error", ""},
                                     {"Modify", "0x4", "0xf", "0x5", "", ""}}));

        // "Chip Status": the map's registers as they stand on the board; level 99 leaves no row.
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
        w->pbClearProgram->click();
        w->pbSaveChipStatus->click();
        const QList<unsigned char> addresses = window->registerMapWindow->registerAddresses();
        QVERIFY(addresses.contains(3) && addresses.contains(4));
        QList<QStringList> snapshot;
        for (const unsigned char a : addresses)
            snapshot << QStringList{"Write", hexText(a), "0xFF", hexText(board->reg(a)), "", "Write Register " + hexText(a)};
        QCOMPARE(rowsOf(w->programModel), snapshot);
        QCOMPARE(traceBufferModel->rowCount(), 0);

        // Saved, loaded back and run: the board gets the snapshot again, each write a row.
        w->pbSaveProgram->click();
        w->pbClearProgram->click();
        w->pbLoadProgram->click();
        QCOMPARE(rowsOf(w->programModel), snapshot);
        board->setReg(3, 0);
        board->setReg(4, 0);
        w->cbVerifyEnable->setChecked(false);
        w->pbRun->click();
        QCOMPARE(int(board->reg(3)), 0x47);
        QCOMPARE(int(board->reg(4)), 0x15);
        QList<QStringList> written;
        for (const QStringList &row : snapshot)
            written << QStringList{"Write", row.at(1), "0xff", row.at(3), "OK", "Write Register " + row.at(1)};
        QCOMPARE(rowsOf(traceBufferModel), written);
        QCOMPARE(warnings.size(), 1);

        window.reset();
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
    }

    void wheelOverAControl_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<int>("page"); // the plugin's tab, or -1 for the trace window's form
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        const QString receiver = QStringLiteral("qm583-receiver");
        const QString transmitter = QStringLiteral("qm583-transmitter");
        QTest::newRow("receiver combo box") << receiver << 0 << "dataRate_cb" << false;
        QTest::newRow("receiver combo box, focused") << receiver << 0 << "dataRate_cb" << true;
        QTest::newRow("transmitter spin box") << transmitter << 1 << "durationOfCarrierBurst_sb" << false;
        QTest::newRow("transmitter spin box, focused") << transmitter << 1 << "durationOfCarrierBurst_sb" << true;
        // The trace level has the focus when the window opens; the buffer size has not.
        QTest::newRow("trace window spin box") << receiver << -1 << "sbTraceBufferSize" << false;
    }

    // On a window smaller than its form, the wheel over a control nobody picked scrolls the form
    // and leaves the control and the board alone; a control with the focus takes the turn.
    void wheelOverAControl()
    {
        QFETCH(QString, board);
        QFETCH(int, page);
        QFETCH(QString, control);
        QFETCH(bool, focused);
        env.reset();
        env.writeDeviceList({{0xC446, QStringLiteral("QM583_plugin")}});
        env.kit.attach(board.toStdString());
        auto window = std::make_unique<TestWindow>();
        QVERIFY(window->activePlugin);
        QWidget *shown = window.get();
        QScrollArea *area = window->traceWindow->formArea;
        if (page >= 0) {
            auto *tabs = window->centralWidget()->findChild<QTabWidget *>();
            QVERIFY(tabs);
            tabs->setCurrentIndex(page);
            area = qobject_cast<QScrollArea *>(tabs->widget(page));
            window->setFixedSize(window->width(), 420);
            window->show();
        } else {
            window->viewTraceWindow();
            window->traceWindow->setFixedSize(window->traceWindow->width(), 300);
            shown = window->traceWindow;
        }
        QVERIFY(area);
        auto *target = area->widget()->findChild<QWidget *>(control);
        QVERIFY(target);
        waitUntil([shown] { return shown->isActiveWindow(); });
        QScrollBar *bar = area->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QVERIFY(target->visibleRegion().contains(target->rect().center()));
        if (focused)
            target->setFocus(Qt::TabFocusReason);
        QCOMPARE(target->hasFocus(), focused);
        const int before = valueOf(target);
        env.kit.clearLog();

        turnWheel(target, -1);
        pump();
        if (focused) {
            QVERIFY(valueOf(target) != before);
            QVERIFY(outputReports(env.kit) > 0);
            QCOMPARE(bar->value(), 0);
        } else {
            QCOMPARE(valueOf(target), before);
            QCOMPARE(outputReports(env.kit), 0);
            QVERIFY(bar->value() > 0);
            QVERIFY(!target->hasFocus());
        }
        window.reset();
    }

    // The board goes while the trace window runs a program: the rest of the program sends
    // nothing, every button still works, and the next activation hands the window the new plugin.
    void boardGoesWhileTheTraceWindowRuns()
    {
        env.reset();
        env.writeDeviceList({{0xC446, QStringLiteral("QM583_plugin")}});
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
        // Before the window: the plugin's threads sleep on it until the plugin is gone.
        SteppingClock clock;
        const ScopedClock installed(&clock);
        const int id = env.kit.attach("qm583-receiver");
        const std::shared_ptr<SimBoard> board = env.kit.board(id);
        auto window = std::make_unique<TestWindow>();
        QVERIFY(window->activePlugin);
        VTXTraceWindow *w = window->traceWindow;
        w->dialogs.getSaveFileName = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
        w->dialogs.getOpenFileName = w->dialogs.getSaveFileName;
        QStringList warnings;
        w->dialogs.warning = [&](QWidget *, const QString &, const QString &text) { warnings << text; };
        window->viewTraceWindow();
        addProgramRow(w->programModel, {"Write", "3", "0xFF", "11", "", ""});
        addProgramRow(w->programModel, {"Delay", "", "", "777", "", ""});
        addProgramRow(w->programModel, {"Write", "3", "0xFF", "22", "", ""});
        addProgramRow(w->programModel, {"Read", "3", "0xFF", "", "", ""});

        clock.stepAtUs = 777000;
        bool gone = false;
        clock.step = [&] {
            env.kit.remove(id);
            pump();
            gone = !window->activePlugin;
        };
        w->pbRun->click();
        QVERIFY(gone);
        QVERIFY(!w->comm && !w->player->comm);
        QVERIFY(!w->pbSaveChipStatus->isEnabled());
        QCOMPARE(int(board->reg(3)), 0x11);
        QCOMPARE(rowsOf(traceBufferModel), QList<QStringList>({{"Write", "0x3", "0xff", "0x11", "OK", "Write Register 0x3"}}));

        w->leRegister->setText("3");
        w->leValue->setText("33");
        w->cbAddToProgram->setChecked(true);
        QSignalSpy traced(traceBufferModel, &QAbstractItemModel::rowsInserted);
        const QList<QAbstractButton *> buttons = w->findChildren<QAbstractButton *>();
        QVERIFY(buttons.size() > 20);
        for (QAbstractButton *button : buttons) {
            button->click();
            pump();
        }
        QCOMPARE(traced.count(), 0);
        QVERIFY(warnings.isEmpty());

        // Plugged in again: the window reaches the new plugin's board.
        const int again = env.kit.attach("qm583-receiver");
        pump();
        QVERIFY(window->activePlugin && w->comm);
        QVERIFY(w->pbSaveChipStatus->isEnabled());
        w->cbHexFormat->setChecked(true);
        w->leRegister->setText("3");
        w->leValue->setText("44");
        w->pbWriteRegister->click();
        QCOMPARE(int(env.kit.board(again)->reg(3)), 0x44);

        window.reset();
        traceBufferModel->removeRows(0, traceBufferModel->rowCount());
    }

private:
    HostTestEnvironment env;
};

QTEST_MAIN(TestRealPlugin)
#include "tst_realplugin.moc"
