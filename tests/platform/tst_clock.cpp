#include "clock.h"
#include "hid/hidbackend.h"
#include "simkit/simkit.h"

#include <QtTest>

using namespace platform;

// A test that installs its own clock or backend inside a fixture's must hand the fixture's back,
// not the system's: the rest of the test would otherwise sleep for real or reach for hidraw.
class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void nestedClockScopesRestoreTheOuterClock()
    {
        QVERIFY(!installedClock());
        ManualClock outer;
        {
            ScopedClock outerInstalled{&outer};
            ManualClock inner;
            {
                ScopedClock innerInstalled{&inner};
                QCOMPARE(&platform::clock(), &inner);
            }
            QCOMPARE(&platform::clock(), &outer);
            platform::clock().sleepMs(5);
            QCOMPARE(outer.sleptUs(), int64_t(5000));
            QCOMPARE(inner.sleptUs(), int64_t(0));
        }
        QVERIFY(!installedClock());
    }

    void nestedBackendScopesRestoreTheOuterBackend()
    {
        QVERIFY(!HidBackend::installedInstance());
        SimKit outer;
        {
            ScopedHidBackend outerInstalled{&outer};
            SimKit inner;
            {
                ScopedHidBackend innerInstalled{&inner};
                QCOMPARE(&HidBackend::instance(), static_cast<HidBackend *>(&inner));
            }
            QCOMPARE(&HidBackend::instance(), static_cast<HidBackend *>(&outer));
        }
        QVERIFY(!HidBackend::installedInstance());
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
