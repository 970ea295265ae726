// Every form, window and dialog the suite builds, as a user sees it in the application font:
// each text whole in its widget, each widget inside its parent (so the host window shows each
// plugin page whole), each table column wide enough for the longest text it can hold, and the
// keyboard focus moving through the form in reading order.
//
// The forms are one table (see forms below): a form that joins the suite joins the table.

#include "hosttestsupport.h"

#include "chooseplugindialog.h"
#include "plugindialog.h"
#include "registermap.h"
#include "registertable.h"
#include "vtxaboutdialog.h"
#include "vtxappearance.h"
#include "vtxcommunication.h"
#include "vtxtracewindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFocusFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QRubberBand>
#include <QScrollArea>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// ---- What is checked ----

QString describe(const QWidget *w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    QString text;
    if (auto *label = qobject_cast<const QLabel *>(w))
        text = label->text();
    else if (auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    else if (auto *box = qobject_cast<const QGroupBox *>(w))
        text = box->title();
    else if (auto *combo = qobject_cast<const QComboBox *>(w))
        text = combo->currentText();
    text = text.simplified();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text);
}

// Draw their inner parts themselves: checked as a whole, never walked into. A scroll area that
// carries a form is walked: the form must show whole in it.
bool isComposite(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           (qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QScrollArea *>(w)) ||
           qobject_cast<const QTabBar *>(w) || qobject_cast<const QMenuBar *>(w);
}

bool isDecoration(const QWidget *w)
{
    return qobject_cast<const QSizeGrip *>(w) || qobject_cast<const QSplitterHandle *>(w) ||
           qobject_cast<const QRubberBand *>(w) || qobject_cast<const QFocusFrame *>(w);
}

// The widgets of a form that a user sees, in creation order: every visible descendant outside
// the composite widgets, the composite widgets themselves included.
void collect(QWidget *parent, const QWidget *form, QList<QWidget *> &out)
{
    for (QObject *child : parent->children()) {
        QWidget *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || isDecoration(w) || !w->isVisibleTo(form))
            continue;
        out << w;
        if (!isComposite(w))
            collect(w, form, out);
    }
}

QList<QWidget *> formWidgets(QWidget *form)
{
    QList<QWidget *> widgets;
    collect(form, form, widgets);
    return widgets;
}

// The size a widget's text needs, as the style lays it out; an invalid size for a widget
// without text.
QSize textNeed(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() && label->pixmap().isNull())
            return QSize();
        if (label->wordWrap())
            return QSize(0, label->heightForWidth(label->width()));
        return label->sizeHint();
    }
    if (auto *box = qobject_cast<const QGroupBox *>(w)) {
        if (box->title().isEmpty())
            return QSize();
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (box->isFlat())
            option.features |= QStyleOptionFrame::Flat;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return QSize(title.right() + 1, title.bottom() + 1);
    }
    // The style's size hint, in width; in height, the line of text (a size hint counts the
    // focus frame's margins too, which the forms' row heights leave out by design).
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w) ||
        qobject_cast<const QAbstractSpinBox *>(w))
        return QSize(w->sizeHint().width(), w->fontMetrics().height());
    return QSize();
}

// Each column of an item view at least as wide as its header text and its widest cell; the
// rows present are the texts checked, so a form puts its longest texts in first.
void checkColumns(const QAbstractItemView *view, QStringList &failures)
{
    const QHeaderView *header = nullptr;
    if (auto *table = qobject_cast<const QTableView *>(view))
        header = table->horizontalHeader();
    else if (auto *tree = qobject_cast<const QTreeView *>(view))
        header = tree->header();
    if (!header || !view->model())
        return;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int width = header->sectionSize(c);
        const QString column = view->model()->headerData(c, Qt::Horizontal).toString();
        if (header->isVisible() && header->sectionSizeHint(c) > width)
            failures << QStringLiteral("%1 column %2 \"%3\": its header needs %4 px, has %5")
                            .arg(describe(view)).arg(c).arg(column).arg(header->sectionSizeHint(c)).arg(width);
        const int cells = view->sizeHintForColumn(c);
        if (cells > width)
            failures << QStringLiteral("%1 column %2 \"%3\": its widest cell needs %4 px, has %5")
                            .arg(describe(view)).arg(c).arg(column).arg(cells).arg(width);
    }
}

// Every text whole and every widget inside its parent; for a form inside a window, the form
// inside each of its ancestors too.
QStringList fitFailures(QWidget *form)
{
    QStringList failures;
    for (const QWidget *w = form; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        if (!w->parentWidget()->rect().contains(w->geometry()))
            failures << QStringLiteral("%1 (%2 x %3 at %4, %5) extends beyond %6 (%7 x %8)")
                            .arg(describe(w)).arg(w->width()).arg(w->height()).arg(w->x()).arg(w->y())
                            .arg(describe(w->parentWidget())).arg(w->parentWidget()->width())
                            .arg(w->parentWidget()->height());
    }
    for (QWidget *w : formWidgets(form)) {
        const QSize need = textNeed(w);
        if (need.isValid() && (need.width() > w->width() || need.height() > w->height()))
            failures << QStringLiteral("%1 needs %2 x %3 px, has %4 x %5")
                            .arg(describe(w)).arg(need.width()).arg(need.height()).arg(w->width()).arg(w->height());
        const QWidget *parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            failures << QStringLiteral("%1 (%2 x %3 at %4, %5) extends beyond %6 (%7 x %8)")
                            .arg(describe(w)).arg(w->width()).arg(w->height()).arg(w->x()).arg(w->y())
                            .arg(describe(parent)).arg(parent->width()).arg(parent->height());
        if (auto *view = qobject_cast<QAbstractItemView *>(w))
            checkColumns(view, failures);
    }
    return failures;
}

QRect rectIn(const QWidget *w, const QWidget *form)
{
    return QRect(w->mapTo(form, QPoint(0, 0)), w->size());
}

// Reading order: of two widgets one above the other (their columns overlap), the upper one
// comes first; of two side by side (their rows overlap), the left one. The focus chain may
// order other pairs as it likes; a form reads column by column when its columns do not overlap.
QStringList focusFailures(QWidget *form)
{
    const QList<QWidget *> widgets = formWidgets(form);
    QList<QWidget *> chain;
    for (QWidget *w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widgets.contains(w) && !chain.contains(w))
            chain << w;
    }
    QStringList failures;
    for (int i = 0; i < chain.size(); ++i) {
        const QRect a = rectIn(chain[i], form);
        for (int j = i + 1; j < chain.size(); ++j) {
            const QRect b = rectIn(chain[j], form);
            const bool sameColumn = a.left() <= b.right() && b.left() <= a.right();
            const bool sameRow = a.top() <= b.bottom() && b.top() <= a.bottom();
            const char *where = nullptr;
            if (sameColumn && b.bottom() < a.top())
                where = "above";
            else if (sameRow && b.right() < a.left())
                where = "left of";
            if (where)
                failures << QStringLiteral("focus moves from %1 to %2 later, which stands %3 it")
                                .arg(describe(chain[i]), describe(chain[j]), QLatin1String(where));
        }
    }
    return failures;
}

// ---- The host the forms live in ----

// The chip plugins the host can load here: the build copies each one that exists beside the
// test, and the forms of one that is missing are skipped.
struct ChipKit
{
    const char *plugin;
    quint16 productId;
    const char *receiverBoard;
    const char *transmitterBoard;
};

const ChipKit qm583{"QM583_plugin", 0xC446, "qm583-receiver", "qm583-transmitter"};
const ChipKit qm581{"QM581_plugin", 0xC441, "qm581-receiver", "qm581-transmitter"};
const ChipKit qm582{"QM582_plugin", 0xC42A, "qm582-receiver", "qm582-transmitter"};
const ChipKit kits[] = {qm583, qm581, qm582};

bool pluginBuilt(const ChipKit &kit)
{
    return QFile::exists(QCoreApplication::applicationDirPath() + QLatin1String("/plugins/") +
                         QLatin1String(kit.plugin) + QLatin1String(".so"));
}

HostTestEnvironment env;
std::unique_ptr<TestWindow> host;
QString hostBoard;
int hostBoardId = 0;
std::vector<std::unique_ptr<QWidget>> dialogs;

// The host window, shown at its fixed size, with the plugin of this simulated board active.
TestWindow *hostWith(const QString &board)
{
    if (hostBoard != board) {
        if (hostBoardId)
            env.kit.remove(hostBoardId);
        hostBoardId = env.kit.attach(board.toStdString());
        hostBoard = board;
        if (!host) {
            host = std::make_unique<TestWindow>();
            host->show();
            if (!QTest::qWaitForWindowExposed(host.get()))
                return nullptr;
        }
        pump();
    }
    return host->activePlugin ? host.get() : nullptr;
}

// The page of the plugin tabs, with the board of its kind attached (the tabs identify it).
QWidget *pluginPage(const ChipKit &kit, int index)
{
    if (!pluginBuilt(kit))
        return nullptr;
    TestWindow *window = hostWith(QLatin1String(index == 0 ? kit.receiverBoard : kit.transmitterBoard));
    QTabWidget *tabs = window ? window->centralWidget()->findChild<QTabWidget *>() : nullptr;
    if (!tabs)
        return nullptr;
    tabs->setCurrentIndex(index);
    pump();
    // The page is the scroll area the form scrolls in.
    auto *area = qobject_cast<QScrollArea *>(tabs->widget(index));
    return area ? area->widget() : nullptr;
}

QWidget *shown(QWidget *w)
{
    w->show();
    return QTest::qWaitForWindowExposed(w) ? w : nullptr;
}

QWidget *ownDialog(QWidget *dialog)
{
    dialogs.emplace_back(dialog);
    return shown(dialog);
}

// ---- The forms ----

using Check = std::function<void()>;

struct FormUnderTest
{
    const char *name;
    // The chip plugin whose form it is; none for the main program's own windows and dialogs.
    const ChipKit *kit;
    // Builds or finds the form on the shared host and shows it as a user sees it.
    std::function<QWidget *()> show;
    // Puts the longest texts the form can show into it, calling check after each step.
    std::function<void(QWidget *, const Check &)> exercise;
};

void asItIs(QWidget *, const Check &check)
{
    check();
}

// The register map in both views, each value shown in some row.
void everyRegisterValue(QWidget *form, const Check &check)
{
    RegisterTable *table = form->findChild<RegisterTable *>();
    QVERIFY(table && table->rowCount() > 0);
    for (int view = 0; view < 2; ++view) {
        for (int first = 0; first < 256; first += table->rowCount()) {
            for (int row = 0; row < table->rowCount(); ++row)
                table->showRegisterValue(row, uchar((first + row) % 256));
            check();
        }
        table->toggleValueBase();
    }
}

// Trace rows with every command word, register number and status text the trace core writes,
// and program rows with every command a program holds.
void longestTraceRows(QWidget *form, const Check &check)
{
    auto *window = qobject_cast<VTXTraceWindow *>(form);
    QVERIFY(window);
    const QStringList commands{QStringLiteral("Read"), QStringLiteral("Write"), QStringLiteral("Modify")};
    QStringList statuses;
    for (int error = 0; error >= -5; --error)
        statuses << VTXCommunication::errorText(error);
    auto hex = [](int v) { return QStringLiteral("0x%1").arg(v, 0, 16); };
    for (int v = 0; v < 256; ++v) {
        const QStringList row{commands[v % 3], hex(v), hex(v), hex(v), statuses[v % statuses.size()],
                              QStringLiteral("Modify Register %1, mask %2").arg(hex(v), hex(v))};
        addProgramRow(window->traceModel, row);
        QStringList programRow = row;
        if (v % 4 == 3)
            programRow[0] = QStringLiteral("Delay");
        addProgramRow(window->programModel, programRow);
    }
    check();
}

// The register map with the register commands dock of super-user mode.
QWidget *registerMapWithDock()
{
    if (!hostWith(QLatin1String(qm583.receiverBoard)))
        return nullptr;
    if (!host->registerMapWindow->findChild<QDockWidget *>())
        host->superUserMode();
    return shown(host->registerMapWindow);
}

QWidget *registerMapWithoutDock()
{
    if (!hostWith(QLatin1String(qm583.receiverBoard)))
        return nullptr;
    if (host->registerMapWindow->findChild<QDockWidget *>())
        host->superUserMode();
    return shown(host->registerMapWindow);
}

QWidget *hostWindow(const ChipKit &kit)
{
    return pluginPage(kit, 0) ? host.get() : nullptr;
}

const FormUnderTest forms[] = {
    {"QM583 receiver tab", &qm583, [] { return pluginPage(qm583, 0); }, asItIs},
    {"QM583 transmitter tab", &qm583, [] { return pluginPage(qm583, 1); }, asItIs},
    {"host window with the QM583 plugin", &qm583, [] { return hostWindow(qm583); }, asItIs},
    {"QM581 receiver tab", &qm581, [] { return pluginPage(qm581, 0); }, asItIs},
    {"QM581 transmitter tab", &qm581, [] { return pluginPage(qm581, 1); }, asItIs},
    {"host window with the QM581 plugin", &qm581, [] { return hostWindow(qm581); }, asItIs},
    {"QM582 receiver tab", &qm582, [] { return pluginPage(qm582, 0); }, asItIs},
    {"QM582 transmitter tab", &qm582, [] { return pluginPage(qm582, 1); }, asItIs},
    {"host window with the QM582 plugin", &qm582, [] { return hostWindow(qm582); }, asItIs},
    {"trace window", nullptr, [] { return hostWith(QLatin1String(qm583.receiverBoard)) ? shown(host->traceWindow) : nullptr; },
     longestTraceRows},
    {"register map window", nullptr, registerMapWithoutDock, everyRegisterValue},
    {"register map window in super-user mode", nullptr, registerMapWithDock, asItIs},
    {"about dialog", nullptr, [] { return hostWith(QLatin1String(qm583.receiverBoard)) ? shown(host->aboutDialog) : nullptr; },
     asItIs},
    {"plugin dialog", nullptr,
     [] {
         return hostWith(QLatin1String(qm583.receiverBoard))
                    ? ownDialog(new PluginDialog(host->pluginsDir.absolutePath()))
                    : nullptr;
     },
     asItIs},
    {"choose plugin dialog", nullptr,
     [] {
         static QString choice;
         return ownDialog(new ChoosePluginDialog(
             {QStringLiteral("QM583_plugin.so"), QStringLiteral("QM581_plugin.so"), QStringLiteral("QM582_plugin.so")},
             choice));
     },
     asItIs},
};

} // namespace

class TestFormFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(applyApplicationAppearance());
        QVERIFY(env.setUp());
        QDir().mkpath(QStringLiteral("plugins"));
        QList<ListedDevice> devices;
        for (const ChipKit &kit : kits) {
            const QString description = QLatin1String(kit.plugin) + QLatin1String("_register_map.xml");
            QVERIFY(QFile::copy(QStringLiteral(QM58X_PLUGINS_SOURCE_DIR "/") + QLatin1String(kit.plugin) +
                                    QLatin1Char('/') + description,
                                QStringLiteral("plugins/") + description));
            devices.append({kit.productId, QLatin1String(kit.plugin)});
        }
        env.writeDeviceList(devices);
    }

    void cleanupTestCase()
    {
        dialogs.clear();
        host.reset();
    }

    void fit_data() { formRows(); }
    void fit()
    {
        const FormUnderTest *entry = nullptr;
        QWidget *widget = shownForm(&entry);
        if (!widget)
            return;
        QStringList failures;
        entry->exercise(widget, [&] { failures << fitFailures(widget); });
        failures.removeDuplicates();
        report(failures);
    }

    void focusOrder_data() { formRows(); }
    void focusOrder()
    {
        if (QWidget *widget = shownForm())
            report(focusFailures(widget));
    }

private:
    // The form of the current row, shown; null (the row skipped or failed) when it cannot be.
    static QWidget *shownForm(const FormUnderTest **shownEntry = nullptr)
    {
        QFETCH(int, form);
        const FormUnderTest &entry = forms[form];
        if (shownEntry)
            *shownEntry = &entry;
        if (entry.kit && !pluginBuilt(*entry.kit)) {
            QTest::qSkip("the chip plugin is not built", __FILE__, __LINE__);
            return nullptr;
        }
        QWidget *widget = entry.show();
        if (!widget)
            QTest::qFail("the form could not be shown", __FILE__, __LINE__);
        return widget;
    }

    // Every failure on a line of its own: a failure message would be cut short.
    static void report(const QStringList &failures)
    {
        for (const QString &failure : failures)
            qInfo().noquote() << failure;
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 failures, listed above").arg(failures.size())));
    }

    static void formRows()
    {
        QTest::addColumn<int>("form");
        for (int i = 0; i < int(std::size(forms)); ++i)
            QTest::newRow(forms[i].name) << i;
    }
};

QTEST_MAIN(TestFormFit)
#include "tst_formfit.moc"
