/*
 * Drives PicUSBBootloader against a simulated kit. A SimBootloader that wraps a SimBoard
 * application is attached to a SimKit installed as the HID backend, and a ManualClock is installed
 * as the clock. Each test opens a connection, issues erase, program or start, and then checks one
 * or more of these: the returned status, the command texts the link emits through dataChanged, the
 * bytes logged on the simulated wire, or the simulated flash. init resets the kit and attaches a
 * fresh bootloader before every test.
 */
#include "vtxbootloader.h"

#include "clock.h"
#include "hid/hidbackend.h"
#include "usbhidcommunication.h"
#include "simkit/simbootloader.h"
#include "simkit/simkit.h"

#include <QtTest>

using namespace platform;

class TestVTXBootloader : public QObject
{
    Q_OBJECT

    ManualClock manual;
    SimKit kit;
    // Members are initialised in declaration order, so the clock and kit exist before these
    // install them. They are uninstalled before the kit and clock are destroyed.
    ScopedClock clockInstalled{&manual};
    ScopedHidBackend backendInstalled{&kit};
    std::shared_ptr<SimBoard> application;
    std::shared_ptr<SimBootloader> bootloader;
    // Kit id of the attached bootloader, as returned by attach.
    int bootloaderId = 0;

    // The texts the bootloader's link sent, in order.
    static QStringList sent(const QSignalSpy &spy)
    {
        QStringList texts;
        for (const QList<QVariant> &args : spy)
            texts << args.at(7).toString();
        return texts;
    }

    // QOverload picks the dataChanged overload with these eight arguments; the caller owns the
    // returned spy.
    static QSignalSpy *commandSpy(PicUSBBootloader &b)
    {
        return new QSignalSpy(b.link, QOverload<unsigned char, unsigned char, bool, unsigned char, unsigned char,
                                                unsigned char, int, QString>::of(&VTXCommunication::dataChanged));
    }

private slots:
    void init()
    {
        kit.reset();
        // The application answers to vendor BoardVendorId and product 0xC446, but only its
        // bootloader is attached.
        application = std::make_shared<SimBoard>(uint16_t(BoardVendorId), 0xC446);
        bootloader = std::make_shared<SimBootloader>(application);
        bootloaderId = kit.attach(bootloader);
    }

    // Fixed link settings, read before any connection is made: the bootloader is looked for as
    // product 0 of BoardVendorId.
    void connectionProperties()
    {
        PicUSBBootloader b;
        HidConnectionProperties p;
        b.link->getConnectionProperties(&p);
        QCOMPARE(p.productId, 0);
        QCOMPARE(p.vendorId, BoardVendorId);
        QCOMPARE(int(p.inputReportId), 0x81);
        QCOMPARE(int(p.outputReportId), 0x91);
        QCOMPARE(int(p.readCommand), 2);
        QCOMPARE(int(p.writeCommand), 1);
        QCOMPARE(p.transferMode, int(HidConnectionProperties::InterruptTransfer));
        QCOMPARE(b.maxBlockSize(), 56);
        QCOMPARE(b.addressUnit(), 2);
        QVERIFY(!b.link->isConnected());
    }

    void packets_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("packet");
        // 55 03, then address 0 as four little-endian bytes, then length 0x1234 as 34 12 00 00.
        QTest::newRow("erase") << "erase" << "55030000000034120000";
        // 55 01, then address 0x100 as 00 01 00 00, a one-byte length 03, then the three data
        // bytes.
        QTest::newRow("program") << "program" << "55010001000003aabbcc";
        QTest::newRow("start") << "start" << "5502";
    }

    void packets()
    {
        QFETCH(QString, operation);
        QFETCH(QString, packet);
        PicUSBBootloader b;
        QCOMPARE(b.openConnection(), 0);
        // Made after opening, so only the command's own reports are recorded.
        std::unique_ptr<QSignalSpy> spy(commandSpy(b));
        uchar data[] = {0xAA, 0xBB, 0xCC};
        int r = -1;
        if (operation == "erase")
            r = b.eraseFlash(0, 0x1234);
        else if (operation == "program")
            r = b.programFlash(data, 0x100, 3);
        else
            r = b.startApplication();
        QCOMPARE(r, 0);
        // Each command is one interrupt output report followed by one interrupt input read.
        QCOMPARE(sent(*spy), QStringList({"SetOutputReport_Interrupt(" + packet + ")", "GetInputReport_Interrupt()"}));
        // On the wire the packet is one 64-byte report from its first byte: the bootloader does
        // not number its reports, so nothing is dropped in front and nothing follows.
        const std::vector<SimLogEntry> log = kit.log();
        QVERIFY(!log.empty());
        QCOMPARE(int(log[0].pipe), int(SimLogEntry::InterruptOut));
        const QByteArray wire(reinterpret_cast<const char *>(log[0].wire.data()), int(log[0].wire.size()));
        QCOMPARE(wire.size(), 64);
        // The hex text is padded with '0' characters to 128 digits, so the report's remaining
        // bytes are zero.
        QCOMPARE(wire.toHex(), packet.toLatin1() + QByteArray(128 - packet.size(), '0'));
        QCOMPARE(b.closeConnection(), 0);
    }

    void flashImage()
    {
        bootloader->setFlash(std::vector<uint8_t>(0x400, 0x00));
        PicUSBBootloader b;
        QCOMPARE(b.openConnection(), 0);
        QCOMPARE(b.eraseFlash(0x80, 0x100), 0); // bytes 0x100 to 0x1FF
        uchar data[] = {0xAA, 0xBB, 0xCC};
        QCOMPARE(b.programFlash(data, 0x90, 3), 0); // byte 0x120
        b.closeConnection();
        const std::vector<uint8_t> flash = bootloader->flash();
        // Byte 0x123 lies in the erased range but past the three programmed bytes, so it reads
        // 0xFF. Bytes 0xFF and 0x200 lie just outside the range and keep their zero.
        QCOMPARE(int(flash[0xFF]), 0x00);
        QCOMPARE(int(flash[0x100]), 0xFF);
        QCOMPARE(int(flash[0x120]), 0xAA);
        QCOMPARE(int(flash[0x121]), 0xBB);
        QCOMPARE(int(flash[0x122]), 0xCC);
        QCOMPARE(int(flash[0x123]), 0xFF);
        QCOMPARE(int(flash[0x200]), 0x00);
        QCOMPARE(bootloader->erasePackets(), 1);
        QCOMPARE(bootloader->programPackets(), 1);
    }

    void blockCopyBounded()
    {
        // The caller should keep within maxBlockSize; a larger block still stays in the packet.
        PicUSBBootloader b;
        QCOMPARE(b.openConnection(), 0);
        std::unique_ptr<QSignalSpy> spy(commandSpy(b));
        std::vector<uchar> data(300, 0x11);
        b.programFlash(data.data(), 0, 300);
        const QString text = sent(*spy).value(0);
        // The 300-byte block fills the packet to 256 bytes and no further: the prefix, 512 hex
        // digits and the closing bracket. The length byte holds the low byte of 300 = 0x12C, which
        // is 0x2C.
        QCOMPARE(text.size(), int(sizeof "SetOutputReport_Interrupt(") - 1 + 2 * 256 + 1);
        QVERIFY(text.startsWith("SetOutputReport_Interrupt(5501000000002c1111"));
        spy->clear();
        // A length of -1 puts ff in the length byte and copies no data.
        b.programFlash(data.data(), 0, -1);
        QCOMPARE(sent(*spy).value(0), QString("SetOutputReport_Interrupt(550100000000ff)"));
        b.closeConnection();
    }

    void blockBeyondTheFlash()
    {
        // The flash holds DefaultFlashSize bytes from address 0 (2 bytes per address step). A
        // block that does not fit is refused with status ff and left unwritten.
        const int lastBlock = int(SimBootloader::DefaultFlashSize) - 4;
        PicUSBBootloader b;
        QCOMPARE(b.openConnection(), 0);
        uchar data[4] = {0x12, 0x34, 0x56, 0x78};
        // Address lastBlock / 2 is byte lastBlock, so the four bytes end exactly at the flash's
        // end. One step further reaches two bytes past the end, and the call returns 3.
        QCOMPARE(b.programFlash(data, lastBlock / 2, 4), 0);
        QCOMPARE(b.programFlash(data, lastBlock / 2 + 1, 4), 3);
        QCOMPARE(b.programFlash(data, 0x7FFFFFFF, 4), 3);
        // The erase reply is not looked at: only a failed transfer fails it.
        QCOMPARE(b.eraseFlash(0, int(SimBootloader::DefaultFlashSize) + 1), 0);
        // The oversized erase was still sent, as a single packet.
        QCOMPARE(bootloader->erasePackets(), 1);
        b.closeConnection();
        const std::vector<uint8_t> flash = bootloader->flash();
        // The refused requests neither grew the flash nor disturbed the accepted block at its end.
        QCOMPARE(int(flash.size()), int(SimBootloader::DefaultFlashSize));
        QCOMPARE(int(flash[size_t(lastBlock)]), 0x12);
        QCOMPARE(int(flash.back()), 0x78);
    }

    void noBootloader()
    {
        kit.reset();
        kit.attach(application);                                        // the board itself
        kit.attach(std::make_shared<SimBoard>(uint16_t(BoardVendorId + 1), 0)); // another vendor's 0
        PicUSBBootloader b;
        // Neither device is product 0 of BoardVendorId, so opening fails with 1 and leaves the
        // link closed.
        QCOMPARE(b.openConnection(), 1);
        QVERIFY(!b.link->isConnected());
    }

    void startLeaves()
    {
        PicUSBBootloader b;
        QCOMPARE(b.openConnection(), 0);
        QCOMPARE(b.startApplication(), 0); // no answer comes
        // After the start, the kit enumerates one interface, product 0xC446, and its only board is
        // the application object itself. closeConnection still returns 0 once the bootloader is
        // gone.
        QVERIFY(bootloader->started());
        const std::vector<HidInterfaceInfo> present = kit.enumerate();
        QCOMPARE(int(present.size()), 1);
        QCOMPARE(int(present[0].productId), 0xC446);
        QCOMPARE(kit.board(kit.boardIds().at(0)), application);
        QCOMPARE(b.closeConnection(), 0);
    }

    void transferFailures()
    {
        PicUSBBootloader b;
        QCOMPARE(b.openConnection(), 0);
        uchar data[56] = {};
        // Only the second program packet fails: that call returns 3, and the third succeeds.
        bootloader->setFailAtBlock(2);
        QCOMPARE(b.programFlash(data, 0, 56), 0);
        QCOMPARE(b.programFlash(data, 28, 56), 3);
        QCOMPARE(b.programFlash(data, 56, 56), 0);
        QCOMPARE(int(bootloader->flash()[56]), 0xFF); // the failed block was not written
        // The third block, at address 56, starts at byte 112 and wrote zeros there.
        QCOMPARE(int(bootloader->flash()[112]), 0x00);

        SimFaults f;
        // With transfer failures switched on, erase returns 2 and program returns 3, while start
        // still returns 0.
        f.transferFailure = true;
        bootloader->setFaults(f);
        QCOMPARE(b.eraseFlash(0, 10), 2);
        QCOMPARE(b.programFlash(data, 0, 56), 3);
        QCOMPARE(b.startApplication(), 0);
        b.closeConnection();
    }

    void slowReply()
    {
        PicUSBBootloader b;
        QCOMPARE(b.openConnection(), 0);
        SimFaults f;
        f.replyDelayMs = 800; // within the link's 1 s read time-out
        bootloader->setFaults(f);
        // The reply delay advances the manual clock, not real time: at least 800000 microseconds
        // pass during the erase.
        const int64_t before = manual.nowUs();
        QCOMPARE(b.eraseFlash(0, 10), 0);
        QVERIFY(manual.nowUs() - before >= 800000);
        // 1500 ms is past the time-out, so the erase fails with 2.
        f.replyDelayMs = 1500;
        bootloader->setFaults(f);
        QCOMPARE(b.eraseFlash(0, 10), 2);
        b.closeConnection();
    }
};

QTEST_GUILESS_MAIN(TestVTXBootloader)
#include "tst_vtxbootloader.moc"
