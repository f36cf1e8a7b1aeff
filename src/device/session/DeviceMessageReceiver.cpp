#include "device/session/DeviceMessageReceiver.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QTcpSocket>

DeviceMessageReceiver::DeviceMessageReceiver(QObject *parent, QTcpSocket *controlSocket)
    : QObject(parent)
    , m_socket(controlSocket)
{
    if (controlSocket)
        connect(controlSocket, &QTcpSocket::readyRead, this, &DeviceMessageReceiver::handleIncomingData);
}

void DeviceMessageReceiver::handleIncomingData()
{
    if (!m_socket)
        return;
    const QByteArray data = m_socket->readAll();
    if (data.isEmpty())
        return;
    const DeviceMessageStream::FeedResult fed = m_stream.feed(data);
    const QPointer<DeviceMessageReceiver> alive(this);
    for (const DeviceMessage &message : fed.messages) {
        act(message);
        if (!alive)
            return;
    }
    for (const quint32 length : fed.refusedTextLengths) {
        qWarning().noquote() << "DeviceMessageReceiver refused phone clipboard text over the size limit"
                             << "length=" << length << "limit=" << DeviceMessageWire::kMaxClipboardTextBytes;
    }
    if (fed.malformedDiscarded > 0) {
        qWarning().noquote() << "DeviceMessageReceiver unknown device message type; buffered input dropped"
                             << "bytes=" << fed.malformedDiscarded;
    }
}

void DeviceMessageReceiver::act(const DeviceMessage &message)
{
    switch (message.type) {
    case DeviceMessageWire::ClipboardText: {
        const QString text = deviceClipboardText(message.text);
        // Only a graphical application has a desktop clipboard.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        KV_DEBUG(logDevice) << "device clipboard text received"
                            << "length=" << text.size();
        Q_EMIT clipboardTextReceived(text);
        break;
    }
    case DeviceMessageWire::ClipboardAck:
        Q_EMIT clipboardAckReceived(message.sequence);
        break;
    case DeviceMessageWire::UhidOutput:
        break;
    }
}
