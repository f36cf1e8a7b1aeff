#pragma once

#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "support/ControlSocketPeer.h"
#include "support/DeviceTestSupport.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

// A phone behind the fake adb whose Device has a Controller on a control
// socket; the test reads the phone's end of it, with arrival times.
struct LinkedPhone
{
    FakeAdb adb;
    ControlSocketPeer peer;
    Device device{nullptr, nullptr, DeviceTest::kSerial};

    LinkedPhone() { adb.fallback(QString()); }
    ~LinkedPhone() { device.setController(nullptr); }

    bool open()
    {
        if (!peer.listenLocal())
            return false;
        auto *socket = new QTcpSocket(&device);
        socket->connectToHost(QHostAddress::LocalHost, peer.serverPort());
        if (!socket->waitForConnected(DeviceTest::kWaitMs) || !peer.waitForAccepted(DeviceTest::kWaitMs))
            return false;
        device.setController(new Controller(&device, socket));
        return true;
    }
};

// Runs fn on a pool thread, as a Zizo run does, while this thread serves the
// phone's objects; fn's result.
template<typename Fn>
auto onPool(Fn fn)
{
    auto future = QtConcurrent::run(fn);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, DeviceTest::kWaitMs * 2))
        qFatal("pool action did not finish");
    return future.result();
}

// An INJECT_KEYCODE message as the phone reads it.
struct PhoneKey
{
    int action;
    int keycode;
    int metastate;
    qint64 arrivalNs;

    bool operator==(const PhoneKey &other) const
    {
        return action == other.action && keycode == other.keycode && metastate == other.metastate;
    }
};

inline QList<PhoneKey> phoneKeys(const ControlSocketPeer &peer)
{
    QList<PhoneKey> keys;
    for (const ControlSocketPeer::Message &message : peer.messages()) {
        const QByteArray &b = message.bytes;
        if (b.size() != 14 || b.at(0) != 0)
            continue;
        const auto *data = reinterpret_cast<const uchar *>(b.constData());
        keys << PhoneKey{int(data[1]), int(qFromBigEndian<qint32>(data + 2)), int(qFromBigEndian<qint32>(data + 10)),
                         message.arrivalNs};
    }
    return keys;
}

inline PhoneKey keyDown(int keycode, int metastate = 0)
{
    return {0, keycode, metastate, 0};
}

inline PhoneKey keyUp(int keycode, int metastate = 0)
{
    return {1, keycode, metastate, 0};
}

inline char *toString(const PhoneKey &key)
{
    return qstrdup(QStringLiteral("%1 %2 meta %3")
                       .arg(key.action == 0 ? QStringLiteral("down") : QStringLiteral("up"))
                       .arg(key.keycode)
                       .arg(key.metastate, 0, 16)
                       .toLatin1()
                       .constData());
}

Q_DECLARE_METATYPE(PhoneKey)
