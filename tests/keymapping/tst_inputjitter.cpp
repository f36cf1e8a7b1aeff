#include "app/AppConfig.h"
#include "keymapping/InputJitter.h"
#include "support/KorvanTestMain.h"

#include <algorithm>
#include <cmath>

namespace {

void setSetting(const char *key, const char *value)
{
    AppConfig::instance()->setAppSetting(QLatin1String(key), QLatin1String(value));
}

struct Stats
{
    double min = 1e300;
    double max = -1e300;
    double mean = 0;
};

template<typename F>
Stats sample(int n, F draw)
{
    Stats s;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double v = draw();
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        sum += v;
    }
    s.mean = sum / n;
    return s;
}

} // namespace

class TestInputJitter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingsFromTheStore_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("coordinateEnabled");
        QTest::addColumn<QString>("coordinatePercent");
        QTest::addColumn<QString>("delayEnabled");
        QTest::addColumn<QString>("delayPercent");
        QTest::addColumn<int>("expectedCoordinate");
        QTest::addColumn<int>("expectedDelay");
        QTest::newRow("keymap off with 5") << "keymap" << "false" << "5" << "false" << "5" << 0 << 0;
        QTest::newRow("keymap on") << "keymap" << "true" << "5" << "true" << "7" << 5 << 7;
        QTest::newRow("keymap switch is case-sensitive") << "keymap" << "True" << "5" << "TRUE" << "7" << 0 << 0;
        QTest::newRow("macro on, negative stored") << "macro" << "true" << "-3" << "true" << "x" << -3 << 0;
        QTest::newRow("macro coordinate only") << "macro" << "true" << "4" << "false" << "9" << 4 << 0;
    }
    void settingsFromTheStore()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, coordinateEnabled);
        QFETCH(QString, coordinatePercent);
        QFETCH(QString, delayEnabled);
        QFETCH(QString, delayPercent);
        QFETCH(int, expectedCoordinate);
        QFETCH(int, expectedDelay);
        AppConfig *config = AppConfig::instance();
        config->setAppSetting(prefix + "_coordinate_jitter_enabled", coordinateEnabled);
        config->setAppSetting(prefix + "_coordinate_jitter_percent", coordinatePercent);
        config->setAppSetting(prefix + "_delay_jitter_enabled", delayEnabled);
        config->setAppSetting(prefix + "_delay_jitter_percent", delayPercent);
        const InputJitterSettings s =
            prefix == "keymap" ? keymapInputJitterSettings() : macroInputJitterSettings();
        QCOMPARE(s.coordinatePercent(), expectedCoordinate);
        QCOMPARE(s.delayPercent(), expectedDelay);
        QCOMPARE(s.baseDelayMs(), 0);
    }

    void groupSettingsKeepBaseDelayWithSwitchOff()
    {
        setSetting("group_control_coordinate_jitter_enabled", "false");
        setSetting("group_control_coordinate_jitter_percent", "6");
        setSetting("group_control_base_delay_ms", "250");
        InputJitterSettings s = groupControlJitterSettings();
        QCOMPARE(s.coordinatePercent(), 0);
        QCOMPARE(s.delayPercent(), 0);
        QCOMPARE(s.baseDelayMs(), 250);
        setSetting("group_control_coordinate_jitter_enabled", "true");
        s = groupControlJitterSettings();
        QCOMPARE(s.coordinatePercent(), 6);
        QCOMPARE(s.delayPercent(), 0);
    }

    void noJitterLeavesValuesExactly()
    {
        for (const int percent : {0, -4}) {
            const InputJitterSettings s(percent, percent, 0);
            QCOMPARE(jitterCoordinate(s, 123.456), 123.456);
            QCOMPARE(jitterDelay(s, 77.5), 77.5);
        }
        const InputJitterSettings on(50, 50, 0);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(jitterCoordinate(on, 0.0), 0.0);
    }

    void pureFormEnds()
    {
        QCOMPARE(jitterValue(2, 250.0, 0), 245.0);
        // The largest draw lands within rounding of the open upper end.
        QVERIFY(jitterValue(2, 250.0, ~quint64(0)) <= 255.0);
        QVERIFY(jitterValue(2, 250.0, ~quint64(0)) > 254.999);
        QCOMPARE(jitterValue(10, 120.0, quint64(1) << 63), 120.0);
        QCOMPARE(tapHoldMsFromRandom(0), 50);
        QCOMPARE(tapHoldMsFromRandom(0xffffffffu), 150);
        QCOMPARE(tapHoldMsFromRandom(0x80000000u), 100);
    }

    void coordinateJitterIsUniformWithinItsSpread()
    {
        const InputJitterSettings s(2, 0, 0);
        const Stats small = sample(20000, [&] { return jitterCoordinate(s, 250.0); });
        QVERIFY(small.min >= 245.0 && small.max < 255.0);
        const Stats big = sample(20000, [&] { return jitterCoordinate(s, 1000.0); });
        QVERIFY(big.min >= 980.0 && big.max < 1020.0);
        // Reaches close to both ends and centres on the value.
        QVERIFY2(big.min < 981.0 && big.max > 1019.0, qPrintable(QString("%1 %2").arg(big.min).arg(big.max)));
        QVERIFY2(std::abs(big.mean - 1000.0) < 0.6, qPrintable(QString::number(big.mean)));
    }

    void delayJitterWithinTenPercent()
    {
        const InputJitterSettings s(0, 10, 0);
        const Stats st = sample(20000, [&] { return jitterDelay(s, 120.0); });
        QVERIFY(st.min >= 108.0 && st.max < 132.0);
        QVERIFY(st.min < 108.5 && st.max > 131.5);
        QVERIFY(std::abs(st.mean - 120.0) < 0.4);
    }

    void tapHoldsSpanFiftyToHundredFifty()
    {
        QList<int> counts(101, 0);
        for (int i = 0; i < 50000; ++i) {
            const int hold = randomTapHoldMs();
            QVERIFY(hold >= 50 && hold <= 150);
            ++counts[hold - 50];
        }
        // Every value occurs, none far more often than the others (expected about 495 each).
        QVERIFY(*std::min_element(counts.cbegin(), counts.cend()) > 300);
        QVERIFY(*std::max_element(counts.cbegin(), counts.cend()) < 700);
    }
};

KORVAN_TEST_MAIN(TestInputJitter)
#include "tst_inputjitter.moc"
