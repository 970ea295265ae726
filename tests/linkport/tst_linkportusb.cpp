// linkport's real road over libusb, with libusb itself stood in for by this file: one bridge
// board whose firmware answers every request on its reply pipe, pipes that can stall and replies
// that can come after their read gave up. A transfer that times out returns at once, so the 5 s
// time-out costs nothing; the time-out each transfer asked for is logged.
#include "linkport.h"
#include "usblink.h"

#include <libusb.h>

#include <QtTest>

#include <deque>
#include <set>
#include <vector>

struct libusb_context
{
};
struct libusb_device
{
};
struct libusb_device_handle
{
};

namespace {

constexpr uint8_t ReplyEndpoint = 0x86;   // pipe 1 of alternate setting 1
constexpr uint8_t RequestEndpoint = 0x02; // pipe 2

struct Transfer
{
    uint8_t endpoint;
    unsigned timeoutMs;
    int result;
};

struct FakeUsb
{
    libusb_context context;
    libusb_device board;
    libusb_device_handle handle;
    std::set<uint8_t> halted;
    std::vector<uint8_t> clearedHalts;
    std::deque<std::vector<uint8_t>> replies; // waiting on the reply pipe
    int lateReads = 0;
    std::vector<Transfer> transfers;
};

// Made at the first call, which is the library's load; let go by libusb_exit at its unload.
FakeUsb *fake = nullptr;

FakeUsb &usb()
{
    if (!fake)
        fake = new FakeUsb;
    return *fake;
}

} // namespace

extern "C" {

int libusb_init(libusb_context **ctx)
{
    *ctx = &usb().context;
    return 0;
}

void libusb_exit(libusb_context *)
{
    delete fake;
    fake = nullptr;
}

ssize_t libusb_get_device_list(libusb_context *, libusb_device ***list)
{
    static libusb_device *devices[2];
    devices[0] = &usb().board;
    devices[1] = nullptr;
    *list = devices;
    return 1;
}

void libusb_free_device_list(libusb_device **, int) {}

int libusb_get_device_descriptor(libusb_device *, libusb_device_descriptor *desc)
{
    *desc = libusb_device_descriptor{};
    desc->idVendor = linkport::BridgeVendorId;
    desc->idProduct = linkport::BridgeProductId;
    return 0;
}

uint8_t libusb_get_bus_number(libusb_device *)
{
    return 1;
}

uint8_t libusb_get_device_address(libusb_device *)
{
    return 2;
}

libusb_device *libusb_ref_device(libusb_device *dev)
{
    return dev;
}

void libusb_unref_device(libusb_device *) {}

int libusb_open(libusb_device *, libusb_device_handle **handle)
{
    *handle = &usb().handle;
    return 0;
}

void libusb_close(libusb_device_handle *) {}

libusb_device *libusb_get_device(libusb_device_handle *)
{
    return &usb().board;
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle *, int)
{
    return 0;
}

int libusb_claim_interface(libusb_device_handle *, int)
{
    return 0;
}

int libusb_release_interface(libusb_device_handle *, int)
{
    return 0;
}

int libusb_set_interface_alt_setting(libusb_device_handle *, int, int)
{
    return 0;
}

int libusb_get_active_config_descriptor(libusb_device *, libusb_config_descriptor **config)
{
    static libusb_endpoint_descriptor endpoints[3] = {};
    endpoints[0].bEndpointAddress = 0x82;
    endpoints[1].bEndpointAddress = ReplyEndpoint;
    endpoints[2].bEndpointAddress = RequestEndpoint;
    static libusb_interface_descriptor settings[2] = {};
    settings[1].bAlternateSetting = 1;
    settings[1].bNumEndpoints = 3;
    settings[1].endpoint = endpoints;
    static libusb_interface interface = {};
    interface.altsetting = settings;
    interface.num_altsetting = 2;
    static libusb_config_descriptor c = {};
    c.bNumInterfaces = 1;
    c.interface = &interface;
    *config = &c;
    return 0;
}

void libusb_free_config_descriptor(libusb_config_descriptor *) {}

int libusb_clear_halt(libusb_device_handle *, unsigned char endpoint)
{
    usb().halted.erase(endpoint);
    usb().clearedHalts.push_back(endpoint);
    return 0;
}

// The firmware answers each request with its first six bytes and, in byte 6, 0x40 | byte 4 (the
// register of a register read).
int libusb_bulk_transfer(libusb_device_handle *, unsigned char endpoint, unsigned char *data, int length,
                         int *transferred, unsigned int timeout)
{
    FakeUsb &u = usb();
    *transferred = 0;
    int r = 0;
    if (u.halted.count(endpoint)) {
        r = LIBUSB_ERROR_PIPE;
    } else if (endpoint == RequestEndpoint) {
        std::vector<uint8_t> reply(data, data + std::min(length, 6));
        reply.resize(64, 0);
        reply[6] = uint8_t(0x40 | reply[4]);
        u.replies.push_back(reply);
        *transferred = length;
    } else if (u.replies.empty() || u.lateReads > 0) {
        u.lateReads = std::max(u.lateReads - 1, 0);
        r = LIBUSB_ERROR_TIMEOUT;
    } else {
        const std::vector<uint8_t> &reply = u.replies.front();
        *transferred = std::min(length, int(reply.size()));
        std::copy_n(reply.begin(), *transferred, data);
        u.replies.pop_front();
    }
    u.transfers.push_back({endpoint, timeout, r});
    return r;
}

} // extern "C"

namespace {

// The transfers since the last look, as "in|out <time-out> ok|timeout|pipe".
QStringList takeTransfers()
{
    QStringList list;
    for (const Transfer &t : usb().transfers) {
        const char *result = t.result == 0 ? "ok" : t.result == LIBUSB_ERROR_TIMEOUT ? "timeout" : "pipe";
        list << QString("%1 %2 %3").arg(t.endpoint == ReplyEndpoint ? "in" : "out").arg(t.timeoutMs).arg(result);
    }
    usb().transfers.clear();
    return list;
}

QString readByte(uint8_t reg)
{
    unsigned char value = 0xEE;
    const int r = VTXreadByte(reg, &value);
    return QString("%1 %2").arg(r).arg(value, 2, 16, QChar('0'));
}

} // namespace

class TestLinkportUsb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qgetenv("QM58X_SIMULATED_KIT").isNull(), "run without QM58X_SIMULATED_KIT");
        // The load opened the stand-in board: halts cleared on pipe 1, then pipe 2.
        QCOMPARE(usb().clearedHalts, std::vector<uint8_t>({ReplyEndpoint, RequestEndpoint}));
    }

    void init()
    {
        VTXsetInterface(LINKPORT_INTERFACE_4);
        QCOMPARE(VTXlinkportnect(), 0);
        FakeUsb &u = usb();
        u.halted.clear();
        u.clearedHalts.clear();
        u.replies.clear();
        u.lateReads = 0;
        u.transfers.clear();
        // A link left out of step by an earlier test finds the pipe empty.
        QCOMPARE(readByte(1), QString("0 41"));
        takeTransfers();
    }

    // A stalled pipe fails its transfer and has its halt cleared, so the next call works.
    void stalledPipe_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("next");
        // The reply the board made waits; the next request takes it first.
        QTest::newRow("reply pipe") << int(ReplyEndpoint) << "5 ee" << QStringList{"out 5000 ok", "in 5000 pipe"}
                                    << QStringList{"in 50 ok", "in 50 timeout", "out 5000 ok", "in 5000 ok"};
        QTest::newRow("request pipe") << int(RequestEndpoint) << "4 ee" << QStringList{"out 5000 pipe"}
                                      << QStringList{"out 5000 ok", "in 5000 ok"};
    }
    void stalledPipe()
    {
        QFETCH(int, endpoint);
        QFETCH(QString, failed);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, next);
        usb().halted.insert(uint8_t(endpoint));
        QCOMPARE(readByte(3), failed);
        QCOMPARE(takeTransfers(), failing);
        QCOMPARE(readByte(4), QString("0 44"));
        QCOMPARE(takeTransfers(), next);
        QCOMPARE(usb().clearedHalts, std::vector<uint8_t>({uint8_t(endpoint)}));
    }

    // A reply later than the 5 s time-out is taken, with short waits, before the next request.
    void lateReply()
    {
        usb().lateReads = 1;
        QCOMPARE(readByte(2), QString("5 ee"));
        QCOMPARE(takeTransfers(), QStringList({"out 5000 ok", "in 5000 timeout"}));
        QCOMPARE(readByte(3), QString("0 43"));
        QCOMPARE(takeTransfers(), QStringList({"in 50 ok", "in 50 timeout", "out 5000 ok", "in 5000 ok"}));
        QCOMPARE(readByte(4), QString("0 44"));
        QCOMPARE(takeTransfers(), QStringList({"out 5000 ok", "in 5000 ok"}));
    }
};

QTEST_GUILESS_MAIN(TestLinkportUsb)
#include "tst_linkportusb.moc"
