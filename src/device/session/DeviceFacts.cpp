// A phone's facts and small adb jobs: build and hardware properties, its Wi-Fi
// address, moving its adb link between USB and Wi-Fi, typed adb command
// lines, the installed-package list on demand and opening a local folder.

#include "device/session/Device.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbCommandLines.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/adb/AdbPhoneOperations.h"
#include "device/adb/AdbServerControl.h"

#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace {

// The phone's adb daemon needs a moment to listen on TCP after "tcpip".
constexpr int kWifiConnectDelayMs = 1000;
constexpr int kWifiMessageTimeoutMs = 3000;

} // namespace

void Device::onDeviceThread(std::function<void()> fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Device::refreshDeviceInfo()
{
    const DeviceInfo info = adbQueryDeviceInfo(m_serial);
    onDeviceThread([this, info] {
        m_deviceInfo = info;
        Q_EMIT deviceInfoChanged();
    });
}

void Device::refreshIpAddress()
{
    const QString address = adbWifiIpAddress(m_serial);
    onDeviceThread([this, address] {
        m_ipAddress = address;
        Q_EMIT ipAddressChanged();
    });
}

void Device::setConnectionType(ConnectionType type)
{
    m_connectionType = type;
    Q_EMIT connectionTypeChanged();
}

void Device::setWiFiConnection()
{
    m_wifiSwitchInProgress = true;
    if (!adbTcpip(m_serial, kAdbWifiPort)) {
        Q_EMIT deviceMessage(tr("Failed to tcpip"), QStringLiteral("error"), kWifiMessageTimeoutMs);
        m_wifiSwitchInProgress = false;
        return;
    }
    QTimer::singleShot(kWifiConnectDelayMs, this, [this] {
        // The address read when the phone joined; an empty one fails the connect.
        if (adbConnect(m_serial, m_ipAddress, kAdbWifiPort))
            notifySuccess(tr("WiFi connection enabled"));
        else
            Q_EMIT deviceMessage(tr("Failed to enable \r WiFi connection"), QStringLiteral("error"),
                                 kWifiMessageTimeoutMs);
        m_wifiSwitchInProgress = false;
    });
}

bool Device::disconnectWiFi()
{
    const bool disconnected = adbDisconnect(m_serial);
    if (disconnected)
        removeFromDeviceGroup();
    return disconnected;
}

bool Device::setUSBConnection()
{
    return adbSetUsbConnection(m_serial);
}

QString Device::executeADBCommand(const QString &input)
{
    return adbRunCommandLines(m_serial, input);
}

QStringList Device::ensureInstalledPackagesLoaded()
{
    if (m_installedPackagesLoaded)
        return m_installedPackages;
    const QString serial = m_serial.trimmed();
    if (serial.isEmpty())
        return {};
    const QStringList packages = adbListPackages(serial);
    const bool changed = storeInstalledPackages(packages);
    KV_DEBUG(logDevice) << "device installed packages loaded on demand"
                        << "serial=" << m_serial << "count=" << packages.size();
    if (changed)
        Q_EMIT installedPackagesChanged();
    return m_installedPackages;
}

bool Device::storeInstalledPackages(const QStringList &packages)
{
    const bool changed = packages != m_installedPackages;
    m_installedPackages = packages;
    m_installedPackagesLoaded = true;
    return changed;
}

void Device::openLocalFolder(const QString &folderPath)
{
    if (folderPath.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
}
