#pragma once

#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "support/ControlSocketPeer.h"

#include <QtNetwork/QTcpSocket>

// Gives a Device a Controller on a control socket whose far end, the phone's,
// the test reads. Users link korvan_test_control_peer.
struct DeviceControlLink
{
    ControlSocketPeer peer;
    QTcpSocket socket;
    Device &device;

    explicit DeviceControlLink(Device &d) : device(d) {}
    DeviceControlLink(const DeviceControlLink &) = delete;
    DeviceControlLink &operator=(const DeviceControlLink &) = delete;
    ~DeviceControlLink() { device.setController(nullptr); }

    bool open()
    {
        if (!peer.listenLocal())
            return false;
        socket.connectToHost(QHostAddress::LocalHost, peer.serverPort());
        if (!socket.waitForConnected(5000) || !peer.waitForAccepted())
            return false;
        device.setController(new Controller(&device, &socket));
        return true;
    }
};
