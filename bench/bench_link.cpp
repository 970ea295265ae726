// The link cases: register operations through the plugins' communication object, a 64 KiB
// firmware upgrade through the bootloader, and the main program's start-up to an active plugin.
// All of them run the real classes on the simulated kit; with its timing model on, each
// interrupt transfer takes one 1 ms USB frame of real time, which gives the wire minimum.
#include "benchsupport.h"

#include "clock.h"
#include "hid/hidbackend.h"
#include "mainwindowqm58x.h"
#include "simkit/simboards.h"
#include "simkit/simbootloader.h"
#include "simkit/simkit.h"
#include "usbhidcommunication.h"
#include "vtxbootloader.h"
#include "vtxfirmwareupgrader.h"
#include "vtxtrace.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

extern char **environ;

using namespace platform;

namespace {

constexpr double FrameMs = 1.0; // one interrupt transfer per full-speed frame

int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of the calling thread, the time Google Benchmark reports as CPU.
int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int interruptTransfers(const SimKit &kit)
{
    int n = 0;
    for (const SimLogEntry &e : kit.log())
        n += e.pipe == SimLogEntry::InterruptOut || e.pipe == SimLogEntry::InterruptIn;
    return n;
}

// Counts the interrupt transfers `action` puts on the kit's bus; logging is off again after it.
template <class Action> int countTransfers(SimKit &kit, Action action)
{
    kit.clearLog();
    kit.setLogging(true);
    action();
    const int n = interruptTransfers(kit);
    kit.setLogging(false);
    kit.clearLog();
    return n;
}

std::string withCode(const char *what, int code)
{
    return std::string(what) + " (" + std::to_string(code) + ")";
}

// ---- register operations ----

enum class RegOp { Read, WriteVerify, ModifyVerify };

// Fully writable on the QM583, so every written value reads back as written.
constexpr uchar TestRegister = 5;
constexpr uchar ModifyMask = 0x0F;
constexpr uchar ReadValue = 0xA5;

// A QM583 receiver board and the communication object a chip plugin makes for it.
class BoardLink
{
public:
    BoardLink() { kit.setLogging(false); }
    ~BoardLink()
    {
        if (comm)
            comm->disconnectDevice();
        comm.reset();
    }
    BoardLink(const BoardLink &) = delete;
    BoardLink &operator=(const BoardLink &) = delete;

    // Empty on success, else why the link is not usable.
    std::string connect()
    {
        board = std::make_shared<SimReceiverBoard>(SimChip::QM583);
        if (kit.attach(board) <= 0)
            return "board not attached";
        if (board->readOnlyMask(TestRegister) != 0)
            return "test register has read-only bits";
        const quint16 vendorId = simBoardVendorId();
        const quint16 productId = simKitProductId(SimChip::QM583);
        comm = std::make_unique<USBHIDCommunication>(productId);
        configureBoardConnection(comm.get(), vendorId, productId);
        const int r = comm->connectDevice();
        if (r != 0)
            return withCode("connectDevice failed", r);
        return std::string();
    }

    SimKit kit;
    ScopedHidBackend backendInstalled{&kit};
    std::shared_ptr<SimReceiverBoard> board;
    std::unique_ptr<USBHIDCommunication> comm;
};

// One operation as the register map and the controls run it: no signal, trace level 0 (no rows).
int registerOp(RegOp op, USBHIDCommunication &c, uchar value, uchar *readValue)
{
    switch (op) {
    case RegOp::Read:
        return c.readRegister(TestRegister, readValue, false, 0);
    case RegOp::WriteVerify:
        return c.writeRegister(TestRegister, value, true, false, 0);
    case RegOp::ModifyVerify:
        return c.modifyRegister(TestRegister, ModifyMask, value, true, false, 0);
    }
    return VTXCommunication::ConnectionError;
}

void registerCase(benchmark::State &state, RegOp op, bool wire)
{
    BoardLink link;
    const std::string why = link.connect();
    if (!why.empty()) {
        benchFailed(state, why.c_str());
        return;
    }
    USBHIDCommunication &comm = *link.comm;

    uchar got = 0;
    int dryResult = -1;
    const int transfers = countTransfers(link.kit, [&] { dryResult = registerOp(op, comm, 0x3C, &got); });
    if (dryResult != 0 || transfers <= 0) {
        benchFailed(state, withCode("dry run failed", dryResult).c_str());
        return;
    }
    const double wireMs = transfers * FrameMs;

    link.board->setReg(TestRegister, ReadValue);
    const uchar initial = ReadValue;
    link.kit.setTimingModel(wire);

    uchar value = 0;
    const int64_t cpu0 = threadCpuNs();
    const int64_t wall0 = monotonicNs();
    for (auto _ : state) {
        ++value;
        got = 0;
        const int r = registerOp(op, comm, value, &got);
        if (r != 0) {
            benchFailed(state, withCode("register operation failed", r).c_str());
            break;
        }
        if (op == RegOp::Read && got != ReadValue) {
            benchFailed(state, "read a value the board does not hold");
            break;
        }
    }
    const int64_t cpuNs = threadCpuNs() - cpu0;
    const int64_t wallNs = monotonicNs() - wall0;
    link.kit.setTimingModel(false);
    if (state.error_occurred())
        return;

    // What the board holds after the last operation.
    uchar expected = initial;
    if (op == RegOp::WriteVerify)
        expected = value;
    else if (op == RegOp::ModifyVerify)
        expected = uchar((initial & ~ModifyMask) | (value & ModifyMask));
    if (link.board->reg(TestRegister) != expected) {
        benchFailed(state, "board register does not hold the last value written");
        return;
    }

    const double n = double(state.iterations());
    if (wire) {
        const double measuredMs = double(wallNs) / n / 1e6;
        state.counters["wire_ms"] = wireMs;
        state.counters["ratio"] = measuredMs / wireMs;
    } else if (op == RegOp::ModifyVerify) {
        // The headline: software time per modify against what the wire needs for it anyway.
        const double overheadPct = double(cpuNs) / n / 1e6 / wireMs * 100.0;
        state.counters["overhead_pct"] = overheadPct;
        state.SetLabel(overheadPct < 2.0 ? "target <2%: met" : "target <2%: MISSED");
    }
}

// ---- firmware upgrade ----

constexpr int ImageKiB = 64;
// The smoke run's wire upgrade: a few blocks of real frames instead of 2345.
constexpr int SmokeImageKiB = 1;

// Sends the process's standard output to /dev/null while it lives: the upgrader's progress
// dots would break up the table.
class StdoutSilenced
{
public:
    StdoutSilenced()
    {
        std::cout.flush();
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0)
            ::dup2(null, STDOUT_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~StdoutSilenced()
    {
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        }
    }
    StdoutSilenced(const StdoutSilenced &) = delete;
    StdoutSilenced &operator=(const StdoutSilenced &) = delete;

private:
    int saved = -1;
};

// The receiver board's application, an image on disk, and a fresh simulated bootloader for every
// upgrade.
class UpgradeRig
{
public:
    explicit UpgradeRig(int imageSize) : imageSize(imageSize) { kit.setLogging(false); }
    UpgradeRig(const UpgradeRig &) = delete;
    UpgradeRig &operator=(const UpgradeRig &) = delete;

    std::string setUp()
    {
        if (!dir.isValid())
            return "no temporary folder";
        image.resize(imageSize);
        for (int i = 0; i < imageSize; ++i)
            image[i] = char((i * 7 + i / 256) & 0xFF);
        imagePath = dir.filePath(QStringLiteral("image.bin"));
        QFile f(imagePath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(image) != image.size())
            return "image not written";
        application = std::make_shared<SimReceiverBoard>(SimChip::QM583);
        return std::string();
    }

    // One whole upgrade; empty on success. With a state, only the upgrader's run is timed.
    std::string upgradeOnce(benchmark::State *state, int64_t *elapsedNs)
    {
        auto bootloaderBoard = std::make_shared<SimBootloader>(application);
        if (kit.attach(bootloaderBoard) <= 0)
            return "bootloader not attached";
        auto loader = std::make_unique<PicUSBBootloader>();
        auto upgrader = std::make_unique<VTXFirmwareUpgrader>(loader.get());

        if (state)
            state->ResumeTiming();
        const int64_t t0 = monotonicNs();
        const int result = upgrader->doUpgrade(imagePath, 0);
        const int64_t t1 = monotonicNs();
        if (state)
            state->PauseTiming();
        if (elapsedNs)
            *elapsedNs += t1 - t0;

        upgrader.reset();
        loader.reset();
        if (result != VTXFirmwareUpgrader::Success)
            return withCode("upgrade failed", result);
        if (!bootloaderBoard->started())
            return "application not started";
        if (bootloaderBoard->programPackets() != blocks())
            return withCode("unexpected number of program packets", bootloaderBoard->programPackets());
        const std::vector<uint8_t> flash = bootloaderBoard->flash();
        if (flash.size() < size_t(imageSize) || std::memcmp(flash.data(), image.constData(), size_t(imageSize)) != 0)
            return "flash does not hold the image";
        // The board is back; take it off again so the next upgrade starts from its bootloader.
        int back = 0;
        for (int id : kit.boardIds())
            if (kit.board(id) == application)
                back = id;
        if (back == 0)
            return "board did not come back after the upgrade";
        kit.remove(back);
        return std::string();
    }

    int blocks() const
    {
        const int block = 56; // PicUSBBootloader::maxBlockSize
        return (imageSize + block - 1) / block;
    }

    const int imageSize;
    SimKit kit;
    ScopedHidBackend backendInstalled{&kit};
    QTemporaryDir dir;
    QByteArray image;
    QString imagePath;
    std::shared_ptr<SimReceiverBoard> application;
};

void upgradeCase(benchmark::State &state, bool wire, int imageKiB)
{
    UpgradeRig rig(imageKiB * 1024);
    std::string why = rig.setUp();
    StdoutSilenced quiet;

    // The wire minimum is counted from the kit's log in a dry run with the timing model off:
    // every interrupt report that crossed the bus (erase out and in, out and in per program
    // block, the start packet out). The start's answer never comes, the bootloader having left;
    // the model still charges that cancelled read one frame, so the measured time has at least
    // one frame more than this minimum.
    int transfers = 0;
    if (why.empty())
        transfers = countTransfers(rig.kit, [&] { why = rig.upgradeOnce(nullptr, nullptr); });
    if (why.empty() && transfers < 2 * rig.blocks())
        why = withCode("dry run counted too few transfers", transfers);
    if (!why.empty()) {
        benchFailed(state, ("dry run: " + why).c_str());
        return;
    }
    const double wireMs = transfers * FrameMs;

    rig.kit.setTimingModel(wire);
    int64_t elapsedNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        why = rig.upgradeOnce(&state, &elapsedNs);
        state.ResumeTiming();
        if (!why.empty()) {
            benchFailed(state, why.c_str());
            break;
        }
    }
    rig.kit.setTimingModel(false);
    if (state.error_occurred())
        return;

    const double n = double(state.iterations());
    const double totalMs = double(elapsedNs) / n / 1e6;
    if (wire) {
        const double ratio = totalMs / wireMs;
        state.counters["wire_ms"] = wireMs;
        state.counters["ratio"] = ratio;
        state.SetLabel(ratio <= 1.05 ? "target <5%: met" : "target <5%: MISSED");
    } else {
        state.counters["blocks"] = rig.blocks();
        state.counters["block_us"] = totalMs * 1000.0 / rig.blocks();
        state.counters["total_ms"] = totalMs;
    }
}

// ---- start-up of the main program ----

// The host window with its plugin in reach.
class StartupWindow : public MainWindowQM58x
{
public:
    bool qm583Active() const
    {
        return activePlugin && activePluginFile.compare(QLatin1String("QM583_plugin.so"), Qt::CaseInsensitive) == 0;
    }
};

// Peak resident memory of a running process in KiB, from /proc; -1 when unreadable. The rusage
// of a reaped child is no use here: exec folds the spawning process's high-water mark into it.
long peakRssKiB(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

std::string tail(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray all = f.readAll();
    return all.right(600).toStdString();
}

struct StartupResult
{
    double startupMs = 0;
    long peakKiB = 0;
};

// Waits until fd has something to read (or its end); false once the deadline has passed.
bool readable(int fd, int64_t deadlineNs)
{
    while (true) {
        const int64_t left = (deadlineNs - monotonicNs()) / 1000000;
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::min<int64_t>(left, 1000)));
        if (r < 0 && errno != EINTR)
            return false;
        if (r > 0)
            return true;
    }
}

// Reads one line from fd within the deadline; false on time-out or end of file.
bool readLine(int fd, int64_t deadlineNs, std::string *line)
{
    char c;
    while (readable(fd, deadlineNs)) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line->push_back(c);
    }
    return false;
}

// Reads fd to its end within the deadline; false on time-out.
bool drained(int fd, int64_t deadlineNs)
{
    char sink[256];
    while (readable(fd, deadlineNs)) {
        const ssize_t n = ::read(fd, sink, sizeof sink);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// Runs one child start-up; empty on success. The full run gives up on a child after a minute;
// the smoke run waits as long as the machine needs and leaves a hang to ctest's time-out.
std::string runStartup(const QString &binDir, bool smoke, StartupResult *result)
{
    QTemporaryDir scratch; // the child's settings and its error output
    if (!scratch.isValid())
        return "no temporary folder";
    const QByteArray errFile = QFile::encodeName(scratch.filePath(QStringLiteral("stderr.txt")));

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "QM58X_SIMULATED_KIT=", 20) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("QM58X_SIMULATED_KIT=qm583-receiver");
    env.push_back("XDG_CONFIG_HOME=" + QFile::encodeName(scratch.path()).toStdString());
    if (!std::getenv("QT_QPA_PLATFORM"))
        env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "no pipe";
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return "no pipe";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::string exe = "/proc/self/exe";
    std::string flag = "--startup-child";
    std::string dir = QFile::encodeName(binDir).toStdString();
    std::string spawned = std::to_string(monotonicNs());
    char *argv[] = {exe.data(), flag.data(), dir.data(), spawned.data(), nullptr};
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    if (spawnError != 0) {
        ::close(out[0]);
        ::close(in[1]);
        return "child not started";
    }

    const int64_t deadline = smoke ? INT64_MAX : monotonicNs() + int64_t(60) * 1000000000;
    std::string line;
    std::string why;
    long long startupUs = -1;
    if (!readLine(out[0], deadline, &line))
        why = "child gave no start-up time";
    else if (std::sscanf(line.c_str(), "ready %lld", &startupUs) != 1 || startupUs <= 0)
        why = "child answered \"" + line + "\"";
    else
        result->peakKiB = peakRssKiB(pid);
    // The child waits for its input to close before it shuts down; its output ends when it has.
    ::close(in[1]);
    if (!why.empty() || !drained(out[0], deadline)) {
        if (why.empty())
            why = "child did not end";
        ::kill(pid, SIGKILL);
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        why = "child ended with status " + std::to_string(status);
    if (why.empty() && result->peakKiB <= 0)
        why = "peak memory of the child unreadable";
    if (!why.empty())
        return why + "; its output: " + tail(QFile::decodeName(errFile));
    result->startupMs = double(startupUs) / 1000.0;
    return std::string();
}

void startupCase(benchmark::State &state, bool smoke)
{
    // The host loads its plugins from the "plugins" folder beside its executable (the build
    // links <build>/bench/plugins to <build>/bin/plugins) and reads the device list and the
    // register descriptions from its working folder, <build>/bin.
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString binDir = QDir(appDir + QLatin1String("/../bin")).canonicalPath();
    if (!QFileInfo::exists(appDir + QLatin1String("/plugins/QM583_plugin.so"))) {
        benchFailed(state, "QM583_plugin.so not in the plugins folder beside the benchmark");
        return;
    }
    if (binDir.isEmpty() || !QFileInfo::exists(binDir + QLatin1String("/usb_vid_pid_list.xml"))
        || !QFileInfo::exists(binDir + QLatin1String("/plugins/QM583_plugin_register_map.xml"))) {
        benchFailed(state, "device list or register description missing from the build's bin folder");
        return;
    }

    double startupMs = 0;
    long peakKiB = 0;
    for (auto _ : state) {
        StartupResult r;
        const std::string why = runStartup(binDir, smoke, &r);
        if (!why.empty()) {
            benchFailed(state, why.c_str());
            break;
        }
        startupMs += r.startupMs;
        peakKiB = std::max(peakKiB, r.peakKiB);
    }
    if (state.error_occurred())
        return;
    state.counters["startup_ms"] = startupMs / double(state.iterations());
    state.counters["peak_rss_MiB"] = double(peakKiB) / 1024.0;
}

} // namespace

void registerLinkCases(bool smoke)
{
    using benchmark::RegisterBenchmark;
    iterate(RegisterBenchmark("register/read", registerCase, RegOp::Read, false), smoke)
        ->Unit(benchmark::kMicrosecond);
    iterate(RegisterBenchmark("register/write_verify", registerCase, RegOp::WriteVerify, false), smoke)
        ->Unit(benchmark::kMicrosecond);
    iterate(RegisterBenchmark("register/modify_verify", registerCase, RegOp::ModifyVerify, false), smoke)
        ->Unit(benchmark::kMicrosecond);
    // A second or so of real frames each.
    iterate(RegisterBenchmark("register/read/wire", registerCase, RegOp::Read, true), smoke, 500)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    iterate(RegisterBenchmark("register/write_verify/wire", registerCase, RegOp::WriteVerify, true), smoke, 300)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    iterate(RegisterBenchmark("register/modify_verify/wire", registerCase, RegOp::ModifyVerify, true), smoke, 200)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    iterate(RegisterBenchmark("upgrade/64KiB", upgradeCase, false, ImageKiB), smoke)->Unit(benchmark::kMillisecond);
    // One 64 KiB upgrade is about 2.3 s of frames.
    const int wireKiB = smoke ? SmokeImageKiB : ImageKiB;
    iterate(RegisterBenchmark(("upgrade/" + std::to_string(wireKiB) + "KiB/wire").c_str(), upgradeCase, true, wireKiB),
            smoke, 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    iterate(RegisterBenchmark("startup/qm583", startupCase, smoke), smoke)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The child of the start-up case: what the main program builds, on the simulated kit with a
// QM583 receiver board. Arguments: the folder to run in and the parent's monotonic clock at the
// spawn, in ns. Prints "ready <µs since the spawn>" once the QM583 plugin is active, then waits
// for its input to close so the parent can read its peak memory, and shuts down.
int runStartupChild(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s --startup-child <folder> <spawn time ns>\n", argv[0]);
        return 2;
    }
    const long long spawnedNs = std::atoll(argv[3]);
    if (::chdir(argv[2]) != 0) {
        std::perror("chdir");
        return 2;
    }
    // The start-up's waits (splash fade-in, pauses) take no time, as in the host tests.
    ManualClock manual;
    setClock(&manual);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    initTrace();
    SimKit::instance().setLogging(false);

    auto *window = new StartupWindow;
    app.processEvents();
    window->show();
    // As long as the start-up takes: the parent ends a child that never gets there.
    while (!window->qm583Active()) {
        app.processEvents();
        QThread::msleep(1);
    }
    std::printf("ready %lld\n", (monotonicNs() - spawnedNs) / 1000);
    std::fflush(stdout);
    char sink[64];
    while (::read(STDIN_FILENO, sink, sizeof sink) > 0) {
    }
    delete window;
    setClock(nullptr);
    return 0;
}
