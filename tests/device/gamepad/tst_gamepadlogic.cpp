#include "device/gamepad/GamepadAliasStore.h"
#include "device/gamepad/GamepadAxisFilter.h"
#include "device/gamepad/GamepadBindingKeys.h"
#include "device/gamepad/GamepadDpadTracker.h"
#include "device/gamepad/GamepadEventLog.h"
#include "device/gamepad/MacosSdlMotionWorker.h"
#include "platform/GameControllerFramework.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QVariantMap>

// The controller logic that needs no controller: value shaping and the axis
// filter on a given clock, the d-pad, the inspector log, SDL name matching
// and binding keys.
class TestGamepadLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shapesAxisValues_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("expected");
        QTest::newRow("0.025 rounds into the dead zone") << 0 << 0.025f << 0.0f;
        QTest::newRow("0.034 rounds into the dead zone") << 1 << 0.034f << 0.0f;
        QTest::newRow("0.035 rounds up") << 2 << 0.035f << 0.04f;
        QTest::newRow("1.2 clamps") << 3 << 1.2f << 1.0f;
        QTest::newRow("-0.555 rounds away from zero") << 0 << -0.555f << -0.56f;
        QTest::newRow("trigger 0.015 is rest") << 4 << 0.015f << 0.0f;
        QTest::newRow("trigger 0.5 unchanged") << 5 << 0.5f << 0.5f;
        QTest::newRow("trigger not rounded") << 5 << 0.123f << 0.123f;
    }
    void shapesAxisValues()
    {
        QFETCH(int, axis);
        QFETCH(float, value);
        QFETCH(float, expected);
        QCOMPARE(shapeGamepadAxisValue(axis, value), expected);
    }

    // Each step: axis, shaped value, time (ms), whether it passes.
    void filtersAxisValues_data()
    {
        QTest::addColumn<QList<QList<double>>>("steps");
        QTest::newRow("first stick value passes") << QList<QList<double>>{{0, 0.1, 1000, 1}};
        QTest::newRow("same trigger value twice") << QList<QList<double>>{{4, 0.5, 1000, 1}, {4, 0.5, 5000, 0}};
        QTest::newRow("0.40 then 0.45 within 8 ms")
            << QList<QList<double>>{{0, 0.40, 1000, 1}, {0, 0.45, 1004, 0}, {0, 0.45, 1009, 1}};
        QTest::newRow("0.40 then 0.50 within 8 ms") << QList<QList<double>>{{0, 0.40, 1000, 1}, {0, 0.50, 1004, 1}};
        QTest::newRow("0.40 then -0.40") << QList<QList<double>>{{1, 0.40, 1000, 1}, {1, -0.40, 1001, 1}};
        QTest::newRow("0.40 then 0") << QList<QList<double>>{{2, 0.40, 1000, 1}, {2, 0.0, 1001, 1}};
        QTest::newRow("idle 4 s: small values held for 120 ms")
            << QList<QList<double>>{{0, 0.5, 1000, 1}, {0, 0.1, 5000, 0}, {0, 0.15, 5100, 0}, {0, 0.15, 5121, 1}};
        QTest::newRow("idle 4 s: 0.2 wakes at once and ends the window")
            << QList<QList<double>>{{0, 0.5, 1000, 1}, {0, 0.2, 5000, 1}, {0, 0.1, 5010, 1}};
        QTest::newRow("3999 ms is not idle") << QList<QList<double>>{{0, 0.5, 1000, 1}, {0, 0.1, 4999, 1}};
        QTest::newRow("axes keep their own state") << QList<QList<double>>{{0, 0.4, 1000, 1}, {2, 0.4, 1001, 1}};
        QTest::newRow("axis above 5 always passes") << QList<QList<double>>{{6, 0.4, 1000, 1}, {6, 0.4, 1001, 1}};
    }
    void filtersAxisValues()
    {
        QFETCH(QList<QList<double>>, steps);
        GamepadAxisFilter filter;
        for (const QList<double> &step : steps) {
            const bool passed = filter.accept(int(step[0]), float(step[1]), qint64(step[2]));
            QVERIFY2(passed == (step[3] != 0), qPrintable(QStringLiteral("value %1 at %2").arg(step[1]).arg(step[2])));
        }
    }

    void resetForgetsLastValues()
    {
        GamepadAxisFilter filter;
        QVERIFY(filter.accept(4, 0.5f, 1000));
        filter.reset();
        QVERIFY(filter.accept(4, 0.5f, 1001));
    }

    void dpadPressesAndReleasesDirections()
    {
        GamepadDpadTracker dpad;
        auto buttons = [](const QList<GamepadDpadTracker::Transition> &transitions) {
            QList<QPair<int, bool>> out;
            for (const auto &transition : transitions)
                out.append({transition.button, transition.pressed});
            return out;
        };
        QCOMPARE(buttons(dpad.update(-1.0f, 1.0f)), (QList<QPair<int, bool>>{{13, true}, {11, true}}));
        QCOMPARE(buttons(dpad.update(-1.0f, 1.0f)), (QList<QPair<int, bool>>{}));
        QCOMPARE(buttons(dpad.update(0.0f, 0.0f)), (QList<QPair<int, bool>>{{13, false}, {11, false}}));
        // Exactly 0.5 is not beyond the centre.
        QCOMPARE(buttons(dpad.update(0.5f, -0.5f)), (QList<QPair<int, bool>>{}));
        QCOMPARE(buttons(dpad.update(1.0f, -1.0f)), (QList<QPair<int, bool>>{{14, true}, {12, true}}));
    }

    void eventLogKeepsTheNewest80()
    {
        GamepadEventLog log;
        for (int i = 1; i <= 81; ++i)
            log.add(QStringLiteral("Axis"), QStringLiteral("LeftX"), QString::number(i));
        const QVariantList entries = log.entries();
        QCOMPARE(entries.size(), 80);
        QCOMPARE(entries.first().toMap().value(QStringLiteral("value")).toString(), QStringLiteral("81"));
        QCOMPARE(entries.last().toMap().value(QStringLiteral("value")).toString(), QStringLiteral("2"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                    .match(entries.first().toMap().value(QStringLiteral("time")).toString())
                    .hasMatch());
    }

    void choosesSdlGamepad_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("sdlNames");
        QTest::addColumn<int>("expected");
        const QStringList two{QStringLiteral("Xbox Series X Controller"), QStringLiteral("DualSense Wireless Controller")};
        QTest::newRow("equal after trimming and folding") << QStringLiteral("  dualsense wireless CONTROLLER ") << two << 1;
        QTest::newRow("selected contains SDL name") << QStringLiteral("Xbox Series X Controller (USB)") << two << 0;
        QTest::newRow("SDL name contains selected") << QStringLiteral("DualSense") << two << 1;
        QTest::newRow("both pro controllers")
            << QStringLiteral("Pro Controller") << QStringList{QStringLiteral("Other"), QStringLiteral("Nintendo Switch PRO CONTROLLER")}
            << 1;
        QTest::newRow("pro controllers that contain neither")
            << QStringLiteral("Nintendo Pro Controller 2") << QStringList{QStringLiteral("Other"), QStringLiteral("8BitDo pro controller+")}
            << 1;
        QTest::newRow("no match among two") << QStringLiteral("Joy-Con (L)") << two << -1;
        QTest::newRow("no match, single gamepad") << QStringLiteral("Joy-Con (L)") << QStringList{two.first()} << 0;
        QTest::newRow("empty selected name, two gamepads") << QString() << two << -1;
        QTest::newRow("empty selected name, single gamepad") << QString() << QStringList{two.first()} << 0;
        QTest::newRow("empty SDL name never matches")
            << QStringLiteral("Pad") << QStringList{QString(), QStringLiteral("Pad")} << 1;
        QTest::newRow("no gamepads") << QStringLiteral("Pad") << QStringList{} << -1;
    }
    void choosesSdlGamepad()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, sdlNames);
        QFETCH(int, expected);
        QCOMPARE(chooseSdlGamepad(selected, sdlNames), expected);
    }

    void restingGyroSamples_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<float>("z");
        QTest::addColumn<bool>("atRest");
        QTest::newRow("all small") << 0.0003f << -0.0002f << 0.0001f << true;
        QTest::newRow("x above the limit") << 0.0006f << 0.0f << 0.0f << false;
        QTest::newRow("negative z above the limit") << 0.0f << 0.0f << -0.001f << false;
    }
    void restingGyroSamples()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(float, z);
        QFETCH(bool, atRest);
        QCOMPARE(gyroSampleAtRest(x, y, z), atRest);
    }

    void bindingKeysFollowSdlOrderPerName()
    {
        const QList<GameControllerInfo> controllers{
            {11, QStringLiteral("Pad"), QStringLiteral("xbox360")},
            {12, QStringLiteral("Other"), QStringLiteral("ps5")},
            {13, QStringLiteral("Pad"), QStringLiteral("xbox360")},
            {14, QStringLiteral("Pad"), QStringLiteral("xbox360")},
            {15, QString(), QStringLiteral("standard")},
        };
        const GamepadBindingKeysByName keys{
            {QStringLiteral("Pad"), {QStringLiteral("sdl:a"), QStringLiteral("sdl:b")}},
        };
        const QHash<QString, QString> aliases{{QStringLiteral("sdl:b"), QStringLiteral("Second")}};
        const QVariantList list = buildGamepadList(controllers, keys, aliases);
        QCOMPARE(list.size(), 5);
        const auto field = [&list](int index, const char *key) { return list.at(index).toMap().value(QLatin1String(key)); };
        QCOMPARE(field(0, "bindingKey").toString(), QStringLiteral("sdl:a"));
        QCOMPARE(field(1, "bindingKey").toString(), QStringLiteral("linux:ps5:Other"));
        QCOMPARE(field(2, "bindingKey").toString(), QStringLiteral("sdl:b"));
        QCOMPARE(field(2, "nickname").toString(), QStringLiteral("Second"));
        QCOMPARE(field(3, "bindingKey").toString(), QStringLiteral("linux:xbox360:Pad"));
        QCOMPARE(field(4, "bindingKey").toString(), QStringLiteral("linux:standard:"));
        QCOMPARE(field(3, "index").toInt(), 3);
        QCOMPARE(field(3, "id").toLongLong(), qint64(14));
        QCOMPARE(field(0, "nickname").toString(), QString());
        QCOMPARE(sdlGamepadBindingKey(QStringLiteral("0300aa"), 0x45e, 0x2ea, QStringLiteral("X")),
                 QStringLiteral("sdl:0300aa:045e:02ea:X"));
    }

    void aliasKeysSurviveSeparators_data()
    {
        QTest::addColumn<QString>("bindingKey");
        QTest::newRow("slash") << QStringLiteral("sdl:00:0001:0002:Pad A/B");
        QTest::newRow("backslash") << QStringLiteral("linux:standard:Pad\\2");
        QTest::newRow("percent") << QStringLiteral("linux:standard:100%2F pad");
    }
    void aliasKeysSurviveSeparators()
    {
        QFETCH(QString, bindingKey);
        const QString settingsKey = GamepadAliasStore::settingsKey(bindingKey);
        QVERIFY(!settingsKey.contains(QLatin1Char('/')) && !settingsKey.contains(QLatin1Char('\\')));
        QCOMPARE(GamepadAliasStore::bindingKey(settingsKey), bindingKey);
        GamepadAliasStore::save({{bindingKey, QStringLiteral("Nick")}});
        QCOMPARE(GamepadAliasStore::load(), (QHash<QString, QString>{{bindingKey, QStringLiteral("Nick")}}));
    }
};

KORVAN_TEST_MAIN(TestGamepadLogic)

#include "tst_gamepadlogic.moc"
