#include "device/scrcpy/ServerParams.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

class TestServerParams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        ServerParams p;
        QCOMPARE(p.maxSize(), 280);
        QCOMPARE(p.maxFps(), 0);
        QCOMPARE(p.bitRate(), 2000000);
        QCOMPARE(p.keyframeInterval(), 30);
        QCOMPARE(p.audio(), false);
        QCOMPARE(p.gamepadUhidEnabled(), false);
        QVERIFY(p.video && p.control && p.stayAwake && p.clipboardAutosync);
        QCOMPARE(p.audioCodec, "opus");
        QVERIFY(p.deviceSerial().isEmpty());
        QVERIFY(p.socketName().isEmpty());
        QCOMPARE(p.tcpPort, quint16(0));
        QVERIFY(p.scid >= 0);
    }

    void keyframeInterval_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("signals");
        QTest::newRow("unknown value on a fresh instance") << 30 << 7 << 30 << 0;
        QTest::newRow("sixty") << 30 << 60 << 60 << 1;
        QTest::newRow("zero back to thirty") << 60 << 0 << 30 << 1;
        QTest::newRow("negative") << 5 << -1 << 30 << 1;
        QTest::newRow("three") << 1 << 3 << 30 << 1;
        QTest::newRow("sixty-one") << 10 << 61 << 30 << 1;
        for (int allowed : {1, 2, 5, 10})
            QTest::addRow("allowed %d", allowed) << 30 << allowed << allowed << 1;
    }
    void keyframeInterval()
    {
        QFETCH(int, start);
        QFETCH(int, value);
        QFETCH(int, stored);
        QFETCH(int, signals);
        ServerParams p;
        p.setKeyframeInterval(start);
        QSignalSpy spy(&p, &ServerParams::keyframeIntervalChanged);
        p.setKeyframeInterval(value);
        QCOMPARE(p.keyframeInterval(), stored);
        QCOMPARE(spy.count(), signals);
    }

    // Every property notifies once per change and never for its current value.
    void propertiesNotifyOnlyOnChange_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("maxSize negative kept") << QByteArray("maxSize") << QVariant(-5);
        QTest::newRow("maxFps") << QByteArray("maxFps") << QVariant(60);
        QTest::newRow("bitRate zero kept") << QByteArray("bitRate") << QVariant(0);
        QTest::newRow("deviceSerial") << QByteArray("deviceSerial") << QVariant("192.168.1.7:5555");
        QTest::newRow("socketName") << QByteArray("socketName") << QVariant("scrcpy_0000abcd");
        QTest::newRow("audio") << QByteArray("audio") << QVariant(true);
        QTest::newRow("gamepadUhidEnabled") << QByteArray("gamepadUhidEnabled") << QVariant(true);
    }
    void propertiesNotifyOnlyOnChange()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        ServerParams p;
        const QMetaProperty meta = p.metaObject()->property(p.metaObject()->indexOfProperty(property));
        QSignalSpy spy(&p, meta.notifySignal());
        QVERIFY(p.setProperty(property, meta.read(&p)));
        QCOMPARE(spy.count(), 0);
        QVERIFY(p.setProperty(property, value));
        QCOMPARE(p.property(property), value);
        QCOMPARE(spy.count(), 1);
        QVERIFY(p.setProperty(property, value));
        QCOMPARE(spy.count(), 1);
    }

    void propertyOrder()
    {
        const QMetaObject *meta = &ServerParams::staticMetaObject;
        QStringList names;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            names << meta->property(i).name();
        QCOMPARE(names, QStringList({"gamepadUhidEnabled", "maxSize", "maxFps", "bitRate", "keyframeInterval",
                                     "deviceSerial", "socketName", "audio"}));
    }

    void sessionIdentifier()
    {
        ServerParams a;
        QSet<qint32> seen;
        for (int i = 0; i < 64; ++i) {
            ServerParams p;
            QVERIFY(p.scid >= 0);
            seen.insert(p.scid);
        }
        QVERIFY(seen.size() > 60);
        const qint32 before = a.scid;
        a.setMaxSize(1024);
        QCOMPARE(a.scid, before);

        a.scid = 0xab;
        QCOMPARE(a.scidHex(), "000000ab");
        a.scid = 0x7fffffff;
        QCOMPARE(a.scidHex(), "7fffffff");
    }
};

KORVAN_TEST_MAIN(TestServerParams)
#include "tst_serverparams.moc"
