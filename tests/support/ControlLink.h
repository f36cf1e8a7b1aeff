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
