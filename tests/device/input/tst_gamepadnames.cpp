#include "device/input/GamepadEnums.h"
#include "device/input/GamepadNames.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QMetaEnum>

class TestGamepadNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Recorded macros store these names; every number maps to exactly one.
    void elementNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        const QStringList buttons{"South",      "East",         "West",          "North",  "Back",
                                  "Guide",      "Start",        "LeftStick",     "RightStick",
                                  "LeftShoulder", "RightShoulder", "DpadUp",     "DpadDown",
                                  "DpadLeft",   "DpadRight"};
        for (int i = 0; i < buttons.size(); ++i)
            QTest::addRow("button %d", i) << "button" << i << buttons.at(i);
        QTest::newRow("button -1") << "button" << -1 << "Unknown";
        QTest::newRow("button 15") << "button" << 15 << "Unknown";
        const QStringList axes{"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
        for (int i = 0; i < axes.size(); ++i)
            QTest::addRow("axis %d", i) << "axis" << i << axes.at(i);
        QTest::newRow("axis -1") << "axis" << -1 << "Unknown";
        QTest::newRow("axis 6") << "axis" << 6 << "Unknown";
        QTest::newRow("motion 0") << "motion" << 0 << "Gyro";
        QTest::newRow("motion 1") << "motion" << 1 << "Accelerometer";
        QTest::newRow("motion 2") << "motion" << 2 << "RotationVector";
        QTest::newRow("motion -1") << "motion" << -1 << "Unknown";
        QTest::newRow("motion 3") << "motion" << 3 << "Unknown";
        QTest::newRow("action 0") << "action" << 0 << "ButtonDown";
        QTest::newRow("action 1") << "action" << 1 << "ButtonUp";
        QTest::newRow("action 7") << "action" << 7 << "ButtonUp";
        QTest::newRow("action -1") << "action" << -1 << "ButtonUp";
    }
    void elementNames()
    {
        QFETCH(QString, kind);
        QFETCH(int, number);
        QFETCH(QString, name);
        if (kind == "button")
            QCOMPARE(gamepadButtonName(number), name);
        else if (kind == "axis")
            QCOMPARE(gamepadAxisName(number), name);
        else if (kind == "motion")
            QCOMPARE(gamepadMotionSourceName(number), name);
        else
            QCOMPARE(gamepadButtonActionName(number), name);
    }

    // The enumerators the interface reads carry the same numbers as the names.
    void enumeratorsMatchTheNames()
    {
        const QMetaObject &meta = GamepadEnums::staticMetaObject;
        const QMetaEnum buttons = meta.enumerator(meta.indexOfEnumerator("Button"));
        for (int i = 0; i < 15; ++i)
            QCOMPARE(QString::fromLatin1(buttons.valueToKey(i)), gamepadButtonName(i));
        const QMetaEnum axes = meta.enumerator(meta.indexOfEnumerator("Axis"));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(QString::fromLatin1(axes.valueToKey(i)), gamepadAxisName(i));
        QCOMPARE(buttons.keyToValue("UnknownButton"), -1);
        QCOMPARE(axes.keyToValue("UnknownAxis"), -1);
        for (const char *name : {"Stick", "Motion", "InputType"})
            QVERIFY2(meta.indexOfEnumerator(name) >= 0, name);
    }

    void physicalNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("axis");
        QTest::newRow("padded mixed case") << "  Button_A " << 0 << -1;
        QTest::newRow("further words") << "button a extra" << -1 << -1;
        QTest::newRow("b") << "Button B" << 1 << -1;
        QTest::newRow("x") << "Button X" << 2 << -1;
        QTest::newRow("y") << "Button Y" << 3 << -1;
        QTest::newRow("options") << "Button Options" << 4 << -1;
        QTest::newRow("options bare") << "Options" << 4 << -1;
        QTest::newRow("home") << "Button Home" << 5 << -1;
        QTest::newRow("home bare") << "HOME" << 5 << -1;
        QTest::newRow("menu") << "Button Menu" << 6 << -1;
        QTest::newRow("menu bare") << "menu" << 6 << -1;
        QTest::newRow("left stick button") << "Left Thumbstick Button" << 7 << -1;
        QTest::newRow("right stick button") << "Right Thumbstick Button" << 8 << -1;
        QTest::newRow("left shoulder") << "Left Shoulder" << 9 << -1;
        QTest::newRow("right shoulder") << "Right Shoulder" << 10 << -1;
        QTest::newRow("left x") << "Left Thumbstick X" << -1 << 0;
        QTest::newRow("left y") << "Left Thumbstick Y" << -1 << 1;
        QTest::newRow("right x") << "Right Thumbstick X" << -1 << 2;
        QTest::newRow("right y") << "Right Thumbstick Y" << -1 << 3;
        QTest::newRow("trigger in capitals") << "LEFT_TRIGGER" << -1 << 4;
        QTest::newRow("right trigger") << "Right Trigger" << -1 << 5;
        QTest::newRow("direction pad") << "Direction Pad" << -1 << -1;
        QTest::newRow("whole stick") << "Left Thumbstick" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }
    void physicalNames()
    {
        QFETCH(QString, name);
        QFETCH(int, button);
        QFETCH(int, axis);
        QCOMPARE(physicalInputButtonIndex(name), button);
        QCOMPARE(physicalInputAxisIndex(name), axis);
    }

    void normalizedName() { QCOMPARE(normalizedPhysicalInputName("\t Left_Thumbstick_X  "), QString("left thumbstick x")); }
};

KORVAN_TEST_MAIN(TestGamepadNames)

#include "tst_gamepadnames.moc"
