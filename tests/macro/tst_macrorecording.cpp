#include "MacroTestSupport.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

using namespace MacroTest;

namespace {

const QString kPhone = QStringLiteral("R58M123");

QVariantMap keyEvent(int key)
{
    return {{QStringLiteral("kind"), QStringLiteral("key")}, {QStringLiteral("key"), key}};
}

} // namespace

class TestMacroRecording : public QObject
{
    Q_OBJECT

private:
    DataRoot *m_root = nullptr;
    std::unique_ptr<MacroManager> m_library;
    MacroProfile *profile(const char *name) { return m_library->getProfile(QString::fromLatin1(name)); }

private Q_SLOTS:
    void init()
    {
        m_root = new DataRoot;
        m_library = m_root->open();
        QVERIFY(m_library->addProfile("Farm"));
        QVERIFY(m_library->addProfile("Walk"));
        profile("Farm")->loadEvents({keyEvent(1), keyEvent(2)});
    }
    void cleanup()
    {
        m_library.reset();
        delete m_root;
    }

    void nothingKeptWhileIdle()
    {
        QVERIFY(!m_library->recordKeyEvent(kPhone, 6, 65, 0, "a", "deviceView"));
        QVERIFY(!m_library->startRecording(nullptr, kPhone));
        QVERIFY(!m_library->startRecording(profile("Farm"), "   "));
        QVERIFY(!m_library->recording());
        QCOMPARE(profile("Farm")->eventCount(), 2);
    }

    void delaysAndTargetPhone()
    {
        QSignalSpy recording(m_library.get(), &MacroManager::recordingChanged);
        QSignalSpy target(m_library.get(), &MacroManager::recordingTargetChanged);
        QVERIFY(m_library->startRecording(profile("Farm"), "  " + kPhone + " "));
        QCOMPARE(m_library->recordingTargetSerial(), kPhone);
        QCOMPARE(m_library->currentProfile(), profile("Farm"));
        QCOMPARE(profile("Farm")->eventCount(), 0);
        QCOMPARE(recording.size(), 1);
        QCOMPARE(target.size(), 1);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_library->recordKeyEvent(kPhone, 6, 65, 0, "a", "deviceView"));
        QTest::qWait(20);
        // Other phones' input, and the serial with blanks, are not kept and
        // do not move the point the next delay counts from.
        QVERIFY(!m_library->recordKeyEvent("OTHER", 6, 66, 0, "b", "deviceView"));
        QVERIFY(!m_library->recordKeyEvent(" " + kPhone, 6, 66, 0, "b", "deviceView"));
        QTest::qWait(20);
        QVERIFY(m_library->recordKeyEvent(kPhone, 7, 65, 0, "a", "deviceView"));
        const qint64 elapsed = clock.elapsed();

        m_library->stopRecording();
        QVERIFY(!m_library->recording());
        QCOMPARE(m_library->recordingTargetSerial(), kPhone);
        QCOMPARE(recording.size(), 2);
        QCOMPARE(target.size(), 1);
        QTRY_COMPARE(profile("Farm")->eventCount(), 2);
        QCOMPARE(profile("Farm")->eventAt(0).value("delayMs").toInt(), 0);
        const int second = profile("Farm")->eventAt(1).value("delayMs").toInt();
        QVERIFY2(second >= 40 && second <= elapsed + 1, qPrintable(QString::number(second)));

        m_library->cancelRecording();
        QVERIFY(m_library->recordingTargetSerial().isEmpty());
        QCOMPARE(recording.size(), 3);
        QCOMPARE(target.size(), 2);
        QCOMPARE(profile("Farm")->eventCount(), 2); // a stopped recording stays
    }

    void eventMaps_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QVariantMap>("values");
        QTest::newRow("mouse") << "mouse"
                               << QStringList{"absTimeMs", "button", "buttons", "delayMs", "eventType", "kind",
                                              "modifiers", "source", "trackId", "xRatio", "yRatio"}
                               << QVariantMap{{"trackId", 1}, {"eventType", 5}, {"xRatio", 1.5}, {"yRatio", -0.25},
                                              {"button", 0}, {"buttons", 3}, {"modifiers", 0x04000000},
                                              {"source", "mouseLook"}};
        QTest::newRow("pinch") << "pinch"
                               << QStringList{"button", "buttons", "centerXRatio", "centerYRatio", "delayMs",
                                              "eventType", "kind", "modifiers", "source", "xRatio", "yRatio"}
                               << QVariantMap{{"centerXRatio", 0.5}, {"centerYRatio", 0.4}, {"source", "bigDeviceView"}};
        QTest::newRow("key") << "key" << QStringList{"delayMs", "eventType", "key", "kind", "modifiers", "source", "text"}
                             << QVariantMap{{"key", 65}, {"text", "a"}, {"eventType", 6}};
        QTest::newRow("gamepad button") << "gamepadButton"
                                        << QStringList{"action", "actionName", "button", "buttonName", "delayMs",
                                                       "kind", "source", "value"}
                                        << QVariantMap{{"button", 3}, {"action", 0}, {"buttonName", "North"},
                                                       {"actionName", "ButtonDown"}, {"source", "remote_device"}};
        QTest::newRow("gamepad button up") << "gamepadButton"
                                           << QStringList{"action", "actionName", "button", "buttonName", "delayMs",
                                                          "kind", "source", "value"}
                                           << QVariantMap{{"button", 15}, {"action", 7}, {"buttonName", "Unknown"},
                                                          {"actionName", "ButtonUp"}};
        QTest::newRow("gamepad axis") << "gamepadAxis"
                                      << QStringList{"axis", "axisName", "delayMs", "kind", "source", "value"}
                                      << QVariantMap{{"axis", 7}, {"axisName", "Unknown"}, {"source", "device"}};
    }
    void eventMaps()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, values);
        QVERIFY(m_library->startRecording(profile("Walk"), kPhone));
        const auto value = [&values](const char *key, const QVariant &fallback) {
            return values.value(QString::fromLatin1(key), fallback);
        };
        const QString source = value("source", "deviceView").toString();
        bool kept = false;
        if (kind == "mouse")
            kept = m_library->recordMouseEvent(kPhone, value("trackId", 0).toInt(), value("eventType", 2).toInt(),
                                               value("xRatio", 0.1).toDouble(), value("yRatio", 0.2).toDouble(),
                                               value("button", 1).toInt(), value("buttons", 1).toInt(),
                                               value("modifiers", 0).toInt(), source);
        else if (kind == "pinch")
            kept = m_library->recordPinchEvent(kPhone, 5, 0.1, 0.2, value("centerXRatio", 0).toDouble(),
                                               value("centerYRatio", 0).toDouble(), 1, 1, 0, source);
        else if (kind == "key")
            kept = m_library->recordKeyEvent(kPhone, 6, 65, 0, "a", source);
        else if (kind == "gamepadButton")
            kept = m_library->recordGamepadButtonEvent(kPhone, value("action", 0).toInt(), value("button", 0).toInt(),
                                                       0.5f, source);
        else
            kept = m_library->recordGamepadAxisEvent(kPhone, value("axis", 0).toInt(), -0.75f, source);
        QVERIFY(kept);
        m_library->stopRecording();
        QTRY_COMPARE(profile("Walk")->eventCount(), 1);
        const QVariantMap event = profile("Walk")->eventAt(0);
        QTEST(event.keys(), "keys");
        QCOMPARE(event.value("kind").toString(), kind);
        QCOMPARE(event.value("source").toString(), source);
        QCOMPARE(event.value("delayMs").toInt(), 0);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QCOMPARE(event.value(it.key()), it.value());
        if (kind.startsWith("gamepad")) {
            QCOMPARE(event.value("value").typeId(), QMetaType::Float);
        }
    }

    // The stop hands the events over 200 per turn of the event loop, each
    // batch one row insertion.
    void largeRecordingEntersInBatches()
    {
        QVERIFY(m_library->startRecording(profile("Walk"), kPhone));
        for (int i = 0; i < 450; ++i)
            QVERIFY(m_library->recordKeyEvent(kPhone, 6, i, 0, QString(), "deviceView"));
        QList<int> batches;
        connect(profile("Walk"), &QAbstractItemModel::rowsInserted, this,
                [&batches](const QModelIndex &, int first, int last) { batches << last - first + 1; });
        m_library->stopRecording();
        QCOMPARE(profile("Walk")->eventCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(batches, QList<int>{200});
        QCoreApplication::processEvents();
        QCOMPARE(batches, (QList<int>{200, 200}));
        QCoreApplication::processEvents();
        QCOMPARE(batches, (QList<int>{200, 200, 50}));
        QCOMPARE(profile("Walk")->eventAt(449).value("key").toInt(), 449);
        DataRoot::settle(*m_library);
        QCOMPARE(readObject(m_root->profile("Walk.json")).value("events").toArray().size(), 450);
    }

    // Cancelling gives the profile back the events it held before the start.
    void cancelRestores()
    {
        QVERIFY(m_library->startRecording(profile("Farm"), kPhone));
        QVERIFY(m_library->recordKeyEvent(kPhone, 6, 9, 0, QString(), "deviceView"));
        m_library->cancelRecording();
        QVERIFY(!m_library->recording());
        QVERIFY(m_library->recordingTargetSerial().isEmpty());
        QCOMPARE(profile("Farm")->events(), (QVariantList{keyEvent(1), keyEvent(2)}));
        QCoreApplication::processEvents();
        QCOMPARE(profile("Farm")->eventCount(), 2);
        DataRoot::settle(*m_library);
        QCOMPARE(readObject(m_root->profile("Farm.json")).value("events").toArray().size(), 2);
    }

    void secondStartDropsFirstSession()
    {
        QVERIFY(m_library->startRecording(profile("Farm"), kPhone));
        QVERIFY(m_library->recordKeyEvent(kPhone, 6, 9, 0, QString(), "deviceView"));
        QVERIFY(m_library->startRecording(profile("Walk"), "OTHER"));
        QVERIFY(!m_library->recordKeyEvent(kPhone, 6, 9, 0, QString(), "deviceView"));
        QVERIFY(m_library->recordKeyEvent("OTHER", 6, 10, 0, QString(), "deviceView"));
        QCOMPARE(m_library->currentProfile(), profile("Walk"));
        m_library->stopRecording();
        QTRY_COMPARE(profile("Walk")->eventCount(), 1);
        QCOMPARE(profile("Walk")->eventAt(0).value("key").toInt(), 10);
        QCOMPARE(profile("Farm")->eventCount(), 2);
    }

    void stopWithoutCurrentProfileDrops()
    {
        QVERIFY(m_library->startRecording(profile("Walk"), kPhone));
        QVERIFY(m_library->recordKeyEvent(kPhone, 6, 9, 0, QString(), "deviceView"));
        m_library->setCurrentProfile(nullptr);
        QVERIFY(!m_library->recordKeyEvent(kPhone, 6, 9, 0, QString(), "deviceView"));
        m_library->stopRecording();
        QCoreApplication::processEvents();
        QCOMPARE(profile("Walk")->eventCount(), 0);
    }
};

KORVAN_TEST_MAIN(TestMacroRecording)
#include "tst_macrorecording.moc"
