#pragma once

#include "boardcommand.h"
#include "chipplugin.h"
#include "clock.h"
#include "receivertab.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// The plugin's communication object as the root object sets it up for a chip's board: the
// boards do not number their reports and take them on the interrupt pipes.
inline USBHIDCommunication *pluginComm(platform::SimChip chip = platform::SimChip::QM583)
{
    const int productId = platform::simKitProductId(chip);
    auto *c = new USBHIDCommunication(productId);
    ChipPlugin::configureCommunication(c, platform::simBoardVendorId(), quint16(productId));
    return c;
}

// Time for a receiver tab and its ticker: sleeps of the GUI thread pass at once and move the time
// on; the ticker's sleeps wait until the test (or a GUI sleep) moves the time past their end, or
// until the thread is asked to stop.
class TickClock : public platform::Clock
{
public:
    int64_t nowUs() override
    {
        std::lock_guard<std::mutex> lock(m);
        return now;
    }
    void sleepUs(int64_t us) override
    {
        if (us <= 0)
            return;
        std::unique_lock<std::mutex> lock(m);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            now += us;
            guiSlept += us;
            cv.notify_all();
            return;
        }
        const int64_t end = now + us;
        sleeperEnd = end;
        while (now < end && !QThread::currentThread()->isInterruptionRequested())
            cv.wait_for(lock, std::chrono::milliseconds(1));
        sleeperEnd = -1;
    }
    void advanceMs(int64_t ms)
    {
        std::lock_guard<std::mutex> lock(m);
        now += ms * 1000;
        cv.notify_all();
    }
    // The end of the sleep the ticker is in, -1 when it is not sleeping.
    int64_t sleeper()
    {
        std::lock_guard<std::mutex> lock(m);
        return sleeperEnd;
    }
    int64_t guiSleptMs()
    {
        std::lock_guard<std::mutex> lock(m);
        return guiSlept / 1000;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    int64_t now = 0;
    int64_t guiSlept = 0;
    int64_t sleeperEnd = -1;
};

// A chip's receiver board with register reads and queries that a test can silence.
class MutableReceiver : public platform::SimReceiverBoard
{
public:
    explicit MutableReceiver(platform::SimChip chip)
        : SimReceiverBoard(chip)
    {
    }
    std::set<uint8_t> mutedReads;     // registers whose read gets no answer
    std::set<uint8_t> mutedCommands;  // command bytes that get no answer
    std::map<uint8_t, int> mutedOnce; // registers whose next n reads get no answer

protected:
    void handleReport(const uint8_t *payload) override
    {
        if (payload[0] == 0x02 && mutedReads.count(payload[1]))
            return;
        if (payload[0] == 0x02 && mutedOnce[payload[1]] > 0) {
            --mutedOnce[payload[1]];
            return;
        }
        if (mutedCommands.count(payload[0]))
            return;
        SimReceiverBoard::handleReport(payload);
    }
};

struct Write
{
    int reg;
    int value;
};

// Register writes (01 rr vv) in the kit's log, of one register or of all (reg -1).
inline std::vector<Write> registerWrites(const platform::SimKit &kit, int reg = -1)
{
    std::vector<Write> out;
    for (const platform::SimLogEntry &e : kit.log())
        if (e.pipe == platform::SimLogEntry::InterruptOut && e.data.size() > 3 && e.data[1] == 0x01
            && (reg < 0 || e.data[2] == reg))
            out.push_back({e.data[2], e.data[3]});
    return out;
}

// Register reads (02 rr) of one register in the kit's log.
inline int registerReads(const platform::SimKit &kit, int reg)
{
    int n = 0;
    for (const platform::SimLogEntry &e : kit.log())
        n += e.pipe == platform::SimLogEntry::InterruptOut && e.data.size() > 2 && e.data[1] == 0x02 && e.data[2] == reg;
    return n;
}

// Board commands in the kit's log (everything but register traffic), as hex of bytes 1 and 2.
inline QStringList boardCommands(const platform::SimKit &kit)
{
    QStringList out;
    for (const platform::SimLogEntry &e : kit.log())
        if (e.pipe == platform::SimLogEntry::InterruptOut && e.data.size() > 2 && e.data[1] != 0x01 && e.data[1] != 0x02)
            out << QString::asprintf("%02x%02x", e.data[1], e.data[2]);
    return out;
}


// The widgets Tab reaches on the page, in focus order; a spin box's own line edit is left out.
inline QStringList focusChain(QWidget *page)
{
    QStringList chain;
    for (QWidget *x = page->nextInFocusChain(); x != page; x = x->nextInFocusChain())
        if ((x->focusPolicy() & Qt::TabFocus) && !x->objectName().startsWith(QLatin1String("qt_")))
            chain << x->objectName();
    return chain;
}

// Makes a widget usable by the user: it and its parents up to top enabled.
inline void enableUpTo(QWidget *widget, QWidget *top)
{
    for (QWidget *x = widget; x && x != top; x = x->parentWidget())
        x->setEnabled(true);
}

// Checks the one widget of this name below page: its class, its parent's name and its text (a
// button's or label's text, a group box's title). The caller stops when the test has failed.
inline void checkFormWidget(QWidget *page, const QString &name, const QString &className,
                            const QString &parentName, const QString &text)
{
    const QList<QWidget *> found = page->findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *x = found.first();
    QCOMPARE(QString::fromLatin1(x->metaObject()->className()), className);
    QCOMPARE(x->parentWidget()->objectName(), parentName);
    if (auto *b = qobject_cast<QAbstractButton *>(x))
        QCOMPARE(b->text(), text);
    else if (auto *l = qobject_cast<QLabel *>(x))
        QCOMPARE(l->text(), text);
    else if (auto *g = qobject_cast<QGroupBox *>(x))
        QCOMPARE(g->title(), text);
}

// What a tab test runs on: the test clock, the simulated kit with one board, the plugin's
// communication object on it, and the tab. The test's init calls setUpKit, its cleanup
// tearDownKit.
template <class TestClock, class Board, class Tab> class TabTestKit
{
protected:
    std::unique_ptr<TestClock> testClock;
    std::unique_ptr<platform::ScopedClock> scoped;
    std::unique_ptr<platform::SimKit> kit;
    std::shared_ptr<Board> board;
    USBHIDCommunication *comm = nullptr;
    Tab *tab = nullptr;

    void setUpKit(std::shared_ptr<Board> onlyBoard, platform::SimChip chip)
    {
        // A by-name connection that finds no widget or signal warns: fail on it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("connectSlotsByName|QObject::connect")));
        testClock = std::make_unique<TestClock>();
        scoped = std::make_unique<platform::ScopedClock>(testClock.get());
        kit = std::make_unique<platform::SimKit>();
        platform::HidBackend::setInstance(kit.get());
        board = std::move(onlyBoard);
        kit->attach(board);
        comm = pluginComm(chip);
    }

    void tearDownKit()
    {
        delete tab;
        tab = nullptr;
        comm->disconnectDevice();
        delete comm;
        comm = nullptr;
        platform::HidBackend::setInstance(nullptr);
        kit.reset();
        board.reset();
        scoped.reset();
        testClock.reset();
    }

    template <class T> T *w(const char *name) const
    {
        T *x = tab->template findChild<T *>(QLatin1String(name));
        if (!x)
            qFatal("no widget %s", name);
        return x;
    }
};

// A receiver tab test: the tab on its chip's receiver board, with the ticker's clock.
class ReceiverTabTest : public TabTestKit<TickClock, MutableReceiver, ReceiverTab>
{
protected:
    // The tab as the plugin root makes it; connected: the board is opened and identified.
    void makeTab(const ReceiverTabDescription &description, bool connectBoard)
    {
        tab = new ReceiverTab(comm, description);
        QObject::connect(comm, &VTXCommunication::connectionChanged, tab, &ReceiverTab::onConnectionChanged);
        if (connectBoard) {
            QCOMPARE(comm->connectDevice(), 0);
            QCOMPARE(comm->boardKind, int(BoardCommand::ReceiverBoard));
        }
        kit->clearLog();
        board->clearActions();
    }

    // A bound control of the tab's form follows its field of a register value read from the
    // board, and one change by the user writes exactly that field, once.
    void checkBoundField(QWidget *control, int reg, int field, bool inverted)
    {
        const int others = 0xa5 & ~field & ~board->readOnlyMask(uint8_t(reg));
        auto *box = qobject_cast<QComboBox *>(control);
        auto *button = qobject_cast<QAbstractButton *>(control);
        QVERIFY(box || button);
        unsigned char v = 0;
        int after = 0;
        if (box) {
            board->setReg(uint8_t(reg), uint8_t(others | (field & -field))); // the field holds 1
            QCOMPARE(comm->readRegister(uchar(reg), &v, true, 1), 0);
            QCOMPARE(box->currentIndex(), 1);
            after = others; // the user picks item 0
            kit->clearLog();
            box->setCurrentIndex(0);
        } else {
            board->setReg(uint8_t(reg), uint8_t(others | (inverted ? field : 0))); // the button reads off
            QCOMPARE(comm->readRegister(uchar(reg), &v, true, 1), 0);
            QVERIFY(!button->isChecked());
            after = others | (inverted ? 0 : field);
            enableUpTo(button, tab);
            kit->clearLog();
            button->click();
            QVERIFY(button->isChecked());
        }
        const std::vector<Write> ws = writes(reg);
        QCOMPARE(int(ws.size()), 1);
        QCOMPARE(ws.front().value, after);
        QCOMPARE(int(board->reg(uint8_t(reg))), after);
    }

    void call(const char *slot) { QVERIFY(QMetaObject::invokeMethod(tab, slot)); }
    std::vector<Write> writes(int reg = -1) const { return registerWrites(*kit, reg); }
    int reads(int reg) const { return registerReads(*kit, reg); }
    QStringList commands() const { return boardCommands(*kit); }
};
