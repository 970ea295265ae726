// The data cases: the register map read-out with its table updates, trace rows into the trace
// window's buffer, and the command program's LogFile and script files. Every case checks what it
// measured and fails the run through benchFailed otherwise. Times are manual: each case times only
// the work named, not its set-up or its checks.
//
// registermap/readout/QM583, /generated256
//   RegisterMap::readOnce over USBHIDCommunication on the simulated QM583 receiver board (timing
//   model off, so the wire costs next to nothing) and the event loop turn that brings the queued
//   row updates into the table. The QM583 map is the plugin's description file; Generated256 is a
//   256-row description written to a temporary folder. Counters: registers (read per read-out),
//   table_ms (read-out with table updates), us_per_register. Afterwards the board gets other
//   values and one more read-out has to show each of them in its row.
//   Target (Generated256): table_ms under 20 ms on top of the wire time.
// registermap/layout/rows:2000, /rows:16000
//   The register map built on a generated description of that many rows, not connected: the
//   file loaded, the read-out list made, the table laid out and switched to the hexadecimal view.
//   Counters: rows, map_ms (the whole construction), and timed apart load_ms (the description
//   alone) and table_ms (the table laid out on it). Checks:
//   a row per register, and sample rows showing their address, name, bits and value.
//   Target (16,000 rows): map_ms under 100 ms.
// trace/rows/buffer:1000, /buffer:10000
//   VTXTrace::traceRegisterAccess into traceBufferModel with the trace window shown (offscreen)
//   and its size limit set in sbTraceBufferSize, in bursts of 256 accesses. Counters: rows_per_s
//   (the trace core's time only) and repaint_ms (the event loop turn after each burst, in which
//   the view lays itself out and repaints). Checks: the buffer never holds more rows than the
//   limit, holds exactly as many as the limit leaves, and its last row is the last access.
//   Target: over 100,000 rows per second.
// program/logfile/rows:10000, program/script/rows:10000
//   The trace window's program of 10,000 rows (writes, modifies, reads, delays) written with
//   saveLog (exportScript) to a temporary file and read back with loadLog (importScript) into the
//   emptied program. Counters: save_ms and load_ms (export_ms and import_ms). Checks: the LogFile
//   program read back equals the original; the script one equals what a script keeps of it.
//   Target (LogFile): save and load together under 200 ms.
#include "benchsupport.h"

#include "hid/hidbackend.h"
#include "registerdescription.h"
#include "registermap.h"
#include "registertable.h"
#include "simkit/simboards.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "vtxtrace.h"
#include "vtxtracewindow.h"
#include "vtxtraceserializer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

using namespace platform;

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

const char *metOrMissed(bool met)
{
    return met ? "met" : "MISSED";
}

// Puts the trace core back as it was: the cases change its mode, level and limit.
class TraceSettingsGuard
{
public:
    TraceSettingsGuard()
        : mode(globalTrace.traceMode), level(globalTrace.maxTraceLevel), limit(globalTrace.traceBufferSize)
    {
    }
    ~TraceSettingsGuard()
    {
        globalTrace.traceMode = mode;
        globalTrace.maxTraceLevel = level;
        globalTrace.traceBufferSize = limit;
    }
    TraceSettingsGuard(const TraceSettingsGuard &) = delete;
    TraceSettingsGuard &operator=(const TraceSettingsGuard &) = delete;

private:
    int mode;
    qint8 level;
    int limit;
};

// The register map finds its description relative to the current folder, as in the program.
class CurrentFolderGuard
{
public:
    explicit CurrentFolderGuard(const QString &folder) : previous(QDir::currentPath()) { ok = QDir::setCurrent(folder); }
    ~CurrentFolderGuard() { QDir::setCurrent(previous); }
    CurrentFolderGuard(const CurrentFolderGuard &) = delete;
    CurrentFolderGuard &operator=(const CurrentFolderGuard &) = delete;
    bool ok = false;

private:
    QString previous;
};

// ---- register map read-out ----

// The QM583 description where the build puts it beside the plugins, else in the source tree.
QString qm583DescriptionPath()
{
    const QString name = QStringLiteral("QM583_plugin_register_map.xml");
    const QStringList candidates{
        QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/") + name,
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/plugins/") + name,
        QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../Plugins/QM583_plugin/") + name};
    for (const QString &path : candidates)
        if (QFileInfo::exists(path))
            return QFileInfo(path).canonicalFilePath();
    return QString();
}

// A description of `count` rows in the register file format. Plain registers 0, 1, ... take the
// rows up to the last eight, which are sub-registers "250-0" .. "250-7" selected by bits 2:0 of
// register 240. Names, tooltips, read-only registers and bits, and bits not in use vary from row
// to row as in the chips' own files.
QByteArray generatedDescription(int count)
{
    constexpr int SubRows = 8;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<register_map editvalue=\"1\">\n    <registers>\n";
    auto bitsOf = [](int n) {
        QByteArray bits = "            <bits>\n";
        for (int no = 7; no >= 0; --no) {
            QByteArray attrs = " no=\"" + QByteArray::number(no) + '"';
            if ((n + no) % 11 == 0)
                attrs += " notused=\"1\"";
            else
                attrs += (n * 3 + no) % 5 == 0 ? " ro=\"1\"" : " ro=\"0\"";
            bits += "                <bit" + attrs + ">\n                    <tooltip>Register " +
                    QByteArray::number(n) + " bit " + QByteArray::number(no) + ": " +
                    ((n + no) % 3 == 0 ? "threshold &amp; gain step" : "enable flag") +
                    "</tooltip>\n                </bit>\n";
        }
        return bits + "            </bits>\n";
    };
    const int plain = count - SubRows;
    for (int n = 0; n < plain; ++n) {
        const bool readOnly = n % 17 == 5;
        xml += "        <register address=\"" + QByteArray::number(n) + '"' + (readOnly ? " ro=\"1\"" : "") + ">\n";
        xml += "            <name>" + QByteArray(n % 4 == 0 ? "Channel " : "Config ") + QByteArray::number(n) +
               "</name>\n";
        xml += "            <tooltip>Register " + QByteArray::number(n) + (readOnly ? " (read-only)" : "") +
               "</tooltip>\n";
        xml += bitsOf(n);
        xml += "        </register>\n";
    }
    for (int s = 0; s < SubRows; ++s) {
        xml += "        <register address=\"250-" + QByteArray::number(s) + "\">\n";
        xml += "            <name>Pattern " + QByteArray::number(s) + "</name>\n";
        xml += "            <tooltip>Wake-up pattern word " + QByteArray::number(s) + "</tooltip>\n";
        xml += bitsOf(250 + s);
        xml += "            <control>\n                <ctrlregister>240</ctrlregister>\n"
               "                <ctrlbits>0-2</ctrlbits>\n            </control>\n";
        xml += "        </register>\n";
    }
    return xml + "    </registers>\n</register_map>\n";
}

enum class MapSource { QM583, Generated256 };

void BM_RegisterMapReadout(benchmark::State &state, MapSource source)
{
    QTemporaryDir dir;
    QString folder;
    QString fileName;
    if (source == MapSource::QM583) {
        const QString path = qm583DescriptionPath();
        if (path.isEmpty())
            return benchFailed(state, "QM583_plugin_register_map.xml not found");
        folder = QFileInfo(path).absolutePath();
        fileName = QFileInfo(path).fileName();
    } else {
        fileName = QStringLiteral("generated_register_map.xml");
        QFile file(dir.filePath(fileName));
        const QByteArray xml = generatedDescription(256);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
            return benchFailed(state, "cannot write the generated description");
        file.close();
        folder = dir.path();
    }
    CurrentFolderGuard here(folder);
    if (!here.ok)
        return benchFailed(state, "cannot enter the description's folder");

    // The read-outs add no trace rows here: the trace case measures those.
    TraceSettingsGuard traceSettings;
    globalTrace.traceMode = 0;

    SimKit kit;
    kit.setLogging(false);
    kit.setTimingModel(false);
    const ScopedHidBackend backendInstalled(&kit);

    auto board = std::make_shared<SimReceiverBoard>(SimChip::QM583);
    if (kit.attach(board) <= 0)
        return benchFailed(state, "cannot attach the simulated receiver board");
    const int productId = simKitProductId(SimChip::QM583);
    USBHIDCommunication comm(productId);
    configureBoardConnection(&comm, simBoardVendorId(), quint16(productId));
    if (comm.connectDevice() != 0)
        return benchFailed(state, "cannot connect to the simulated receiver board");
    struct Disconnect
    {
        USBHIDCommunication &comm;
        ~Disconnect() { comm.disconnectDevice(); }
    } disconnectAtEnd{comm};

    std::unique_ptr<RegisterMap> map;
    std::unique_ptr<RegisterDescription> description;
    try {
        map = std::make_unique<RegisterMap>(nullptr, &comm, fileName);
        description = std::make_unique<RegisterDescription>(QStringLiteral("."), fileName);
    } catch (const QString &error) {
        return benchFailed(state, qPrintable(error));
    }
    auto *table = qobject_cast<RegisterTable *>(map->centralWidget());
    const int registers = map->registerAddresses().size();
    if (!table || table->rowCount() != description->registerCount() || registers == 0)
        return benchFailed(state, "the register map has no table rows");
    if (source == MapSource::Generated256 && registers != 256)
        return benchFailed(state, "the generated map does not read 256 registers");
    // The selection of the sub-registers lands in the control bits of the generated file.
    if (source == MapSource::Generated256)
        board->setReadOnlyMask(240, 0xF8);

    int finished = 0;
    QObject::connect(map.get(), &RegisterMap::readOnceFinished, [&finished] { ++finished; });

    // Every row's register and the value the board holds there now.
    QList<int> rowRegister;
    for (int row = 0; row < description->registerCount(); ++row)
        rowRegister << RegisterDescription::registerNumber(description->registerInfo(row).address);
    auto setPattern = [&](uchar flip) {
        for (int a = 0; a < 256; ++a)
            board->setReg(uchar(a), uchar((a * 37 + 11) ^ flip));
    };
    auto readOut = [&] {
        map->readOnce();
        QCoreApplication::processEvents();
    };

    setPattern(0x00);
    readOut(); // the first read-out lays out the table and fills the caches

    double seconds = 0;
    const int before = finished;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        readOut();
        const double s = secondsSince(start);
        seconds += s;
        state.SetIterationTime(s);
    }
    if (finished - before != int(state.iterations()))
        return benchFailed(state, "a read-out did not finish");

    // With other values on the board, one more read-out has to show each of them in its row. A
    // sub-register read selects its sub-address in the control register after that row was read;
    // the read-out reads the control register again at its end, so its row shows the selection.
    setPattern(0xA5);
    std::vector<uchar> expected(256);
    for (int a = 0; a < 256; ++a)
        expected[size_t(a)] = board->reg(uchar(a));
    for (int row = 0; row < rowRegister.size(); ++row)
        if (table->rowValue(row) == expected[size_t(rowRegister[row])])
            return benchFailed(state, "the table shows the new values before the read-out");
    readOut();
    if (source == MapSource::Generated256)
        expected[240] = board->reg(240);
    for (int row = 0; row < rowRegister.size(); ++row)
        if (table->rowValue(row) != expected[size_t(rowRegister[row])])
            return benchFailed(state, "a table row does not show the board's value after the read-out");

    const double tableMs = state.iterations() ? 1e3 * seconds / double(state.iterations()) : 0.0;
    state.counters["registers"] = registers;
    state.counters["table_ms"] = tableMs;
    state.counters["us_per_register"] = 1e3 * tableMs / registers;
    if (source == MapSource::Generated256)
        state.SetLabel(std::string("target <20 ms + wire: ") + metOrMissed(tableMs < 20.0));
}

// The register map built on a generated description of `count` rows, as the shell builds it
// at each plugin activation: the file loaded, the read-out list made, the table laid out and
// switched to the hexadecimal view. The description and the table are timed apart as well.
void BM_RegisterMapLayout(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString fileName = QStringLiteral("generated_register_map.xml");
    {
        QFile file(dir.filePath(fileName));
        const QByteArray xml = generatedDescription(count);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
            return benchFailed(state, "cannot write the generated description");
    }
    CurrentFolderGuard here(dir.path());
    if (!here.ok)
        return benchFailed(state, "cannot enter the description's folder");

    // Not connected: building the map reads nothing.
    USBHIDCommunication comm(simKitProductId(SimChip::QM583));

    // Once before timing: the first map of the process also pays for the memory it takes from
    // the system, which later ones reuse.
    try {
        RegisterMap warmUp(nullptr, &comm, fileName);
    } catch (const QString &error) {
        return benchFailed(state, qPrintable(error));
    }

    double seconds = 0;
    double loadSeconds = 0;
    double tableSeconds = 0;
    for (auto _ : state) {
        std::unique_ptr<RegisterMap> map;
        const auto start = SteadyClock::now();
        try {
            map = std::make_unique<RegisterMap>(nullptr, &comm, fileName);
        } catch (const QString &error) {
            return benchFailed(state, qPrintable(error));
        }
        const double s = secondsSince(start);
        seconds += s;
        state.SetIterationTime(s);

        std::unique_ptr<RegisterDescription> description;
        try {
            description = std::make_unique<RegisterDescription>(QStringLiteral("."), fileName);
        } catch (const QString &error) {
            return benchFailed(state, qPrintable(error));
        }

        // Every row laid out from its own register: the first, a middle and the last row, each
        // with its address, name, bits and value cell.
        auto *table = qobject_cast<RegisterTable *>(map->centralWidget());
        if (!table || table->rowCount() != count || description->registerCount() != count)
            return benchFailed(state, "the table does not have a row per register");
        for (const int row : {0, count / 2 + 1, count - 1}) {
            const RegisterInfo info = description->registerInfo(row);
            const QString head = info.address.section(QLatin1Char('-'), 0, 0);
            const int dash = info.address.indexOf(QLatin1Char('-'));
            const QString tail = dash < 0 ? QString() : info.address.mid(dash);
            const QString shown = QStringLiteral("0x") + QString::number(head.toInt(), 16) + tail;
            if (table->item(row, RegisterTable::AddressColumn)->text() != shown ||
                table->verticalHeaderItem(row)->text() != info.name ||
                table->item(row, RegisterTable::ValueColumn)->text() != QLatin1String("0x00") ||
                table->rowHeight(row) != 24)
                return benchFailed(state, "a row does not show its register");
            for (int p = 0; p < 8; ++p) {
                const BitInfo *bit = info.bitAt(p);
                const QTableWidgetItem *cell = table->item(row, RegisterTable::LastBitColumn - p);
                const bool selectable = cell->flags() & Qt::ItemIsSelectable;
                if (cell->text() != (bit->used ? QLatin1String("0") : QLatin1String("")) ||
                    selectable != (bit->used && !bit->readOnly))
                    return benchFailed(state, "a bit cell does not show its bit");
            }
        }
        if (map->registerAddresses().size() != count)
            return benchFailed(state, "the read-out list does not hold every register");

        // The two halves of the work apart, in the memory the map gave back.
        map.reset();
        description.reset();
        const auto loadStart = SteadyClock::now();
        description = std::make_unique<RegisterDescription>(QStringLiteral("."), fileName);
        loadSeconds += secondsSince(loadStart);
        const auto tableStart = SteadyClock::now();
        { RegisterTable laidOut(description.get()); }
        tableSeconds += secondsSince(tableStart);
    }

    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    const double mapMs = 1e3 * seconds / n;
    state.counters["rows"] = count;
    state.counters["map_ms"] = mapMs;
    state.counters["load_ms"] = 1e3 * loadSeconds / n;
    state.counters["table_ms"] = 1e3 * tableSeconds / n;
    if (count == 16000)
        state.SetLabel(std::string("target <100 ms: ") + metOrMissed(mapMs < 100.0));
}

// ---- trace rows ----

// The access of number i as the communication object hands it: Read, Write and Modify by turns,
// register and value from i, so the last row tells which access it came from.
RegisterAccessList accessOf(int i)
{
    static const char *const commands[] = {"Read", "Write", "Modify"};
    const int reg = i % 256;
    const int value = (i / 256) % 256;
    return {QString::fromLatin1(commands[i % 3]), QString::number(reg), QString::number(i % 3 == 2 ? 0x0F : 0xFF),
            QString::number(value), QStringLiteral("OK")};
}

// The row the standard processor makes of accessOf(i).
QStringList rowOf(int i)
{
    auto hex = [](int n) { return QStringLiteral("0x%1").arg(n, 0, 16); };
    const int reg = i % 256;
    const int value = (i / 256) % 256;
    const QString mask = hex(i % 3 == 2 ? 0x0F : 0xFF);
    static const char *const comments[] = {"Read Register %1", "Write Register %1", "Modify Register %1, mask %2"};
    QString comment = QString::fromLatin1(comments[i % 3]).arg(hex(reg));
    if (i % 3 == 2)
        comment = comment.arg(mask);
    static const char *const commands[] = {"Read", "Write", "Modify"};
    return {QString::fromLatin1(commands[i % 3]), hex(reg), mask, hex(value), QStringLiteral("OK"), comment};
}

QStringList cellsOf(const QStandardItemModel *model, int row, int columns)
{
    QStringList cells;
    for (int c = 0; c < columns; ++c) {
        const QStandardItem *item = model->item(row, c);
        cells << (item ? item->text() : QString());
    }
    return cells;
}

void BM_TraceRows(benchmark::State &state)
{
    const int limit = int(state.range(0));
    // Rows per turn of the event loop: what one read-out of a 256-register map traces.
    constexpr int Burst = 256;
    constexpr int TraceLevel = 1;

    TraceSettingsGuard traceSettings;
    if (!traceBufferModel)
        initTrace(); // the program's start-up: level 5, rows into the buffer
    globalTrace.traceMode = VTXTrace::TraceToBuffer;
    globalTrace.maxTraceLevel = 5;
    traceBufferModel->clear();

    // The window shows the buffer model as in the program, and is shown (offscreen): a visible
    // view does more for each new row than a hidden one, and the user watches the trace while the
    // board is worked. The event loop turns after each burst, so the view lays itself out and
    // repaints as it does between bursts; that turn is reported apart (repaint_ms), as it is the
    // view's cost per turn and not the trace core's per row.
    VTXTraceWindow window(nullptr);
    window.resize(800, 600);
    window.show();
    window.sbTraceBufferSize->setValue(limit);
    QCoreApplication::processEvents();
    if (!window.isVisible() || window.traceModel != traceBufferModel ||
        window.tvTraceOutput->model() != traceBufferModel || globalTrace.traceBufferSize != limit)
        return benchFailed(state, "the trace window does not show the trace buffer");

    constexpr int Distinct = 65536;
    std::vector<RegisterAccessList> accesses;
    accesses.reserve(Distinct);
    for (int i = 0; i < Distinct; ++i)
        accesses.push_back(accessOf(i));

    // Start full, so every burst pays its share of the emptying at the limit.
    int next = 0;
    for (; next < limit; ++next)
        VTXTrace::traceRegisterAccess(TraceLevel, accesses[size_t(next % Distinct)]);
    QCoreApplication::processEvents();

    double seconds = 0;
    double repaintSeconds = 0;
    bool overLimit = false;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        for (int i = 0; i < Burst; ++i, ++next)
            VTXTrace::traceRegisterAccess(TraceLevel, accesses[size_t(next % Distinct)]);
        const double s = secondsSince(start);
        const auto repaint = SteadyClock::now();
        QCoreApplication::processEvents();
        repaintSeconds += secondsSince(repaint);
        seconds += s;
        state.SetIterationTime(s);
        overLimit = overLimit || traceBufferModel->rowCount() > limit;
    }

    const int rows = traceBufferModel->rowCount();
    const int expectedRows = (next - 1) % limit + 1;
    const QStringList last = rows > 0 ? cellsOf(traceBufferModel, rows - 1, 6) : QStringList();
    const QStringList expectedLast = rowOf((next - 1) % Distinct);
    traceBufferModel->clear();
    if (overLimit || rows != expectedRows)
        return benchFailed(state, "the trace buffer does not keep to its limit");
    if (last != expectedLast)
        return benchFailed(state, "the last trace row is not the last access");

    const double bursts = state.iterations() ? double(state.iterations()) : 1.0;
    const double traced = double(state.iterations()) * Burst;
    const double rate = seconds > 0 ? traced / seconds : 0.0;
    state.counters["rows_per_s"] = benchmark::Counter(traced, benchmark::Counter::kIsRate);
    state.counters["repaint_ms"] = 1e3 * repaintSeconds / bursts;
    state.SetLabel(std::string("target >100000 rows/s: ") + metOrMissed(rate > 100000.0));
}

// ---- the command program's files ----

typedef QList<QStringList> Rows;

constexpr int ProgramColumns = 6;

Rows rowsOf(const QStandardItemModel *model)
{
    Rows rows;
    rows.reserve(model->rowCount());
    for (int r = 0; r < model->rowCount(); ++r)
        rows << cellsOf(model, r, ProgramColumns);
    return rows;
}

// A program as the trace window builds one: register box accesses (some failed), delays, and
// rows copied from the trace. Comments are the user's and may hold anything.
Rows programRows(int count)
{
    auto hex = [](int n) { return QStringLiteral("0x%1").arg(n, 0, 16); };
    Rows rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int reg = (i * 7) % 256;
        const int value = (i * 13 + 5) % 256;
        const QString status = i % 97 == 0 ? QStringLiteral("Verify Error") : i % 5 == 0 ? QStringLiteral("OK") : QString();
        QString comment;
        if (i % 9 == 0)
            comment = QStringLiteral("Schwelle für Kanal %1 <%2> & Verstärkung").arg(i % 3 + 1).arg(i);
        switch (i % 4) {
        case 0:
            rows << QStringList{QStringLiteral("Write"), hex(reg), QStringLiteral("0xFF"), hex(value), status,
                                comment.isEmpty() ? QStringLiteral("Write Register %1").arg(hex(reg)) : comment};
            break;
        case 1:
            rows << QStringList{QStringLiteral("Modify"), hex(reg), hex((i * 3) % 256), hex(value), status,
                                comment};
            break;
        case 2:
            rows << QStringList{QStringLiteral("Read"), hex(reg), QStringLiteral("0xFF"), hex(value), status,
                                comment.isEmpty() ? QStringLiteral("Read Register %1").arg(hex(reg)) : comment};
            break;
        default:
            rows << QStringList{QStringLiteral("Delay"), QString(), QString(), QString::number(i % 500 + 1),
                                QString(), QStringLiteral("Delay Execution by x ms")};
            break;
        }
    }
    return rows;
}

// What a script keeps of a program and the import makes of it: the command (a Modify is written
// as a write of its value), the register, and the value of writes and delays.
Rows scriptForm(const Rows &program)
{
    Rows rows;
    rows.reserve(program.size());
    for (const QStringList &r : program) {
        const QString &command = r.at(0);
        if (command == QLatin1String("Write") || command == QLatin1String("Modify"))
            rows << QStringList{QStringLiteral("Write"), r.at(1), QStringLiteral("0xFF"), r.at(3), QString(),
                                QStringLiteral("Write Register")};
        else if (command == QLatin1String("Read"))
            rows << QStringList{QStringLiteral("Read"), r.at(1), QString(), QString(), QString(),
                                QStringLiteral("Read Register")};
        else
            rows << QStringList{QStringLiteral("Delay"), QString(), QString(), r.at(3), QString(),
                                QStringLiteral("Delay Execution by ms")};
    }
    return rows;
}

void fillProgram(VTXTraceWindow &window, const Rows &rows)
{
    window.on_pbClearProgram_clicked(false);
    for (const QStringList &r : rows)
        addProgramRow(window.programModel, r);
}

enum class ProgramFile { LogFile, Script };

// One iteration writes the window's program to a file and reads it back into the emptied program,
// as Save Program and Load Program (or Export and Import) do. The two halves are reported apart.
void BM_ProgramFile(benchmark::State &state, ProgramFile kind)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    if (!dir.isValid())
        return benchFailed(state, "no temporary folder");
    const QString file = dir.filePath(kind == ProgramFile::LogFile ? QStringLiteral("program.xml")
                                                                   : QStringLiteral("program.txt"));

    // Shown, as the window is when its buttons are pressed: the program's view follows the load.
    VTXTraceWindow window(nullptr);
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    const Rows original = programRows(count);
    const Rows expected = kind == ProgramFile::LogFile ? original : scriptForm(original);
    fillProgram(window, original);
    if (rowsOf(window.programModel) != original)
        return benchFailed(state, "the program was not built");
    VTXTraceSerializerInterface *serializer = window.serializer;

    double writeSeconds = 0;
    double readSeconds = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const bool written = kind == ProgramFile::LogFile ? serializer->saveLog(file, window.programModel)
                                                          : serializer->exportScript(file, window.programModel);
        const double w = secondsSince(start);
        if (!written)
            return benchFailed(state, "the program file could not be written");

        window.on_pbClearProgram_clicked(false);
        const auto readStart = SteadyClock::now();
        const bool read = kind == ProgramFile::LogFile ? serializer->loadLog(file, window.programModel)
                                                       : serializer->importScript(file, window.programModel);
        const double r = secondsSince(readStart);
        if (!read)
            return benchFailed(state, "the program file could not be read");
        writeSeconds += w;
        readSeconds += r;
        state.SetIterationTime(w + r);

        const bool same = rowsOf(window.programModel) == expected;
        // The script form is not the program: the next export starts from the program again.
        if (kind == ProgramFile::Script)
            fillProgram(window, original);
        QCoreApplication::processEvents();
        if (!same)
            return benchFailed(state, "the program read back differs from the one written");
    }

    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    const double writeMs = 1e3 * writeSeconds / n;
    const double readMs = 1e3 * readSeconds / n;
    state.counters["rows"] = count;
    state.counters[kind == ProgramFile::LogFile ? "save_ms" : "export_ms"] = writeMs;
    state.counters[kind == ProgramFile::LogFile ? "load_ms" : "import_ms"] = readMs;
    if (kind == ProgramFile::LogFile)
        state.SetLabel(std::string("target save+load <200 ms: ") + metOrMissed(writeMs + readMs < 200.0));
}

} // namespace

void registerDataCases(bool smoke)
{
    using benchmark::RegisterBenchmark;
    // The smoke run takes the smallest size of each case only.
    auto *layout = RegisterBenchmark("registermap/layout", BM_RegisterMapLayout)->ArgName("rows")->Arg(2000);
    if (!smoke)
        layout->Arg(16000);
    iterate(layout, smoke)->UseManualTime()->Unit(benchmark::kMillisecond);
    iterate(RegisterBenchmark("registermap/readout/QM583", BM_RegisterMapReadout, MapSource::QM583), smoke)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    iterate(RegisterBenchmark("registermap/readout/generated256", BM_RegisterMapReadout, MapSource::Generated256), smoke)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    auto *trace = RegisterBenchmark("trace/rows", BM_TraceRows)->ArgName("buffer")->Arg(1000);
    if (!smoke)
        trace->Arg(10000);
    iterate(trace, smoke)->UseManualTime()->Unit(benchmark::kMicrosecond);
    iterate(RegisterBenchmark("program/logfile", BM_ProgramFile, ProgramFile::LogFile), smoke)
        ->ArgName("rows")
        ->Arg(10000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    iterate(RegisterBenchmark("program/script", BM_ProgramFile, ProgramFile::Script), smoke)
        ->ArgName("rows")
        ->Arg(10000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
