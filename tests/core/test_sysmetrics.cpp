// The system figures behind the system monitor.
#include "sysmetrics.h"
#include "tavritest.h"

using namespace tavri;

// The parsers get fixed texts here, so their sums can be checked on every platform. The last test
// alone reads the running machine.
class TestSysMetrics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytes_to_mb_cuts_toward_zero_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<qint64>("mb");
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("one byte short") << 1048575.0 << qint64(0);
        QTest::newRow("one MB") << 1048576.0 << qint64(1);
        QTest::newRow("fraction") << 3.99 * 1048576.0 << qint64(3);
        // 0.1 byte short of 2 MB (2097152): the fraction of a byte must not round the result up to
        // 2.
        QTest::newRow("fractional bytes") << 2097151.9 << qint64(1);
        QTest::newRow("16 GiB") << 17179869184.0 << qint64(16384);
        // Toward zero, -1.5 gives -1; rounding down would give -2.
        QTest::newRow("negative") << -1.5 * 1048576.0 << qint64(-1);
    }
    void bytes_to_mb_cuts_toward_zero()
    {
        QFETCH(double, bytes);
        QFETCH(qint64, mb);
        QCOMPARE(bytes_to_mb(bytes), mb);
    }

    void proc_stat_gives_busy_and_total()
    {
        // The total is the first eight figures: 100+20+30+800+50+5+5+10 = 1020. The last two,
        // guest times, are left out because Linux already counts them in the first two. Busy is
        // the total without idle (800) and iowait (50): 170.
        const QByteArray stat = "cpu  100 20 30 800 50 5 5 10 7 0\ncpu0 1 2 3 4 5 6 7 8\nintr 1 2\n";
        const auto times = parse_proc_stat(stat);
        QVERIFY(times);
        QCOMPARE(times->total, quint64(1020));
        QCOMPARE(times->busy, quint64(170));
        // No result for a line of one core alone, for a figure that is no number, or for too few
        // figures.
        QVERIFY(!parse_proc_stat("cpu0 1 2 3 4\n"));
        QVERIFY(!parse_proc_stat("cpu 1 x 3 4\n"));
        QVERIFY(!parse_proc_stat("cpu 1 2\n"));
    }

    void cpu_percent_from_difference()
    {
        // 50 busy of 200 passed gives 25 percent. With no time passed the division would be by
        // zero, so that case gives 0.
        QCOMPARE(cpu_percent({100, 1000}, {150, 1200}), 25.0);
        QCOMPARE(cpu_percent({100, 1000}, {100, 1000}), 0.0);  // no time passed
        QCOMPARE(cpu_percent({100, 1000}, {90, 1100}), 0.0);   // counters went back
        QCOMPARE(cpu_percent({0, 0}, {500, 500}), 100.0);
    }

    void meminfo_gives_total_and_used()
    {
        // Used is MemTotal less MemAvailable, 16000 - 4000 = 12000 kB; MemFree plays no part.
        const QByteArray text = "MemTotal:       16000 kB\nMemFree:  1000 kB\nMemAvailable:    4000 kB\n";
        const auto memory = parse_meminfo(text);
        QVERIFY(memory);
        QCOMPARE(memory->total, quint64(16000) * 1024);
        QCOMPARE(memory->used, quint64(12000) * 1024);
        QVERIFY(!parse_meminfo("MemTotal: 16000 kB\n"));
        // More available than total is refused: the unsigned difference would wrap to a huge
        // figure.
        QVERIFY(!parse_meminfo("MemTotal: 10 kB\nMemAvailable: 20 kB\n"));
    }

    void statm_gives_resident_bytes()
    {
        // The second field counts resident pages, so it is multiplied by the page size given.
        QCOMPARE(parse_statm_resident("5000 1200 300 10 0 900 0\n", 4096).value_or(0), quint64(1200) * 4096);
        QVERIFY(!parse_statm_resident("5000", 4096));
        QVERIFY(!parse_statm_resident("", 4096));
    }

    // Live figures differ on each run, so only their bounds are checked. The sampler is asked
    // three times without a pause, and each answer, the first too, must lie within 0 to 100.
    void live_readings_on_this_machine()
    {
        const auto memory = read_memory();
        QVERIFY(memory);
        QVERIFY(memory->total > 0);
        QVERIFY(memory->used <= memory->total);
        const auto resident = resident_memory(own_process_id());
        QVERIFY(resident);
        QVERIFY(*resident > 0 && *resident < memory->total);
        QVERIFY(!resident_memory(-5));
        CpuSampler sampler;
        for (int i = 0; i < 3; ++i) {
            const double percent = sampler.sample();
            QVERIFY(percent >= 0.0 && percent <= 100.0);
        }
    }
};

TAVRI_TEST_MAIN(TestSysMetrics)
#include "test_sysmetrics.moc"
