/*
 * Checks VTXFirmwareUpgrader's sequence: connecting with retries, erasing, programming in blocks
 * and starting the application. Most tests run it against FakeBootloader, which records each call
 * and returns chosen failures. A ManualClock absorbs the retry sleeps, and StdoutCapture collects
 * the printed text for comparison. The upgrade rows pair each failure with its result code, the
 * dots and FAILED text, the progress values, the program calls, and whether erase and start
 * happened. imageUnreadablePartWay makes the image unreadable mid-run through /proc/self/fd.
 * endToEnd runs the real PicUSBBootloader on a SimKit in a worker thread while the receiver board
 * switches to its bootloader and back.
 */
#include "vtxfirmwareupgrader.h"

#include "clock.h"
#include "hid/hidbackend.h"
#include "simkit/simbootloader.h"
#include "usbhidcommunication.h"
#include "vtxbootloader.h"
#include "vtxdevicedetector.h"
#include "simkit/simkit.h"

#include "../stdoutcapture.h"

#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace platform;

namespace {

// One recorded programFlash call, with a copy of the bytes passed.
struct Program
{
    int address;
    int length;
    QByteArray data;
};

// A bootloader that records what the upgrader asks of it.
class FakeBootloader : public VTXBootloader
{
public:
    int failedOpens = 0; // this many opens fail first; -1: every one
    int eraseResult = 0;
    // Counted from 1 over all program calls; 0 never matches, since the count is at least 1 when
    // compared.
    int failAtBlock = 0; // the k-th program call fails
    // Returned by maxBlockSize; the "no block buffer" row sets 0.
    int blockSize = 56;
    // Called after each program call is recorded, with that call's 1-based number.
    std::function<void(int call)> onProgram;

    int opens = 0;
    int closes = 0;
    int starts = 0;
    QList<QPair<int, int>> erases;
    QList<Program> programs;

    int openConnection() override
    {
        ++opens;
        return failedOpens < 0 || opens <= failedOpens ? 1 : 0;
    }
    int eraseFlash(int address, int length) override
    {
        erases << qMakePair(address, length);
        return eraseResult;
    }
    int programFlash(uchar *data, int address, int length) override
    {
        // The bytes are copied before onProgram runs, and qMax keeps a negative length from
        // copying anything.
        programs << Program{address, length, QByteArray(reinterpret_cast<const char *>(data), qMax(length, 0))};
        if (onProgram)
            onProgram(programs.size());
        return programs.size() == failAtBlock ? 3 : 0;
    }
    int startApplication() override
    {
        ++starts;
        return 0;
    }
    int maxBlockSize() override { return blockSize; }
    // Two bytes per address step: a block at byte offset 56 is sent at the start address plus 28.
    int addressUnit() override { return 2; }
    int closeConnection() override
    {
        ++closes;
        return 0;
    }
};

// The i / 256 term shifts each 256-byte stretch, so the stretches differ and a block sent from the
// wrong offset is caught. For example, bytes 0 and 256 are 0x00 and 0x01.
QByteArray pattern(int size)
{
    QByteArray image(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 7 + i / 256) & 0xFF);
    return image;
}

// Each call overwrites the same image.bin. The QFile closes when it goes out of scope, so the data
// is written before the path is used.
QString writeImage(const QTemporaryDir &dir, const QByteArray &image)
{
    const QString path = dir.filePath("image.bin");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(image);
    return path;
}

// The descriptor this process has open on a file.
int descriptorOf(const QString &path)
{
    const QByteArray target = QFileInfo(path).canonicalFilePath().toLocal8Bit();
    DIR *d = ::opendir("/proc/self/fd");
    int found = -1;
    while (dirent *e = d ? ::readdir(d) : nullptr) {
        char link[4096];
        const QByteArray name = QByteArray("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(name.constData(), link, sizeof link - 1);
        if (n > 0 && QByteArray(link, int(n)) == target)
            found = atoi(e->d_name);
    }
    if (d)
        ::closedir(d);
    return found;
}

// 120 bytes in 56-byte blocks take three calls of 56, 56 and 8, hence three dots.
const char *const Done120 = "Erasing flash ... OK!\nProgramming flash\n...\nDone! Successfully wrote 120 bytes\n"
                            "Starting flashed application ... OK!\n";

} // namespace

class TestVTXFirmwareUpgrader : public QObject
{
    Q_OBJECT

    ManualClock manual;
    ScopedClock clockInstalled{&manual};
    // One temporary directory serves every test, and writeImage reuses the same file name in it.
    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void construction()
    {
        FakeBootloader b;
        VTXFirmwareUpgrader u(&b);
        // The constructor keeps the bootloader pointer as given and sets no parent.
        QCOMPARE(u.bootloader, static_cast<VTXBootloader *>(&b));
        QVERIFY(u.firmwareFile.isEmpty());
        QCOMPARE(u.startAddress, 0);
        QCOMPARE(u.resultCode, 0);
        QVERIFY(!u.parent());
    }

    void noBootloader()
    {
        FakeBootloader b;
        b.failedOpens = -1;
        VTXFirmwareUpgrader u(&b);
        QSignalSpy finished(&u, &VTXFirmwareUpgrader::updateFinished);
        const int64_t before = manual.sleptUs();
        StdoutCapture out;
        QCOMPARE(u.doUpgrade(writeImage(dir, pattern(120)), 0), 1);
        QCOMPARE(out.take(), QByteArray("Error: Connection to Bootloader could not be established.\n"));
        // Sixteen attempts, each followed by a one-second sleep on the manual clock. The run then
        // gives up with 1 and does not close, since no connection was made.
        QCOMPARE(b.opens, 16);
        QCOMPARE(manual.sleptUs() - before, int64_t(16) * 1000000);
        QCOMPARE(b.closes, 0);
        QVERIFY(b.erases.isEmpty());
        QCOMPARE(u.resultCode, 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toInt(), 1);
    }

    void lateBootloader()
    {
        FakeBootloader b;
        b.failedOpens = 15; // the last attempt connects
        VTXFirmwareUpgrader u(&b);
        const int64_t before = manual.sleptUs();
        StdoutCapture out;
        QCOMPARE(u.doUpgrade(writeImage(dir, pattern(120)), 0), 0);
        QCOMPARE(out.take(), QByteArray(Done120));
        QCOMPARE(b.opens, 16);
        // Fifteen failures cost 15 s: a sleep follows only a failed attempt, and the sixteenth
        // attempt is the last one made.
        QCOMPARE(manual.sleptUs() - before, int64_t(15) * 1000000);
    }

    void upgrade_data()
    {
        QTest::addColumn<int>("imageSize");     // -1: no file
        QTest::addColumn<int>("eraseResult");
        QTest::addColumn<int>("failAtBlock");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<QList<int>>("blocks"); // lengths of the program calls
        QTest::addColumn<bool>("erased");
        QTest::addColumn<bool>("started");

        // Progress is bytes written times 100 over the image size, truncated: 56 gives 46, 112
        // gives 93 and 120 gives 100.
        QTest::newRow("120 bytes") << 120 << 0 << 0 << 56 << 0 << QByteArray(Done120) << QList<int>{46, 93, 100}
                                   << QList<int>{56, 56, 8} << true << true;
        // An empty image still erases zero bytes and starts, with an empty line where the dots go.
        QTest::newRow("empty") << 0 << 0 << 0 << 56 << 0
                               << QByteArray("Erasing flash ... OK!\nProgramming flash\n\nDone! Successfully wrote 0 "
                                             "bytes\nStarting flashed application ... OK!\n")
                               << QList<int>{} << QList<int>{} << true << true;
        // A missing file yields 5 and nothing is erased, yet the connection is still closed once.
        QTest::newRow("missing file") << -1 << 0 << 0 << 56 << 5 << QByteArray("Error: Can't open file\n")
                                      << QList<int>{} << QList<int>{} << false << false;
        // An erase status other than 0 becomes the result and ends the run before programming.
        QTest::newRow("erase fails") << 120 << 2 << 0 << 56 << 2 << QByteArray("Erasing flash ... FAILED!\n")
                                     << QList<int>{} << QList<int>{} << true << false;
        // The failing second block still prints its dot and emits 93 before FAILED, and the result
        // is 3.
        QTest::newRow("second block fails") << 120 << 0 << 2 << 56 << 3
                                            << QByteArray("Erasing flash ... OK!\nProgramming flash\n..FAILED!\n")
                                            << QList<int>{46, 93} << QList<int>{56, 56} << true << false;
        // A block size of 0 ends the run with 6 before anything is erased.
        QTest::newRow("no block buffer") << 120 << 0 << 0 << 0 << 6 << QByteArray("Error: Can't alloc buffer!\n")
                                         << QList<int>{} << QList<int>{} << false << false;

        // A line break after every 80th block.
        QList<int> progress;
        QList<int> blocks;
        // 81 full blocks: progress k * 100 / 81, truncated; 80 dots, a line break, then the 81st
        // dot; 81 * 56 = 4536 bytes.
        for (int k = 1; k <= 81; ++k) {
            progress << int(k * 100.0 / 81);
            blocks << 56;
        }
        const QByteArray lines = "Erasing flash ... OK!\nProgramming flash\n" + QByteArray(80, '.') + "\n.\nDone! "
                                 "Successfully wrote 4536 bytes\nStarting flashed application ... OK!\n";
        QTest::newRow("81 blocks") << 81 * 56 << 0 << 0 << 56 << 0 << lines << progress << blocks << true << true;
    }

    void upgrade()
    {
        QFETCH(int, imageSize);
        QFETCH(int, eraseResult);
        QFETCH(int, failAtBlock);
        QFETCH(int, blockSize);
        QFETCH(int, result);
        QFETCH(QByteArray, output);
        QFETCH(QList<int>, progress);
        QFETCH(QList<int>, blocks);
        QFETCH(bool, erased);
        QFETCH(bool, started);

        const QByteArray image = pattern(qMax(imageSize, 0));
        const QString file = imageSize < 0 ? dir.filePath("missing.bin") : writeImage(dir, image);
        const int a = 0x1000;
        FakeBootloader b;
        b.eraseResult = eraseResult;
        b.failAtBlock = failAtBlock;
        b.blockSize = blockSize;
        VTXFirmwareUpgrader u(&b);
        u.firmwareFile = file;
        u.startAddress = a;
        QSignalSpy progressSpy(&u, &VTXFirmwareUpgrader::updateProgress);
        QSignalSpy finished(&u, &VTXFirmwareUpgrader::updateFinished);
        {
            StdoutCapture out;
            // Runs synchronously here, with firmwareFile and startAddress set beforehand.
            u.upgradeSlot();
            QCOMPARE(out.take(), output);
        }
        QCOMPARE(u.resultCode, result);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toInt(), result);
        QList<int> seen;
        for (const QList<QVariant> &args : progressSpy)
            seen << args[0].toInt();
        QCOMPARE(seen, progress);

        QCOMPARE(b.erases.size(), erased ? 1 : 0);
        if (erased)
            QCOMPARE(b.erases[0], qMakePair(a, qMax(imageSize, 0)));
        QCOMPARE(b.programs.size(), blocks.size());
        int offset = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            QCOMPARE(b.programs[i].length, blocks[i]);
            // Blocks go out in order, each at the start address plus half its byte offset; the
            // second goes to 0x1000 + 28 = 0x101C.
            QCOMPARE(b.programs[i].address, a + offset / 2);
            QCOMPARE(b.programs[i].data, image.mid(offset, blocks[i]));
            offset += blocks[i];
        }
        QCOMPARE(b.starts, started ? 1 : 0);
        QCOMPARE(b.closes, 1); // closed on every path after a connection
    }

    void imageUnreadablePartWay()
    {
        const QString file = writeImage(dir, pattern(65536));
        FakeBootloader b;
        // Past the first block the file can no longer be read (its descriptor is made write-only).
        b.onProgram = [&](int call) {
            if (call != 1)
                return;
            const int fd = descriptorOf(file);
            QVERIFY(fd >= 0);
            // dup2 puts the write-only file on the found number, and closing w drops the extra
            // copy.
            const int w = ::open(QFile::encodeName(file).constData(), O_WRONLY);
            ::dup2(w, fd);
            ::close(w);
        };
        VTXFirmwareUpgrader u(&b);
        QSignalSpy finished(&u, &VTXFirmwareUpgrader::updateFinished);
        StdoutCapture out;
        // A read failure mid-image gives 5, the same code as a missing file.
        QCOMPARE(u.doUpgrade(file, 0), 5);
        QVERIFY(out.take().endsWith(".FAILED!\n"));
        // At least one more block was sent after the swap, and fewer than 65536 / 56 = 1170 in
        // all; none was empty.
        QVERIFY(b.programs.size() > 1);
        QVERIFY(b.programs.size() < 65536 / 56);
        for (const Program &p : b.programs)
            QVERIFY(p.length > 0);
        QCOMPARE(b.starts, 0);
        QCOMPARE(b.closes, 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toInt(), 5);
    }

    // The whole road on the simulated kit: the receiver board switches to its bootloader, the
    // upgrade runs in a worker thread, and the board comes back.
    void endToEnd()
    {
        SimKit kit;
        // Installed directly rather than scoped, so the end of the test clears it again.
        HidBackend::setInstance(&kit);
        std::shared_ptr<SimBootloader> bootloaderBoard;
        // Records the SimBootloader created when the receiver switches, so its flash can be read
        // afterwards.
        setSimBootloaderFactory([&](std::shared_ptr<SimBoard> application) {
            bootloaderBoard = std::make_shared<SimBootloader>(application);
            return bootloaderBoard;
        });
        auto receiver = std::make_shared<SimReceiverBoard>(SimChip::QM583);
        kit.attach(receiver);
        const quint16 vid = simBoardVendorId();
        const quint16 pid = simKitProductId(SimChip::QM583);

        VTXDeviceDetector detector;
        QSignalSpy attached(&detector, &VTXDeviceDetector::usbDeviceAttached);
        QSignalSpy removed(&detector, &VTXDeviceDetector::usbDeviceRemoved);
        detector.addUsbDevice(vid, pid);
        // The receiver is reported at once, because it is present when its pair is added.
        QCOMPARE(attached.count(), 1);

        {
            USBHIDCommunication board(0x46);
            QCOMPARE(board.connectDevice(), 0);
            QString answer;
            // Sending this report makes the receiver switch, as bootloaderBoard being set
            // afterwards shows.
            QCOMPARE(board.sendCommand("SetOutputReport_Interrupt(00EB00)", &answer), 0);
            board.disconnectDevice();
        }
        QVERIFY(bootloaderBoard);

        const QByteArray image = pattern(65536);
        // Both objects are deleted by hand, and only after the worker has stopped.
        auto *bootloader = new PicUSBBootloader;
        auto *upgrader = new VTXFirmwareUpgrader(bootloader);
        upgrader->firmwareFile = writeImage(dir, image);
        upgrader->startAddress = 0;
        QThread worker;
        // The upgrader's slot now runs in worker. The lambdas run in the main thread because their
        // context object gui lives there, so progress and finished are written by one thread only.
        upgrader->moveToThread(&worker);
        worker.start();
        QObject gui;
        QList<int> progress;
        int finished = -1;
        connect(upgrader, &VTXFirmwareUpgrader::updateProgress, &gui, [&](int p) { progress << p; });
        connect(upgrader, &VTXFirmwareUpgrader::updateFinished, &gui, [&](int code) { finished = code; });
        QByteArray output;
        {
            StdoutCapture out;
            // Queued, so upgradeSlot runs in the worker thread while this thread goes on to the
            // loop.
            QMetaObject::invokeMethod(upgrader, "upgradeSlot", Qt::QueuedConnection);
            // However long the worker takes: each event it posts wakes the loop.
            while (finished < 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            output = out.take();
        }
        // Stopped and joined before the upgrader that lives in it is deleted.
        worker.quit();
        worker.wait();

        QCOMPARE(finished, 0);
        QCOMPARE(upgrader->resultCode, 0);
        // One progress value per block: 1170 full blocks and a last block of 16 bytes give 1171.
        QCOMPARE(progress.size(), (65536 + 55) / 56);
        QCOMPARE(progress.last(), 100);
        QVERIFY(output.startsWith("Erasing flash ... OK!\nProgramming flash\n"));
        QVERIFY(output.endsWith("\nDone! Successfully wrote 65536 bytes\nStarting flashed application ... OK!\n"));

        const std::vector<uint8_t> flash = bootloaderBoard->flash();
        // The first 65536 bytes of the flash equal the image.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(flash.data()), image.size()), image);
        QVERIFY(bootloaderBoard->started());

        // The board is back on the bus, the same board, and the detector saw it leave and return.
        const std::vector<int> ids = kit.boardIds();
        // After the start, the kit holds one board, the very receiver object attached at the
        // beginning.
        QCOMPARE(int(ids.size()), 1);
        QCOMPARE(kit.board(ids[0]), std::static_pointer_cast<SimBoard>(receiver));
        // The return reaches the detector through the event loop, so the count is polled.
        QTRY_COMPARE(attached.count(), 2);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(attached[1][1].value<quint16>(), vid);
        QCOMPARE(attached[1][2].value<quint16>(), pid);

        delete upgrader;
        delete bootloader;
        // The factory and backend are cleared so nothing leaks into tests run later.
        setSimBootloaderFactory({});
        HidBackend::setInstance(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestVTXFirmwareUpgrader)
#include "tst_vtxfirmwareupgrader.moc"
