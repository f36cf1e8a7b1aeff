#pragma once

#include "device/session/DeviceMessage.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QTcpSocket;

// Reads the device messages the phone's scrcpy server writes back on the
// control connection (main thread): clipboard text goes to the desktop
// clipboard and out as clipboardTextReceived, acknowledgements of clipboard
// writes as clipboardAckReceived; UHID output is consumed and dropped.
class DeviceMessageReceiver : public QObject
{
    Q_OBJECT

public:
    DeviceMessageReceiver(QObject *parent, QTcpSocket *controlSocket);

    qsizetype bufferedBytes() const { return m_stream.bufferedBytes(); }

public Q_SLOTS:
    void handleIncomingData();

Q_SIGNALS:
    void clipboardTextReceived(QString text);
    void clipboardAckReceived(quint64 sequence);

private:
    void act(const DeviceMessage &message);

    QPointer<QTcpSocket> m_socket;
    DeviceMessageStream m_stream;
};
