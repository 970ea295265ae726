/*
 * Tests the register settings dock of the register map, which holds a read-only history of sent
 * commands, an editable table of pending ones and Add, Load, Save and Send buttons. Each test
 * builds a fresh RegisterMap on a simulated board from the small map fixture and switches the mode
 * on through ModeSource so the dock exists. It then types cells and clicks buttons, and compares
 * the register traffic the board saw, both tables' rows, the files written and the dialogs shown.
 * DialogAnswers answers the modal dialogs those clicks open from a zero-interval timer, so every
 * click returns and what each dialog showed can be checked afterwards.
 */
#include "../fileaccessasnobody.h"
#include "../filesizelimit.h"
#include "clock.h"
#include "registermap.h"
#include "registersettings.h"
#include "registersettingsdock.h"
#include "simkit/simboards.h"
#include "testsupport.h"
#include "vtxmainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace platform;
using testsupport::registerTraffic;

namespace {

// Rows: "0" all writable; "1" bits 7:6 read-only; "14" all read-only; "15" the control register;
// "16" a plain register; "16-2" a sub-register of 16 selected by bits 1:0 of register 15.
const QByteArray MapFixture = "<map><regs>"
                              "<r address=\"0\"/>"
                              "<r address=\"1\"><bits><b no=\"7\" ro=\"1\"/><b no=\"6\" ro=\"1\"/></bits></r>"
                              "<r address=\"14\" ro=\"1\"/>"
                              "<r address=\"15\"/>"
                              "<r address=\"16\"/>"
                              "<r address=\"16-2\"><control><ctrlregister>15</ctrlregister>"
                              "<ctrlbits>0-1</ctrlbits></control></r>"
                              "</regs></map>";

// A register commands file as a user would write it by hand from the format.
const QByteArray HandWritten = "<register_commands>\n"
                               "    <command address=\"0x10\">0xff</command>\n"
                               "    <command address=\"16-2\">7</command>\n"
                               "    <command address=\"1\">63</command>\n"
                               "</register_commands>\n";

// Stands in for the mode source the map is built with: emitting true brings up the settings dock
// and emitting false takes it away, as dockFollowsMode checks.
class ModeSource : public QObject
{
    Q_OBJECT
signals:
    void modeChanged(bool on);
};

// What DialogAnswers records of each message box it answers; buttons is how many buttons the box
// had, which the error boxes are expected to keep at one.
struct Box
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
    int buttons;
};

// Answers every modal dialog that opens while it lives: a file dialog with the next queued name
// (a null name cancels it), a message box with its OK button; the file dialog's question whether
// to replace a file is answered yes. What each dialog showed is kept.
class DialogAnswers : public QObject
{
public:
    // What a file dialog showed as it opened, kept so the tests can check title, filters, starting
    // folder and whether it opened or saved.
    struct FileDialog
    {
        QString title;
        QStringList filters;
        QString folder;
        QFileDialog::AcceptMode mode;
    };

    // Names handed out one per file dialog, first queued first; once it is empty, each further
    // file dialog gets a null name and is cancelled.
    QStringList fileNames;
    QList<FileDialog> fileDialogs;
    // Boxes offering Yes never land here, so the question whether to replace a file is never
    // counted.
    QList<Box> boxes;
    // Runs first on each dialog; true when it dealt with it.
    std::function<bool(QWidget *)> intercept;
    // Runs as a file dialog is accepted.
    std::function<void()> beforeAccept;

    DialogAnswers()
    {
        // A zero-interval timer fires on every pass of whichever event loop runs, the nested loop
        // of a modal dialog's exec() included, so a click that opens a dialog returns once poll
        // has answered it.
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(0);
    }

private:
    void poll()
    {
        // Only the active modal widget is looked at; one not yet visible is left for a later pass.
        QWidget *widget = QApplication::activeModalWidget();
        if (!widget || !widget->isVisible())
            return;
        // The answered mark stops later passes from selecting again or pulling a second name from
        // the queue while the deferred accept waits.
        if (widget->property("answered").toBool() || (intercept && intercept(widget)))
            return;
        if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
            fileDialogs.append({dialog->windowTitle(), dialog->nameFilters(), dialog->directory().absolutePath(),
                                dialog->acceptMode()});
            // takeFirst removes the name, so each queued name serves exactly one dialog.
            const QString name = fileNames.isEmpty() ? QString() : fileNames.takeFirst();
            if (name.isNull()) {
                dialog->reject();
            } else {
                dialog->selectFile(name);
                // Accepted from the event loop: the file dialog may ask whether to replace the file.
                dialog->setProperty("answered", true);
                // Parented to the dialog, the single shot does not run if the dialog goes first.
                // beforeAccept runs right before accept, so whatever it sets up covers the
                // dialog's own name check and the read or write that follows the click.
                QTimer::singleShot(0, dialog, [this, dialog] {
                    if (beforeAccept)
                        beforeAccept();
                    static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own, which checks the name
                });
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            // A box with a Yes button is taken as a confirmation and clicked without being
            // recorded.
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                yes->click();
                return;
            }
            boxes.append({box->icon(), box->windowTitle(), box->text(), int(box->buttons().size())});
            // Boxes with OK are confirmed; any other box is rejected.
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        } else {
            // Any other modal widget is closed so a test cannot hang on it.
            widget->close();
        }
    }

    QTimer timer;
};

// One entry per table row with the address and the value text, in that order; a cell without an
// item is an empty string.
typedef QList<QStringList> Rows;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A marker instead of an empty array, so a file that cannot be opened never compares equal to
    // expected content, even empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

} // namespace

// Lets Rows serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Rows)

class TestRegisterSettings : public QObject, testsupport::MapBench
{
    Q_OBJECT

    ModeSource modes;
    // Rebuilt in every init and reset in cleanup before the board is detached; a test that resets
    // it itself leaves settings() null.
    std::unique_ptr<RegisterMap> map;

    // Null when there is no map or no dock; the helpers below dereference it, so they are only
    // usable while the mode is on.
    RegisterSettings *settings() const { return map ? map->findChild<RegisterSettings *>() : nullptr; }
    QTableWidget *history() const { return settings()->findChild<QTableWidget *>(QStringLiteral("historyTable")); }
    QTableWidget *pending() const { return settings()->findChild<QTableWidget *>(QStringLiteral("pendingTable")); }
    QPushButton *button(const char *name) const { return settings()->findChild<QPushButton *>(QLatin1String(name)); }
    QString path(const QString &name) const { return dir.filePath(name); }

    // What the user typed, as the table's editor hands it over.
    static void type(QTableWidget *table, int row, int column, const QString &text)
    {
        // Goes through the model's setData, as an editor's commit does, so the table creates the
        // item itself; a failed QVERIFY only leaves this helper, not the calling test.
        QVERIFY(table->model()->setData(table->model()->index(row, column), text));
    }
    // Replaces the pending rows: the table is emptied, then for each row the Add handler appends a
    // row and only its non-empty cells are typed, so empty cells stay without an item like
    // untouched rows in the dock. Each row needs at least two entries.
    void typeRows(const Rows &rows)
    {
        QTableWidget *table = pending();
        table->setRowCount(0);
        for (int row = 0; row < rows.size(); ++row) {
            settings()->addBtnReleased();
            for (int column = 0; column < 2; ++column)
                if (!rows[row][column].isEmpty())
                    type(table, row, column, rows[row][column]);
        }
    }
    static Rows rowsOf(const QTableWidget *table)
    {
        Rows rows;
        // Reads only the first two columns, the two the dock's tables have.
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 2; ++column)
                cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
            rows << cells;
        }
        return rows;
    }
    // Keeps only the box texts, in the order the boxes appeared, for one-line comparisons.
    static QStringList texts(const QList<Box> &boxes)
    {
        QStringList list;
        for (const Box &b : boxes)
            list << b.text;
        return list;
    }

public:
    // QTEST_MAIN calls initMain before the application object exists, so the settings isolation is
    // in place before anything reads settings.
    static void initMain() { testsupport::isolateSettings(); }

private slots:
    void initTestCase()
    {
        QVERIFY(enterBench());
        // Others may pass through it: the permission cases make only one folder read-only.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                      QFile::ExeGroup));
        // init passes only the bare name map.xml to each RegisterMap it builds.
        QVERIFY(testsupport::writeFile(dir.path(), QStringLiteral("map.xml"), MapFixture));
    }
    void cleanupTestCase() { leaveBench(); }
    void init()
    {
        QVERIFY(attachBoard());
        // The map takes the mode source, the board connection and the map file; emitting the mode
        // on then creates the dock, and clearing the log leaves each test only its own traffic.
        map = std::make_unique<RegisterMap>(&modes, comm.get(), QStringLiteral("map.xml"));
        map->resize(700, 600);
        emit modes.modeChanged(true);
        QVERIFY(settings());
        kit.clearLog();
    }
    void cleanup()
    {
        // Map first, so the dock and its tables go while the board they talk to is still attached.
        map.reset();
        detachBoard();
    }

    // ---- the dock's form ----

    void form()
    {
        // Both tables get two columns; the value column follows the window width minus 290, so 410
        // at the 700 pixels init sets.
        auto *dock = map->findChild<RegisterSettingsDock *>();
        QCOMPARE(dock->widget(), settings());
        for (QTableWidget *table : {history(), pending()}) {
            QCOMPARE(table->columnCount(), 2);
            QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Address"));
            QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
            QCOMPARE(table->columnWidth(0), 100);
            QCOMPARE(table->columnWidth(1), 700 - 290);
            QCOMPARE(table->minimumHeight(), 40);
        }
        QCOMPARE(history()->rowCount(), 0);
        QCOMPARE(history()->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(history()->palette().color(QPalette::Base), QColor(Qt::lightGray));
        QCOMPARE(history()->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The pending table starts with one empty 22 pixel row without items and is the only one
        // editable; the history is grey, unselectable and read-only.
        QCOMPARE(pending()->rowCount(), 1);
        QCOMPARE(pending()->rowHeight(0), 22);
        QVERIFY(!pending()->item(0, 0) && !pending()->item(0, 1));
        QVERIFY(pending()->editTriggers() != QAbstractItemView::NoEditTriggers);

        // Typed cells are editable and enabled only.
        type(pending(), 0, 0, QStringLiteral("5"));
        QCOMPARE(pending()->item(0, 0)->flags(), Qt::ItemIsEditable | Qt::ItemIsEnabled);
        QCOMPARE(pending()->item(0, 0)->text(), QStringLiteral("5"));

        auto *splitter = settings()->findChild<QSplitter *>();
        QCOMPARE(splitter->orientation(), Qt::Vertical);
        QCOMPARE(splitter->widget(0), history());
        QCOMPARE(splitter->widget(1), pending());

        // The buttons in a row below, "&Add Command" apart from the others; "Sa&ve" off at start.
        const QStringList texts{"&Add Command", "&Load", "Sa&ve", "&Send"};
        const char *names[] = {"addBtn", "loadBtn", "saveBtn", "sendBtn"};
        // Button positions and widths are compared only once the window is shown and laid out.
        map->show();
        QVERIFY(QTest::qWaitForWindowExposed(map.get()));
        for (int i = 0; i < 4; ++i) {
            QPushButton *b = button(names[i]);
            QCOMPARE(b->text(), texts[i]);
            QCOMPARE(b->isEnabled(), i != 2);
            // Each button lies below the splitter and to the right of the one before it.
            QVERIFY(b->y() > splitter->geometry().bottom());
            QVERIFY2(b->width() >= b->sizeHint().width(), names[i]); // the whole text shows
            if (i > 0)
                QVERIFY(b->x() > button(names[i - 1])->geometry().right());
        }
        // Horizontal space between two buttons; Add stands further from Load than the other
        // neighbours stand from each other.
        auto gap = [&](const char *left, const char *right) {
            return button(right)->x() - button(left)->geometry().right();
        };
        QVERIFY(gap("addBtn", "loadBtn") > gap("loadBtn", "saveBtn"));
        QCOMPARE(gap("saveBtn", "sendBtn"), gap("loadBtn", "saveBtn"));
        QCOMPARE(settings()->sizeHint(), QSize(settings()->width(), 250));

        // Focus goes in reading order.
        QList<QWidget *> order;
        // Walks the whole focus chain once around, starting and stopping at the history, and keeps
        // only widgets inside the dock that take Tab focus and are visible in it.
        QWidget *w = history();
        do {
            if (w->focusPolicy() & Qt::TabFocus && settings()->isAncestorOf(w) && w->isVisibleTo(settings()))
                order << w;
            w = w->nextInFocusChain();
        } while (w != history());
        QCOMPARE(order, (QList<QWidget *>{history(), pending(), button("addBtn"), button("loadBtn"),
                                          button("saveBtn"), button("sendBtn")}));

        // A narrow window leaves the value column the room of its header.
        map->resize(200, 600);
        // Switching the mode on again builds a fresh dock at the new width; at 200 pixels the
        // width-minus-290 rule would give -90, so the header's size hint is expected instead.
        emit modes.modeChanged(true);
        QCOMPARE(pending()->columnWidth(1), pending()->horizontalHeader()->sectionSizeHint(1));
    }

    void addCommand()
    {
        // One more empty row is appended with the same 22 pixel height.
        button("addBtn")->click();
        QCOMPARE(pending()->rowCount(), 2);
        QCOMPARE(pending()->rowHeight(1), 22);
        QVERIFY(!pending()->item(1, 0));
    }

    // ---- sending ----

    void sendOne_data()
    {
        // Each data row is one pending line. An empty box means the send goes through and traffic
        // lists what the board must see; otherwise box is the text of the single error box and
        // nothing is sent. Addresses and values take decimal or a lower-case 0x prefix.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("box"); // empty: sent
        QTest::addColumn<QStringList>("traffic");

        const QStringList none;
        // 0x10 is register 16 and 5 is written as 05; 0xff and 255 both write ff, 0 writes 00.
        QTest::newRow("hex register number") << "0x10" << "5" << "" << QStringList{"W16=05"};
        QTest::newRow("hex value 0xff") << "0" << "0xff" << "" << QStringList{"W0=ff"};
        QTest::newRow("value 255") << "0" << "255" << "" << QStringList{"W0=ff"};
        QTest::newRow("value 0") << "0" << "0" << "" << QStringList{"W0=00"};
        // Read-only bits stay as the board has them (0x80).
        QTest::newRow("read-only bits kept") << "1" << "0xff" << "" << QStringList{"R1", "W1=bf"};
        // A register whose bits are all read-only causes no traffic at all, not even a read, yet
        // the row still counts as sent.
        QTest::newRow("all read-only passed over") << "14" << "5" << "" << none;
        // For the sub-register, control register 15 is read and its bits 1:0 set to 2 before
        // register 16 is written; this exact sequence is expected, including the second write to
        // 15 and the closing read of 16.
        QTest::newRow("sub-register through its control")
            << "0x10-2" << "1" << "" << QStringList{"R15", "W15=02", "W16=01", "W15=02", "R16"};

        // The register part may be hex as in 0x10-2, but a sub-part of 02 does not match the map's
        // 2; register 17 and 272 are not in the map.
        QTest::newRow("sub-address as typed") << "16-02" << "1" << "Wrong address '16-02' in line 0!" << none;
        QTest::newRow("upper-case X address") << "0X10" << "1" << "Wrong address '0X10' in line 0!" << none;
        QTest::newRow("no such register") << "17" << "1" << "Wrong address '17' in line 0!" << none;
        QTest::newRow("address out of range") << "272" << "1" << "Wrong address '272' in line 0!" << none;
        QTest::newRow("dash only") << "-2" << "1" << "Wrong address '-2' in line 0!" << none;
        QTest::newRow("bare 0x") << "0" << "0x" << "Wrong value '0x' in line 0!" << none;
        QTest::newRow("256") << "0" << "256" << "Wrong value '256' in line 0!" << none;
        QTest::newRow("-1") << "0" << "-1" << "Wrong value '-1' in line 0!" << none;
        QTest::newRow("1.5") << "0" << "1.5" << "Wrong value '1.5' in line 0!" << none;
        QTest::newRow("upper-case X value") << "0" << "0X10" << "Wrong value '0X10' in line 0!" << none;
        // A typed %2 must show literally in the message.
        QTest::newRow("place marker in text") << "%2" << "1" << "Wrong address '%2' in line 0!" << none;
        // Line numbers in messages are zero-based row indices; these two messages end without an
        // exclamation mark, unlike the wrong-address and wrong-value ones.
        QTest::newRow("no address") << "" << "1" << "Address not set in line 0" << none;
        QTest::newRow("no value") << "0" << "" << "Value not set in line 0" << none;
    }
    void sendOne()
    {
        QFETCH(QString, address);
        QFETCH(QString, value);
        QFETCH(QString, box);
        QFETCH(QStringList, traffic);
        // Register 1 starts at 0x80 for the read-only case: with bits 7:6 read-only and 0xff
        // typed, the write keeps 0x80 from the read and takes 0x3f from the value, giving bf.
        board->setReg(1, 0x80);
        const Rows typed{{address, value}};
        typeRows(typed);

        DialogAnswers answers;
        button("sendBtn")->click();
        QCOMPARE(registerTraffic(kit), traffic);
        // On success the history shows the rows exactly as typed, the pending table is back to one
        // empty row and Save becomes available.
        if (box.isEmpty()) {
            QCOMPARE(answers.boxes.size(), 0);
            QCOMPARE(rowsOf(history()), typed); // as typed
            QCOMPARE(rowsOf(pending()), (Rows{{"", ""}}));
            QVERIFY(button("saveBtn")->isEnabled());
        } else {
            // On failure exactly one critical box with one button appears, and both tables and
            // Save stay as they were.
            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes[0].icon, QMessageBox::Critical);
            QCOMPARE(answers.boxes[0].title, QStringLiteral("Register settings error"));
            QCOMPARE(answers.boxes[0].text, box);
            QCOMPARE(answers.boxes[0].buttons, 1);
            QCOMPARE(rowsOf(pending()), typed);
            QCOMPARE(history()->rowCount(), 0);
            QVERIFY(!button("saveBtn")->isEnabled());
        }
    }

    void sendOnlyEmptyRow()
    {
        // A pending table holding only its empty row sends nothing, shows no box and leaves Save
        // off.
        DialogAnswers answers;
        button("sendBtn")->click();
        QVERIFY(kit.log().empty());
        QCOMPARE(answers.boxes.size(), 0);
        QCOMPARE(history()->rowCount(), 0);
        QCOMPARE(pending()->rowCount(), 1);
        QVERIFY(!button("saveBtn")->isEnabled());
    }

    // Empty rows are skipped and dropped; the others go in order, and line numbers count them.
    void sendSkipsEmptyRows()
    {
        // 0x11 is written as 11 to register 0 and 34 as 22 to register 16; the middle row had an
        // item typed into and cleared, which must count as empty as well.
        typeRows({{"0", "0x11"}, {"", ""}, {"0x10", "34"}});
        type(pending(), 1, 0, QStringLiteral("x"));
        type(pending(), 1, 0, QString()); // typed into, then emptied
        button("sendBtn")->click();
        QCOMPARE(registerTraffic(kit), QStringList({"W0=11", "W16=22"}));
        QCOMPARE(rowsOf(history()), Rows({{"0", "0x11"}, {"0x10", "34"}}));
        QCOMPARE(rowsOf(pending()), (Rows{{"", ""}}));
        // Rows moved into the history keep the 22 pixel height.
        QCOMPARE(history()->rowHeight(1), 22);

        // A second list goes after the first in the history.
        typeRows({{"16-2", "0x3"}});
        button("sendBtn")->click();
        QCOMPARE(rowsOf(history()), Rows({{"0", "0x11"}, {"0x10", "34"}, {"16-2", "0x3"}}));
    }

    void faultAfterGoodRowsWritesNothing_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("box");
        QTest::newRow("wrong value in line 2") << Rows{{"0", "1"}, {"16", "2"}, {"1", "300"}}
                                               << "Wrong value '300' in line 2!";
        QTest::newRow("no value in line 3") << Rows{{"0", "1"}, {"", ""}, {"16", "2"}, {"1", ""}}
                                            << "Value not set in line 3";
    }
    void faultAfterGoodRowsWritesNothing()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, box);
        typeRows(rows);
        DialogAnswers answers;
        // All rows are checked before any traffic, so good rows ahead of a fault are not written
        // and nothing moves into the history.
        button("sendBtn")->click();
        QCOMPARE(texts(answers.boxes), QStringList{box});
        QVERIFY(kit.log().empty()); // the board saw nothing at all
        QCOMPARE(rowsOf(pending()), rows);
        QCOMPARE(history()->rowCount(), 0);
    }

    // ---- the register commands file ----

    void saveLoadSendAgain()
    {
        // Register 1 holds 0x40 in its read-only bits, so the file's 63, that is 0x3f, is written
        // as 7f. The load replaces the typed row 0, 9.
        QVERIFY(testsupport::writeFile(dir.path(), QStringLiteral("hand.xml"), HandWritten));
        board->setReg(1, 0x40);
        DialogAnswers answers;
        answers.fileNames << path("hand.xml");
        typeRows({{"0", "9"}});
        button("loadBtn")->click();
        QCOMPARE(answers.fileDialogs.size(), 1);
        QCOMPARE(answers.fileDialogs[0].title, QStringLiteral("Register Commands Load"));
        QCOMPARE(answers.fileDialogs[0].filters, QStringList{"XML Files (*.xml)"});
        // File dialogs open in the current directory.
        QCOMPARE(answers.fileDialogs[0].folder, QDir::currentPath());
        QCOMPARE(answers.fileDialogs[0].mode, QFileDialog::AcceptOpen);
        // The file replaces the pending rows; nothing is sent yet.
        const Rows commands{{"0x10", "0xff"}, {"16-2", "7"}, {"1", "63"}};
        QCOMPARE(rowsOf(pending()), commands);
        QCOMPARE(pending()->rowHeight(2), 22);
        QVERIFY(kit.log().empty());
        QVERIFY(answers.boxes.isEmpty());

        // Traffic follows the file's order: ff to register 16, the control register sequence for
        // 16-2 with 07, then the read and write of register 1.
        const QStringList wire{"W16=ff", "R15", "W15=02", "W16=07", "W15=02", "R16", "R1", "W1=7f"};
        button("sendBtn")->click();
        QCOMPARE(registerTraffic(kit), wire);
        QCOMPARE(rowsOf(history()), commands);

        answers.fileNames << path("saved.xml");
        // After a good save the file matches the hand-written one byte for byte, the history is
        // emptied and Save stays off until the next send.
        button("saveBtn")->click();
        QCOMPARE(answers.fileDialogs.size(), 2);
        QCOMPARE(answers.fileDialogs[1].title, QStringLiteral("Register Commands Save"));
        QCOMPARE(answers.fileDialogs[1].filters, QStringList{"XML Files (*.xml)"});
        QCOMPARE(answers.fileDialogs[1].folder, QDir::currentPath());
        QCOMPARE(answers.fileDialogs[1].mode, QFileDialog::AcceptSave);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(answers.boxes[0].title, QStringLiteral("Register Commands Save"));
        QCOMPARE(answers.boxes[0].text, QStringLiteral("File succsessfully saved"));
        QCOMPARE(readAll(path("saved.xml")), HandWritten); // byte for byte
        QCOMPARE(history()->rowCount(), 0);
        QVERIFY(!button("saveBtn")->isEnabled());

        // Loaded back and sent again, it does the same.
        kit.clearLog();
        answers.fileNames << path("saved.xml");
        button("loadBtn")->click();
        QCOMPARE(rowsOf(pending()), commands);
        button("sendBtn")->click();
        QCOMPARE(registerTraffic(kit), wire);
        QCOMPARE(rowsOf(history()), commands);
        QVERIFY(button("saveBtn")->isEnabled());
        // Loading and sending again raise no further box.
        QCOMPARE(answers.boxes.size(), 1);
    }

    void dialogsCancelled()
    {
        // A first send fills the history so Save is on; with no names queued, the save and load
        // dialogs are both cancelled and nothing changes: no file, no box, both tables kept.
        typeRows({{"0", "1"}});
        button("sendBtn")->click();
        typeRows({{"16", "2"}});
        QVERIFY(!QFile::exists(path("cancelled.xml")));
        DialogAnswers answers; // no names: every file dialog is cancelled
        button("saveBtn")->click();
        button("loadBtn")->click();
        QCOMPARE(answers.fileDialogs.size(), 2);
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(rowsOf(history()), (Rows{{"0", "1"}}));
        QCOMPARE(rowsOf(pending()), (Rows{{"16", "2"}}));
        QVERIFY(button("saveBtn")->isEnabled());
    }

    // Child names are not looked at; a node that is no element is an empty command.
    void loadAnyChildren()
    {
        // Each element, comment and loose text child of the root becomes one row from its address
        // attribute and its text, nested elements' text included; what a node lacks stays empty.
        // The loaded rows replace the two typed ones.
        QVERIFY(testsupport::writeFile(
            dir.path(), QStringLiteral("children.xml"),
            "<register_commands>\n  <write address=\"0\">1</write>\n  <!-- a note -->\n"
            "  <command value=\"2\">0x2</command>\n  <x address=\"16\"/>\n  loose text\n"
            "  <command address=\"16-2\"><v>3</v></command>\n</register_commands>"));
        typeRows({{"0", "1"}, {"16", "2"}});
        DialogAnswers answers;
        answers.fileNames << path("children.xml");
        button("loadBtn")->click();
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(rowsOf(pending()),
                 Rows({{"0", "1"}, {"", ""}, {"", "0x2"}, {"16", ""}, {"", ""}, {"16-2", "3"}}));
        QCOMPARE(history()->rowCount(), 0);
        QVERIFY(kit.log().empty());

        // The empty commands are dropped at sending; the one without an address is refused.
        button("sendBtn")->click();
        QCOMPARE(texts(answers.boxes), QStringList{"Address not set in line 2"});
    }

    // A file in the local 8-bit encoding of older files reads as Latin-1.
    void loadLatin1()
    {
        QVERIFY(testsupport::writeFile(dir.path(), QStringLiteral("latin1.xml"),
                                       "<register_commands><command address=\"0\">\xb5\xe9</command>"
                                       "</register_commands>"));
        DialogAnswers answers;
        answers.fileNames << path("latin1.xml");
        button("loadBtn")->click();
        // The expected text is built with fromUtf8, so the comparison does not hang on this source
        // file's own encoding.
        QCOMPARE(rowsOf(pending()), (Rows{{"0", QString::fromUtf8("\xc2\xb5\xc3\xa9")}}));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // null: a file that cannot be read
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("pattern");
        // Parse errors give information boxes naming line and column, with the parser's message on
        // the next line; an empty file fails to parse as well. A file with another root is refused
        // outright, and a file that cannot be read gives a warning with its path and a reason
        // ending in a full stop.
        QTest::newRow("not well-formed") << QByteArray("<register_commands>\n<command address=\"0\">1</commnd>")
                                         << int(QMessageBox::Information)
                                         << "^Parse error at line 2, column \\d+:\\n\\S.*$";
        QTest::newRow("empty file") << QByteArray("") << int(QMessageBox::Information)
                                    << "^Parse error at line \\d+, column \\d+:\\n\\S.*$";
        QTest::newRow("other root") << QByteArray("<LogFile><command address=\"0\">1</command></LogFile>")
                                    << int(QMessageBox::Information)
                                    << "^The file is not a register commands file!$";
        QTest::newRow("unreadable") << QByteArray() << int(QMessageBox::Warning)
                                    << "^Cannot read file .*/unreadable\\.xml: \\n\\S.*\\.$";
    }
    void loadFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, icon);
        QFETCH(QString, pattern);
        // The unreadable case writes a valid file and then clears every permission, so only
        // reading, not parsing, can fail.
        const QString name = bytes.isNull() ? path("unreadable.xml") : path("failure.xml");
        QVERIFY(testsupport::writeFile(dir.path(), QFileInfo(name).fileName(), bytes.isNull() ? HandWritten : bytes));
        if (bytes.isNull())
            QVERIFY(QFile::setPermissions(name, QFileDevice::Permissions()));

        typeRows({{"0", "1"}});
        button("sendBtn")->click();
        // The history and pending rows set up here, the empty pending row included, must come
        // through every failed load unchanged.
        typeRows({{"16", "2"}, {"", ""}});
        DialogAnswers answers;
        answers.fileNames << name;
        // The guard is created right before the dialog accepts and destroyed once the click
        // returns, so it covers only the load itself.
        std::optional<FileAccessAsNobody> nobody;
        answers.beforeAccept = [&] { nobody.emplace(); };
        button("loadBtn")->click();
        nobody.reset();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(int(answers.boxes[0].icon), icon);
        QCOMPARE(answers.boxes[0].title, QStringLiteral("Register Commands Load"));
        QVERIFY2(QRegularExpression(pattern).match(answers.boxes[0].text).hasMatch(), qPrintable(answers.boxes[0].text));
        QCOMPARE(answers.boxes[0].buttons, 1);
        QCOMPARE(rowsOf(pending()), Rows({{"16", "2"}, {"", ""}}));
        QCOMPARE(rowsOf(history()), (Rows{{"0", "1"}}));
        // Removed so the next data row starts without the file.
        QFile::remove(name);
    }

    // A save that cannot be written leaves the old file, the history and "Sa&ve" as they were.
    void failedSaveKeepsOldFileAndHistory_data()
    {
        // The two ways a save fails here: the folder takes no new files, or writing stops at a
        // size limit.
        QTest::addColumn<bool>("readOnlyFolder"); // else the disk fills up while writing
        QTest::newRow("read-only folder") << true;
        QTest::newRow("write fails") << false;
    }
    void failedSaveKeepsOldFileAndHistory()
    {
        QFETCH(bool, readOnlyFolder);
        // A private folder within the bench holds an old file that every failed save must leave
        // untouched.
        QTemporaryDir folder(path(QStringLiteral("save-XXXXXX")));
        const QString target = folder.filePath(QStringLiteral("commands.xml"));
        QVERIFY(testsupport::writeFile(folder.path(), QStringLiteral("commands.xml"), "old file\n"));

        typeRows({{"0", "1"}, {"0x10", "0x22"}});
        button("sendBtn")->click();
        DialogAnswers answers;
        answers.fileNames << target;
        if (readOnlyFolder) {
            // Owner and others may read and enter the folder, but nobody may write into it.
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                             QFile::ExeOther));
            std::optional<FileAccessAsNobody> nobody;
            answers.beforeAccept = [&] { nobody.emplace(); };
            button("saveBtn")->click();
            nobody.reset();
            answers.beforeAccept = nullptr;
        } else {
            // The limit lasts only for this block, so the retry below writes without it.
            FileSizeLimit limit(8);
            button("saveBtn")->click();
        }
        // Owner access is restored in both cases so the retry can write and QTemporaryDir can
        // remove the folder.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(answers.boxes[0].title, QStringLiteral("Register Commands Save"));
        // The message must start with the target path and a line break, carry some reason and end
        // with a full stop.
        const QString start = QStringLiteral("Cannot write file %1:\n").arg(target);
        QVERIFY2(answers.boxes[0].text.startsWith(start) && answers.boxes[0].text.endsWith(QLatin1Char('.')) &&
                     answers.boxes[0].text.size() > start.size() + 1,
                 qPrintable(answers.boxes[0].text));
        QCOMPARE(readAll(target), QByteArray("old file\n"));
        // Hidden files are listed too, so a temporary or partial file left beside the old one
        // would show.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"commands.xml"});
        QCOMPARE(rowsOf(history()), Rows({{"0", "1"}, {"0x10", "0x22"}}));
        QVERIFY(button("saveBtn")->isEnabled());

        // Once the fault is gone the same save goes through.
        answers.fileNames << target;
        button("saveBtn")->click();
        QCOMPARE(answers.boxes.size(), 2);
        QCOMPARE(answers.boxes[1].text, QStringLiteral("File succsessfully saved"));
        // Each command is written with four spaces of indent, its cells as they stand in the
        // history.
        QCOMPARE(readAll(target), QByteArray("<register_commands>\n"
                                             "    <command address=\"0\">1</command>\n"
                                             "    <command address=\"0x10\">0x22</command>\n"
                                             "</register_commands>\n"));
    }

    // A text that XML cannot carry would not load back: Save refuses it and writes nothing.
    void unsavableTextRefused()
    {
        // The number reader passes over white space, a vertical tab among it.
        typeRows({{"0", "1"}, {"16", QStringLiteral("2\v")}});
        button("sendBtn")->click();
        // The vertical tab after 2 is passed over, so 2 goes to register 16.
        QCOMPARE(registerTraffic(kit), QStringList({"W0=01", "W16=02"}));
        DialogAnswers answers;
        answers.fileNames << path("unsavable.xml");
        button("saveBtn")->click();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes[0].icon, QMessageBox::Warning);
        // The message names the zero-based row index and the code point of the character XML
        // cannot carry.
        QCOMPARE(answers.boxes[0].text,
                 QStringLiteral("Cannot write file %1:\nLine 1 holds the character U+000B, which an XML file cannot carry.")
                     .arg(path("unsavable.xml")));
        // The refusal comes before any file is created, and history and Save stay as they were.
        QVERIFY(!QFile::exists(path("unsavable.xml")));
        QCOMPARE(history()->rowCount(), 2);
        QVERIFY(button("saveBtn")->isEnabled());
    }

    // What XML 1.0 can hold is saved and loads back as it was; anything else is refused.
    void xmlCharacters_data()
    {
        // Each text serves as both address and value of the second command; carried says whether
        // XML 1.0 allows every character in it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("carried");
        QTest::newRow("tab, line feed, carriage return") << QStringLiteral(" 1\t\n\r2 ") << true;
        QTest::newRow("markup characters") << QStringLiteral("<&>\"']]>") << true;
        // A character beyond the basic plane sits in a QString as a surrogate pair and is allowed.
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("\xf0\x9f\x98\x80") << true;
        QTest::newRow("U+FFFD") << QString(QChar(0xFFFD)) << true;
        QTest::newRow("U+0001") << QStringLiteral("1\x01") << false;
        QTest::newRow("form feed") << QStringLiteral("\f1") << false;
        QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << false;
        // Surrogates count only as pairs; a lone high or low one is refused.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QLatin1Char('1') << false;
        QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) << false;
    }
    void xmlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(bool, carried);
        const QList<RegisterCommand> commands{{QStringLiteral("0"), QStringLiteral("1")}, {text, text}};
        // unsavableCommand gives -1 when every command can be written, else the index of the one
        // that cannot, here 1 since the first command is plain.
        QCOMPARE(RegisterSettings::unsavableCommand(commands), carried ? -1 : 1);
        if (!carried)
            return;
        QList<RegisterCommand> back;
        QString failure;
        // Written and read back, the list must come out equal, markup characters and white space
        // included.
        QVERIFY(RegisterSettings::readCommandsXml(RegisterSettings::writeCommandsXml(commands), &back, &failure));
        QCOMPARE(back, commands);
    }

    // ---- the dock's life ----

    // The board, and with it the map and the dock, can go while a dialog of the dock is open.
    void mapDeletedWhileDialogOpen_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("file dialog") << "QFileDialog";
        QTest::newRow("message box") << "QMessageBox";
    }
    void mapDeletedWhileDialogOpen()
    {
        QFETCH(QString, dialog);
        typeRows({{"0", "300"}});
        QPointer<RegisterSettingsDock> dock = map->findChild<RegisterSettingsDock *>();
        DialogAnswers answers;
        // The dialog is matched by its exact class name; once it is active the map is deleted
        // while the dialog is still open, and returning true leaves the dialog unanswered.
        answers.intercept = [&](QWidget *w) {
            if (QLatin1String(w->metaObject()->className()) != dialog)
                return false;
            map.reset();
            return true;
        };
        // Load opens a file dialog; sending 300 opens the wrong-value box.
        QPushButton *b = button(dialog == QLatin1String("QFileDialog") ? "loadBtn" : "sendBtn");
        b->click();
        QVERIFY(!map);
        // A QPointer turns null when its object is deleted, so the dock's deletion is checked
        // without touching freed memory.
        QVERIFY(dock.isNull());
        QVERIFY(kit.log().empty());
    }

    void dockFollowsMode()
    {
        // Each modeChanged(true) replaces the dock, so a pointer kept from before turns null and
        // exactly one dock remains with empty tables; false removes the dock.
        QPointer<RegisterSettingsDock> dock = map->findChild<RegisterSettingsDock *>();
        typeRows({{"0", "1"}});
        button("sendBtn")->click();
        // On again: a fresh dock, the rows gone.
        emit modes.modeChanged(true);
        QVERIFY(dock.isNull());
        QCOMPARE(map->findChildren<RegisterSettingsDock *>().size(), 1);
        QCOMPARE(history()->rowCount(), 0);
        QCOMPARE(pending()->rowCount(), 1);
        dock = map->findChild<RegisterSettingsDock *>();
        emit modes.modeChanged(false);
        QVERIFY(dock.isNull());
        QVERIFY(!settings());
        emit modes.modeChanged(true);
        dock = map->findChild<RegisterSettingsDock *>();
        map.reset(); // deleted with the map
        QVERIFY(dock.isNull());
    }

    // The whole road on the QM583 receiver board: super-user mode by its shortcut in the main
    // window, a list sent, saved, loaded back and sent again, and the mode switched off.
    void superUserRoadOnQM583()
    {
        // The fixture map gives way to a simulated receiver board and the description file the
        // macro names, copied under the name the map is told to load.
        map.reset();
        detachBoard();
        auto qm583 = std::make_shared<SimReceiverBoard>(SimChip::QM583);
        QVERIFY(attachBoard(qm583, simKitProductId(SimChip::QM583)));
        QVERIFY(QFile::exists(QStringLiteral(QM58X_QM583_DESCRIPTION)));
        // A copy from an earlier run is removed first because QFile::copy does not overwrite an
        // existing file.
        QFile::remove(path("QM583_plugin_register_map.xml"));
        QVERIFY(QFile::copy(QStringLiteral(QM58X_QM583_DESCRIPTION), path("QM583_plugin_register_map.xml")));

        DialogAnswers answers;
        VTXMainWindow window;
        // The main window is the mode source here; the map starts without the dock until the
        // shortcut switches the mode on.
        map = std::make_unique<RegisterMap>(&window, comm.get(), QStringLiteral("QM583_plugin_register_map.xml"));
        map->show();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!settings());
        // Ctrl+Alt+S sent to the active main window switches the mode on here and off again at the
        // end.
        QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(settings());
        QCOMPARE(map->dockWidgetArea(map->findChild<RegisterSettingsDock *>()), Qt::BottomDockWidgetArea);

        // Register 0 keeps its read-only bit 0; register 14 is read-only and passed over.
        qm583->setReg(0, 0x01);
        kit.clearLog();
        typeRows({{"0", "0x0e"}, {"0x01", "20"}, {"14", "0"}});
        button("sendBtn")->click();
        QCOMPARE(registerTraffic(kit), QStringList({"R0", "W0=0f", "W1=14"}));
        QCOMPARE(rowsOf(history()), Rows({{"0", "0x0e"}, {"0x01", "20"}, {"14", "0"}}));

        answers.fileNames << path("qm583.xml");
        button("saveBtn")->click();
        QCOMPARE(texts(answers.boxes), QStringList{"File succsessfully saved"});
        QCOMPARE(readAll(path("qm583.xml")), QByteArray("<register_commands>\n"
                                                        "    <command address=\"0\">0x0e</command>\n"
                                                        "    <command address=\"0x01\">20</command>\n"
                                                        "    <command address=\"14\">0</command>\n"
                                                        "</register_commands>\n"));

        // With both registers cleared the same list now writes 0e, since bit 0 reads as 0; the
        // board's registers are checked directly after the send.
        qm583->setReg(0, 0x00);
        qm583->setReg(1, 0x00);
        kit.clearLog();
        answers.fileNames << path("qm583.xml");
        button("loadBtn")->click();
        button("sendBtn")->click();
        QCOMPARE(registerTraffic(kit), QStringList({"R0", "W0=0e", "W1=14"}));
        QCOMPARE(int(qm583->reg(0)), 0x0e);
        QCOMPARE(int(qm583->reg(1)), 20);
        QCOMPARE(history()->rowCount(), 3);

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!settings());
        // The one save box is the only box shown on the whole road.
        QCOMPARE(answers.boxes.size(), 1);
        // Reset here while the window the map was built with still exists.
        map.reset();
    }
};

QTEST_MAIN(TestRegisterSettings)
#include "tst_registersettings.moc"
