#pragma once

#include "device/control/Controller.h"
#include "support/ControlSocketPeer.h"
#include "support/TestControllerOwner.h"

#include <QtCore/QtEndian>
#include <QtNetwork/QTcpSocket>

#include <memory>

// A Controller connected over 127.0.0.1 to the phone's end of a control socket.
// Users link korvan_device_control as well.
struct ControlLink
{
    ControlSocketPeer peer;
    // The phone: the Controller's parent.
    TestControllerOwner owner;
    QSize &frameSize = owner.frame;
    QSize &showSize = owner.show;
    std::unique_ptr<QTcpSocket> socket;
    std::unique_ptr<Controller> controller;

    bool open()
    {
        if (!peer.listenLocal())
            return false;
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, peer.serverPort());
        if (!socket->waitForConnected(5000) || !peer.waitForAccepted())
            return false;
        controller = std::make_unique<Controller>(&owner, socket.get());
        return true;
    }

    // Sends a key as a marker and returns everything the phone received
    // apart from markers once it arrived, so that "nothing more" is seen on
    // the wire rather than waited for.
    QList<QByteArray> receivedBeforeMarker(int timeoutMs = 10000)
    {
        ControlMsg marker(ControlMsgType::InjectKeycode);
        marker.setInjectKeycode(0, 999, 0, 0);
        const QByteArray markerBytes = marker.serialize();
        auto markers = [&] {
            qsizetype n = 0;
            for (const auto &m : peer.messages())
                n += m.bytes == markerBytes;
            return n;
        };
        const qsizetype before = markers();
        controller->send(marker);
        const qint64 until = ControlSocketPeer::nowNs() + qint64(timeoutMs) * 1'000'000;
        while (markers() <= before && ControlSocketPeer::nowNs() < until)
            pumpEventsBriefly();
        if (markers() <= before)
            return {QByteArray("marker never arrived")};
        QList<QByteArray> out;
        for (const auto &m : peer.messages()) {
            if (m.bytes != markerBytes)
                out << m.bytes;
        }
        return out;
    }

    ~ControlLink()
    {
        controller.reset();
        socket.reset();
    }
};

inline ControlMsg keyMessage(qint32 keycode)
{
    ControlMsg m(ControlMsgType::InjectKeycode);
    m.setInjectKeycode(0, keycode, 0, 0);
    return m;
}

inline ControlMsg touchMessage(quint64 pointer, qint32 action, int x, int y, QSize frame = {1080, 2340})
{
    ControlMsg m(ControlMsgType::InjectTouchEvent);
    m.setTouchEvent(pointer, action, 0, 0, QRect(QPoint(x, y), frame),
                    action == AndroidMotionAction::Up ? 0.0f : 1.0f);
    return m;
}

inline QByteArray bigEndian16(quint16 v)
{
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// Decoded fields of a touch as it arrived on the wire.
struct WireTouch
{
    quint64 pointerId = 0;
    int action = -1;
    qint32 x = 0;
    qint32 y = 0;
    int width = 0;
    int height = 0;
};

inline WireTouch decodeTouch(const QByteArray &b)
{
    WireTouch t;
    if (b.size() != 32 || b.at(0) != 2)
        return t;
    t.action = quint8(b.at(1));
    t.pointerId = qFromBigEndian<quint64>(b.constData() + 2);
    t.x = qFromBigEndian<qint32>(b.constData() + 10);
    t.y = qFromBigEndian<qint32>(b.constData() + 14);
    t.width = qFromBigEndian<quint16>(b.constData() + 18);
    t.height = qFromBigEndian<quint16>(b.constData() + 20);
    return t;
}
