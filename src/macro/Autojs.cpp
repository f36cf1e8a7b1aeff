#include "Autojs.h"

#include "AutoJsScriptStore.h"
#include "AutojsOwner.h"
#include "AutojsWire.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbPhoneOperations.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace {

constexpr int kConnectWaitMs = 30000;
constexpr int kStopWaitMs = 1000;

} // namespace

Autojs::Autojs(AutojsOwner *device, QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_device(device)
{
    // The system picks a free port; it is not held until the tunnel is made.
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 0))
        m_localPort = probe.serverPort();
}

Autojs::~Autojs()
{
    removeForward();
}

void Autojs::removeForward()
{
    if (!m_forwarded)
        return;
    m_forwarded = false;
    adbRemoveForward(m_device->adbConnectionSerial(), m_localPort);
}

bool Autojs::ensureConnected()
{
    if (m_localPort == 0 || !adbForward(m_device->adbConnectionSerial(), m_localPort, m_remotePort)) {
        KV_DEBUG(logDevice) << "Autojs failed to forward port";
        return false;
    }
    m_forwarded = true;
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
        m_socket->connectToHost(QHostAddress::LocalHost, m_localPort, QIODevice::ReadWrite);
    }
    if (!m_socket->waitForConnected(kConnectWaitMs)) {
        KV_DEBUG(logDevice) << "Autojs failed to connect to local port";
        return false;
    }
    connect(m_socket, &QTcpSocket::readyRead, this, &Autojs::receiveData, Qt::UniqueConnection);
    return true;
}

void Autojs::run(const QString &autojsPath)
{
    if (!ensureConnected()) {
        m_device->notifyError(tr("Failed to connect to AutoJS server"));
        return;
    }

    QString path = autojsPath;
    QString localName;
    QString localPath;
    if (AutoJsScriptStore::instance().importExternalScript(autojsPath, &localName, &localPath)
        && !localPath.isEmpty()) {
        path = localPath;
        KV_DEBUG(logShare) << "Autojs: stored script for local community reuse" << autojsPath << localName;
    } else {
        KV_DEBUG(logShare) << "Autojs: keep using external script path" << autojsPath;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_device->notifyError(tr("Failed to open AutoJS script file"));
        return;
    }
    const QString script = QString::fromUtf8(file.readAll());
    file.close();

    const QJsonObject command{{QStringLiteral("command"), QStringLiteral("run")},
                              {QStringLiteral("id"), int(m_localPort)},
                              {QStringLiteral("name"), QFileInfo(path).baseName()},
                              {QStringLiteral("script"), script}};
    // A frame that never left is not a started script.
    if (!sendCommand(command)) {
        m_device->notifyError(tr("Failed to connect to AutoJS server"));
        return;
    }
    m_running = true;
    Q_EMIT runningStatusChanged();
    m_device->notifySuccess(tr("AutoJS script started"));
}

bool Autojs::sendCommand(const QJsonObject &command)
{
    const QJsonObject envelope{{QStringLiteral("id"), int(m_localPort)},
                               {QStringLiteral("type"), QStringLiteral("command")},
                               {QStringLiteral("data"), command}};
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const QByteArray frame = AutojsWire::encodeCommandFrame(envelope);
    if (m_socket->write(frame) != frame.size())
        return false;
    m_socket->flush();
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void Autojs::stop()
{
    sendCommand({{QStringLiteral("command"), QStringLiteral("stopAll")}, {QStringLiteral("id"), int(m_localPort)}});
    if (m_socket->bytesToWrite() > 0)
        m_socket->waitForBytesWritten(kStopWaitMs);
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(kStopWaitMs);
    m_socket->close();
    // The tunnel would otherwise let any local program reach the phone's host.
    removeForward();
    m_running = false;
    Q_EMIT runningStatusChanged();
}

void Autojs::receiveData()
{
    m_receiveBuffer.append(m_socket->readAll());
    AutojsWire::IncomingFrame frame;
    for (;;) {
        switch (AutojsWire::cutIncomingFrame(m_receiveBuffer, &frame)) {
        case AutojsWire::CutResult::NeedMore:
            return;
        case AutojsWire::CutResult::TooLarge:
            qCWarning(logDevice) << "Autojs: incoming frame too large, closing the connection";
            m_receiveBuffer.clear();
            m_socket->abort();
            return;
        case AutojsWire::CutResult::Frame:
            handleFrame(frame.type, frame.body);
            break;
        }
    }
}

void Autojs::handleFrame(quint32 type, const QByteArray &body)
{
    if (type == AutojsWire::kIncomingBinary) {
        KV_DEBUG(logDevice) << "Autojs bytes data";
        return;
    }
    if (type != AutojsWire::kIncomingJson)
        return;
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    const QString messageType = json.value(QStringLiteral("type")).toString();
    KV_DEBUG(logDevice) << "Autojs receiveData type:" << messageType;
    if (messageType == QLatin1String("command")) {
        KV_DEBUG(logDevice) << "Autojs command data";
        KV_DEBUG(logDevice) << "Autojs json:" << json;
    } else if (messageType == QLatin1String("bytes_command")) {
        KV_DEBUG(logDevice) << "Autojs bytes_command data";
        KV_DEBUG(logDevice) << "Autojs json:" << json;
    }
}
