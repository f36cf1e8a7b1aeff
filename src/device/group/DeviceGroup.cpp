#include "device/group/DeviceGroup.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/ControlMsg.h"
#include "device/control/Controller.h"
#include "device/control/GroupControlReplay.h"
#include "device/group/DevicePoolJob.h"
#include "device/group/GroupAdbCommand.h"
#include "device/group/GroupSharingHost.h"
#include "device/scrcpy/ServerParams.h"
#include "device/session/Device.h"
#include "keymapping/KeyMappingProfile.h"
#include "macro/MacroProfile.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// Phones reach their group through DeviceGroupLink; every DeviceGroup is one.
void installGroupLinkResolver()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DeviceGroupLink::setResolver([](DeviceGroup *group) -> DeviceGroupLink * { return group; });
    });
}

QString newGroupId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString sharingRefusalText()
{
    return DeviceGroup::tr("Devices are being shared. Please stop sharing first.");
}

// Key-frame intervals the phones' encoders are offered; anything else
// falls back to the default.
constexpr int kDefaultKeyframeInterval = 30;
constexpr int kKeyframeIntervals[] = {1, 2, 5, 10, 30, 60};
// Files written before this revision defaulted to 5 seconds, which is
// replaced by today's default when read.
constexpr int kKeyframeDefaultRevision = 2;
constexpr int kMinDevicesPerRow = 1;
constexpr int kMaxDevicesPerRow = 10;

int validKeyframeInterval(int seconds)
{
    return std::find(std::begin(kKeyframeIntervals), std::end(kKeyframeIntervals), seconds)
                   != std::end(kKeyframeIntervals)
               ? seconds
               : kDefaultKeyframeInterval;
}

int clampDevicesPerRow(int count)
{
    return std::clamp(count, kMinDevicesPerRow, kMaxDevicesPerRow);
}

bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1000000000000.0 <= std::min(std::abs(a), std::abs(b));
}

// A whole number that fits an int; anything else counts as missing.
int readInt(const QJsonObject &object, QLatin1StringView key, int fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number
        || number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(number);
}

// Blank entries and repeats dropped, the first of each kept.
void appendUnique(QStringList &list, const QString &serial)
{
    if (!serial.isEmpty() && !list.contains(serial))
        list.append(serial);
}

} // namespace

DeviceGroup::DeviceGroup(QObject *parent)
    : QAbstractListModel(parent)
    , m_groupId(newGroupId())
{
    installGroupLinkResolver();
    m_shareController = GroupSharingHost::create(this);
    if (m_shareController)
        connect(m_shareController, &GroupSharingHost::isSharingChanged, this, &DeviceGroup::isSharingChanged);
}

DeviceGroup::~DeviceGroup()
{
    if (m_shareController) {
        disconnect(m_shareController, nullptr, this, nullptr);
        m_shareController->stopSharing();
        delete m_shareController;
        m_shareController = nullptr;
    }
    m_hostDevice = nullptr;
    const QList<Device *> phones = std::exchange(m_devices, {});
    const QList<Device *> pending = std::exchange(m_pendingBatchDevices, {});
    for (Device *device : phones + pending) {
        disconnect(device, nullptr, this, nullptr);
        device->setDeviceGroup(nullptr);
        if (DevicePoolJob::isRunning(device)) {
            // Its facts are still being read on the pool: the session ends
            // now, the object once that read is over.
            device->stopScrcpySession();
            DevicePoolJob::deleteDeviceLater(device);
        } else {
            delete device;
        }
    }
}

// ---- Model ----------------------------------------------------------------

int DeviceGroup::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant DeviceGroup::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_devices.size() || role != kDeviceRole)
        return {};
    return QVariant::fromValue(m_devices.at(index.row()));
}

QHash<int, QByteArray> DeviceGroup::roleNames() const
{
    return {{kDeviceRole, QByteArrayLiteral("device")}};
}

// ---- Reading the phones ---------------------------------------------------

int DeviceGroup::deviceCount() const
{
    return rowCount(QModelIndex());
}

QVariantList DeviceGroup::getDevicesForRepeater() const
{
    QVariantList list;
    list.reserve(m_devices.size());
    for (Device *device : m_devices)
        list.append(QVariant::fromValue(device));
    return list;
}

QList<Device *> DeviceGroup::devices() const
{
    return m_devices;
}

Device *DeviceGroup::deviceAt(int index) const
{
    return index >= 0 && index < m_devices.size() ? m_devices.at(index) : nullptr;
}

// ---- Identity -------------------------------------------------------------

void DeviceGroup::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void DeviceGroup::renameTo(const QString &newName)
{
    if (newName.isEmpty() || newName == m_name)
        return;
    const QString oldName = std::exchange(m_name, newName);
    KV_DEBUG(logUi) << "DeviceGroup renamed from" << oldName << "to" << newName;
    Q_EMIT nameChanged();
}

void DeviceGroup::setGroupId(const QString &groupId)
{
    const QString trimmed = groupId.trimmed();
    if (trimmed.isEmpty() || trimmed == m_groupId)
        return;
    m_groupId = trimmed;
    Q_EMIT groupIdChanged();
}

void DeviceGroup::setOwnerUserId(const QString &userId)
{
    const QString trimmed = userId.trimmed();
    if (trimmed == m_ownerUserId)
        return;
    m_ownerUserId = trimmed;
    Q_EMIT settingsChanged();
}

bool DeviceGroup::ensureOwnedBy(const QString &userId)
{
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed == m_ownerUserId)
        return true;
    m_groupId = newGroupId();
    m_ownerUserId = trimmed;
    Q_EMIT groupIdChanged();
    Q_EMIT settingsChanged();
    return true;
}

// ---- Membership -----------------------------------------------------------

bool DeviceGroup::holdsSerial(const QString &serial) const
{
    const auto same = [&serial](const Device *device) { return device->adbConnectionSerial() == serial; };
    return std::any_of(m_devices.cbegin(), m_devices.cend(), same)
           || std::any_of(m_pendingBatchDevices.cbegin(), m_pendingBatchDevices.cend(), same);
}

bool DeviceGroup::addDevices(const QList<ADBDeviceInfo> &deviceInfos)
{
    // Two phone objects for one serial would start two servers on one phone:
    // a serial that is a row, or waits in a batch, is not added again.
    QList<ADBDeviceInfo> fresh;
    for (const ADBDeviceInfo &info : deviceInfos) {
        const bool repeated = std::any_of(fresh.cbegin(), fresh.cend(), [&info](const ADBDeviceInfo &other) {
            return other.adb_serial == info.adb_serial;
        });
        if (!repeated && !holdsSerial(info.adb_serial))
            fresh.append(info);
    }
    if (fresh.isEmpty())
        return false;

    if (!m_batchAddingDevices) {
        m_batchAddingDevices = true;
        Q_EMIT batchAddingDevicesChanged();
    }
    m_pendingAddCount = int(fresh.size());
    for (int i = 0; i < fresh.size(); ++i) {
        const ADBDeviceInfo &info = fresh.at(i);
        auto *device = new Device(nullptr, this, info.adb_serial);
        device->setConnectionType(info.is_usb_connection ? Device::USB : Device::WiFi);
        m_pendingBatchDevices.append(device);
        QTimer::singleShot(i * kBatchAddSpacingMs, Qt::PreciseTimer, this, [this, device] {
            if (m_pendingBatchDevices.removeOne(device))
                addDevice(device);
        });
    }
    return true;
}

void DeviceGroup::addDevice(Device *device)
{
    if (!device || m_devices.contains(device))
        return;

    device->setDeviceGroup(this);
    const int row = int(m_devices.size());
    beginInsertRows(QModelIndex(), row, row);
    m_devices.append(device);
    endInsertRows();
    appendUnique(m_deviceOrder, device->adbConnectionSerial());

    if (m_batchAddingDevices) {
        if (m_pendingAddCount > 0)
            --m_pendingAddCount;
        if (m_pendingAddCount == 0) {
            m_batchAddingDevices = false;
            Q_EMIT batchAddingDevicesChanged();
            applyDeviceOrder();
        }
    } else {
        applyDeviceOrder();
    }

    emitIndexInGroupChanged(0, int(m_devices.size()) - 1);
    applySettingsToDevice(device);
    followDimmedState(device);
    Q_EMIT deviceCountChanged();
    Q_EMIT deviceAddedIntoGroup(device);
    Q_EMIT settingsChanged();
    updateScreenDimmed();

    DevicePoolJob::start(device, [](Device *phone) {
        phone->refreshDeviceInfo();
        phone->refreshIpAddress();
    });
}

bool DeviceGroup::refuseWhileSharing()
{
    if (!isSharing())
        return false;
    Q_EMIT showAlert(sharingRefusalText());
    return true;
}

void DeviceGroup::clearHost()
{
    if (!m_hostDevice)
        return;
    m_hostDevice = nullptr;
    Q_EMIT hostDeviceChanged();
    Q_EMIT groupControlModeChanged();
}

void DeviceGroup::takeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    Device *device = m_devices.takeAt(row);
    endRemoveRows();
    disconnect(device, nullptr, this, nullptr);
}

void DeviceGroup::removeDevice(Device *device)
{
    if (refuseWhileSharing())
        return;
    const int row = int(m_devices.indexOf(device));
    if (row < 0)
        return;
    if (device == m_hostDevice)
        clearHost();

    deleteRow(row, "DeviceGroup deleting device");
}

void DeviceGroup::clearDevices()
{
    if (refuseWhileSharing())
        return;
    if (m_devices.isEmpty())
        return;
    clearHost();

    const QList<Device *> snapshot = m_devices;
    for (int k = 0; k < snapshot.size(); ++k) {
        const QPointer<Device> device(snapshot.at(k));
        QTimer::singleShot(k * kClearSpacingMs, Qt::PreciseTimer, this, [this, device] {
            if (device)
                clearingStep(device.data());
        });
    }
}

void DeviceGroup::clearingStep(Device *device)
{
    const int row = int(m_devices.indexOf(device));
    if (row >= 0)
        deleteRow(row, "DeviceGroup clearing device");
}

void DeviceGroup::deleteRow(int row, const char *logText)
{
    Device *device = m_devices.at(row);
    takeRow(row);
    syncDeviceOrder();
    KV_DEBUG(logDevice) << logText << "serial" << device->adbConnectionSerial() << "group" << m_name;
    Q_EMIT deviceCountChanged();
    Q_EMIT deviceAboutToBeDeleted(device);
    Q_EMIT deviceRemovedFromGroup(device);
    emitIndexInGroupChanged(row, int(m_devices.size()) - 1);
    DevicePoolJob::deleteDeviceLater(device);
    Q_EMIT settingsChanged();
    updateScreenDimmed();
}

bool DeviceGroup::moveDevice(int fromIndex, int toIndex)
{
    const int count = int(m_devices.size());
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= count || toIndex >= count || fromIndex == toIndex)
        return false;
    if (!beginMoveRows(QModelIndex(), fromIndex, fromIndex, QModelIndex(),
                       fromIndex < toIndex ? toIndex + 1 : toIndex))
        return false;
    m_devices.move(fromIndex, toIndex);
    endMoveRows();

    applyHostRule();
    emitIndexInGroupChanged(std::min(fromIndex, toIndex), std::max(fromIndex, toIndex));
    rebuildDeviceOrderFromRows();
    Q_EMIT deviceCountChanged();
    Q_EMIT settingsChanged();
    return true;
}

bool DeviceGroup::swapDevice(int firstIndex, int secondIndex)
{
    const int count = int(m_devices.size());
    if (firstIndex < 0 || secondIndex < 0 || firstIndex >= count || secondIndex >= count
        || firstIndex == secondIndex)
        return false;
    m_devices.swapItemsAt(firstIndex, secondIndex);
    const int low = std::min(firstIndex, secondIndex);
    const int high = std::max(firstIndex, secondIndex);
    Q_EMIT dataChanged(index(low), index(high), {kDeviceRole});

    applyHostRule();
    emitIndexInGroupChanged(low, high);
    rebuildDeviceOrderFromRows();
    Q_EMIT deviceCountChanged();
    Q_EMIT settingsChanged();
    return true;
}

void DeviceGroup::moveDevicesToGroup(const QStringList &serials, DeviceGroup *targetGroup)
{
    if (!targetGroup || targetGroup == this || serials.isEmpty())
        return;
    QList<Device *> moved;
    for (qsizetype row = m_devices.size() - 1; row >= 0; --row) {
        if (serials.contains(m_devices.at(row)->adbConnectionSerial()))
            moved.append(m_devices.at(row));
    }
    if (moved.isEmpty())
        return;
    // A viewer of a shared group must not keep controlling a phone that has
    // left it.
    if (refuseWhileSharing())
        return;
    if (m_hostDevice && moved.contains(m_hostDevice))
        stopGroupControl();

    int smallestRow = int(m_devices.size());
    for (Device *device : moved) {
        const int row = int(m_devices.indexOf(device));
        device->setDeviceGroup(targetGroup);
        takeRow(row);
        Q_EMIT deviceRemovedFromGroup(device);
        smallestRow = std::min(smallestRow, row);
    }
    Q_EMIT deviceCountChanged();
    emitIndexInGroupChanged(smallestRow, int(m_devices.size()) - 1);
    syncDeviceOrder();

    targetGroup->appendMovedDevices(moved);

    updateScreenDimmed();
    targetGroup->updateScreenDimmed();
    Q_EMIT settingsChanged();
    Q_EMIT targetGroup->settingsChanged();
}

void DeviceGroup::appendMovedDevices(const QList<Device *> &moved)
{
    const int firstRow = int(m_devices.size());
    for (Device *device : moved) {
        const int row = int(m_devices.size());
        beginInsertRows(QModelIndex(), row, row);
        m_devices.append(device);
        endInsertRows();
        appendUnique(m_deviceOrder, device->adbConnectionSerial());
        applySettingsToDevice(device);
        followDimmedState(device);
        Q_EMIT deviceAddedIntoGroup(device);
    }
    Q_EMIT deviceCountChanged();
    emitIndexInGroupChanged(firstRow, int(m_devices.size()) - 1);
    syncDeviceOrder();
}

void DeviceGroup::applySettingsToDevice(Device *device)
{
    if (!device)
        return;
    ServerParams *grid = device->serverParamsSmallView();
    grid->setMaxSize(m_maxSize);
    grid->setMaxFps(m_maxFPS);
    grid->setBitRate(m_bitRate);
    grid->setKeyframeInterval(m_keyframeInterval);
    ServerParams *big = device->serverParamsBigView();
    big->setMaxSize(m_maxSizeBigView);
    big->setMaxFps(m_maxFPSBigView);
    big->setBitRate(m_bitRateBigView);
    big->setKeyframeInterval(m_keyframeInterval);
}

void DeviceGroup::emitIndexInGroupChanged(int fromRow, int toRow)
{
    toRow = std::min(toRow, int(m_devices.size()) - 1);
    for (int row = std::max(fromRow, 0); row <= toRow; ++row)
        Q_EMIT m_devices.at(row)->indexInGroupChanged();
}

// ---- Phone order ----------------------------------------------------------

void DeviceGroup::applyDeviceOrder()
{
    if (m_devices.size() > 1) {
        int position = 0;
        for (const QString &serial : std::as_const(m_deviceOrder)) {
            if (position >= m_devices.size())
                break;
            int found = -1;
            for (int row = position; row < m_devices.size(); ++row) {
                if (m_devices.at(row)->adbConnectionSerial() == serial) {
                    found = row;
                    break;
                }
            }
            if (found < 0)
                continue;
            if (found > position) {
                beginMoveRows(QModelIndex(), found, found, QModelIndex(), position);
                m_devices.move(found, position);
                endMoveRows();
            }
            ++position;
        }
    }
    syncDeviceOrder();
}

void DeviceGroup::syncDeviceOrder()
{
    QStringList order;
    for (const QString &serial : std::as_const(m_deviceOrder))
        appendUnique(order, serial);
    for (const Device *device : std::as_const(m_devices))
        appendUnique(order, device->adbConnectionSerial());
    m_deviceOrder = order;
}

void DeviceGroup::rebuildDeviceOrderFromRows()
{
    QStringList order;
    for (const Device *device : std::as_const(m_devices))
        appendUnique(order, device->adbConnectionSerial());
    for (const QString &serial : std::as_const(m_deviceOrder))
        appendUnique(order, serial);
    m_deviceOrder = order;
}

// ---- Dimmed state ---------------------------------------------------------

void DeviceGroup::followDimmedState(Device *device)
{
    connect(device, &Device::isScreenDimmedChanged, this, &DeviceGroup::updateScreenDimmed);
}

void DeviceGroup::updateScreenDimmed()
{
    const bool dimmed = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                    [](const Device *device) { return device->isScreenDimmed(); });
    if (dimmed == m_isScreenDimmed)
        return;
    m_isScreenDimmed = dimmed;
    Q_EMIT isScreenDimmedChanged();
}

// ---- Group control --------------------------------------------------------

void DeviceGroup::startGroupControl()
{
    if (m_hostDevice || m_devices.isEmpty())
        return;
    m_hostDevice = m_devices.constFirst();
    m_hostDevice->setIsHostDevice(true);
    Q_EMIT hostDeviceChanged();
    Q_EMIT groupControlModeChanged();
}

void DeviceGroup::stopGroupControl()
{
    if (!m_hostDevice)
        return;
    Device *host = std::exchange(m_hostDevice, nullptr);
    host->setIsHostDevice(false);
    Q_EMIT hostDeviceChanged();
    Q_EMIT groupControlModeChanged();
}

void DeviceGroup::setHostDevice(Device *device)
{
    if (device == m_hostDevice)
        return;
    m_hostDevice = device;
    Q_EMIT hostDeviceChanged();
}

void DeviceGroup::applyHostRule()
{
    if (!m_hostDevice || m_devices.isEmpty() || m_devices.constFirst() == m_hostDevice)
        return;
    m_hostDevice->setIsHostDevice(false);
    m_hostDevice = m_devices.constFirst();
    m_hostDevice->setIsHostDevice(true);
    Q_EMIT hostDeviceChanged();
    Q_EMIT groupControlModeChanged();
}

void DeviceGroup::broadcastControlMessage(const ControlMsg &message)
{
    Device *host = m_hostDevice;
    if (!host)
        return;
    const QSize hostFrame = host->frameSize();
    for (Device *device : std::as_const(m_devices)) {
        if (device == host)
            continue;
        Controller *controller = device->controller();
        if (!controller)
            continue;
        ControlMsg copy = groupControlCopyForTarget(message, hostFrame, device->frameSize());
        controller->groupSend(copy);
    }
}

// ---- Bulk operations ------------------------------------------------------

void DeviceGroup::scheduleSteps(const QList<Device *> &phones, int spacingMs, bool generation,
                                const std::function<void(Device *)> &step)
{
    const quint64 run = generation ? ++m_bulkOperationGeneration : 0;
    for (int k = 0; k < phones.size(); ++k) {
        const QPointer<Device> phone(phones.at(k));
        QTimer::singleShot(k * spacingMs, Qt::PreciseTimer, this, [this, phone, generation, run, step] {
            if (generation && run != m_bulkOperationGeneration)
                return;
            if (phone)
                step(phone.data());
        });
    }
}

void DeviceGroup::startAllDevices()
{
    QList<Device *> stopped;
    for (Device *device : std::as_const(m_devices)) {
        if (!device->running())
            stopped.append(device);
    }
    scheduleSteps(stopped, kStartSpacingMs, true, [](Device *device) { device->startScrcpySession(); });
}

void DeviceGroup::stopAllDevices()
{
    scheduleSteps(m_devices, kStopSpacingMs, true, [](Device *device) { device->stopScrcpySession(); });
}

void DeviceGroup::restartRunningDevicesScrcpySessions()
{
    QList<Device *> running;
    for (Device *device : std::as_const(m_devices)) {
        if (device->running())
            running.append(device);
    }
    scheduleSteps(running, kRestartSpacingMs, false, [](Device *device) { device->restartScrcpySession(); });
}

void DeviceGroup::setCurrentKeyMappingProfileForAll(KeyMappingProfile *profile)
{
    // The profile belongs to the profile manager and may be deleted before
    // the last step: such a step does nothing rather than hand on a
    // dangling profile. A null profile (mapping off) is passed on.
    const QPointer<KeyMappingProfile> held(profile);
    const bool off = profile == nullptr;
    scheduleSteps(m_devices, kKeyMappingSpacingMs, false, [held, off](Device *device) {
        if (off || held)
            device->setCurrentKeyMappingProfile(held.data());
    });
}

void DeviceGroup::setCurrentMacroProfileForAll(MacroProfile *profile)
{
    for (Device *device : std::as_const(m_devices))
        device->setCurrentMacroProfile(profile);
}

void DeviceGroup::screenshotAllDevices()
{
    for (Device *device : std::as_const(m_devices))
        device->takeScreenshot();
}

void DeviceGroup::setCurrentAutomationProfileForAll(const QString &profilePath, const QString &profileName)
{
    for (Device *device : std::as_const(m_devices))
        device->setCurrentAutomationProfile(profilePath, profileName);
}

void DeviceGroup::installApk(const QString &apkPath)
{
    for (Device *device : std::as_const(m_devices))
        device->installAPK(apkPath);
}

void DeviceGroup::uploadFile(const QString &filePath)
{
    for (Device *device : std::as_const(m_devices))
        device->uploadFile(filePath);
}

void DeviceGroup::runAutojs(const QString &autojsPath)
{
    for (Device *device : std::as_const(m_devices))
        device->runAutojs(autojsPath);
}

void DeviceGroup::stopAllAutojs()
{
    // The phone stops its client only while a script runs, and after this
    // call returns: stopping closes the client's connection and tunnel,
    // which would otherwise block here once per idle phone.
    for (Device *device : std::as_const(m_devices))
        device->stopAutojs();
}

void DeviceGroup::runAllMacros()
{
    for (Device *device : std::as_const(m_devices)) {
        if (device->currentMacroProfile())
            device->playCurrentMacro();
    }
}

void DeviceGroup::stopAllMacros()
{
    for (Device *device : std::as_const(m_devices))
        device->stopCurrentMacro();
}

void DeviceGroup::runAllAutomations()
{
    for (Device *device : std::as_const(m_devices)) {
        if (!device->currentAutomationProfilePath().isEmpty())
            device->runCurrentAutomationProfile();
    }
}

void DeviceGroup::stopAllAutomations(const QString &source)
{
    for (Device *device : std::as_const(m_devices))
        device->stopCurrentAutomationProfile(source);
}

void DeviceGroup::dimAllScreens()
{
    for (Device *device : std::as_const(m_devices))
        device->dimScreen();
    setScreenDimmed(true);
}

void DeviceGroup::restoreAllScreenBrightness()
{
    for (Device *device : std::as_const(m_devices))
        device->restoreScreenBrightness();
    setScreenDimmed(false);
}

void DeviceGroup::setScreenDimmed(bool dimmed)
{
    if (dimmed == m_isScreenDimmed)
        return;
    m_isScreenDimmed = dimmed;
    Q_EMIT isScreenDimmedChanged();
}

QString DeviceGroup::executeADBCommand(const QString &input)
{
    return adbRunGroupCommandLines(adbSerials(), input);
}

QStringList DeviceGroup::adbSerials() const
{
    QStringList serials;
    serials.reserve(m_devices.size());
    for (const Device *device : m_devices)
        serials.append(device->adbConnectionSerial());
    return serials;
}

// ---- Sharing --------------------------------------------------------------

void DeviceGroup::startSharing(const QString &token)
{
    if (m_devices.isEmpty()) {
        Q_EMIT showAlert(tr("No devices available for sharing"));
        return;
    }
    if (m_shareController)
        m_shareController->startSharing(token);
}

void DeviceGroup::stopSharing()
{
    if (m_shareController)
        m_shareController->stopSharing();
}

bool DeviceGroup::isSharing() const
{
    return m_shareController && m_shareController->isSharing();
}

// ---- Settings -------------------------------------------------------------

int DeviceGroup::cellWidth() const
{
    return m_orientation == Landscape ? m_landscapeCellWidth : m_portraitCellWidth;
}

int DeviceGroup::devicesPerRow() const
{
    return m_orientation == Landscape ? m_landscapeDevicesPerRow : m_portraitDevicesPerRow;
}

int DeviceGroup::bigViewWidth() const
{
    return m_orientation == Landscape ? m_landscapeBigViewWidth : m_portraitBigViewWidth;
}

int &DeviceGroup::currentCellWidth()
{
    return m_orientation == Landscape ? m_landscapeCellWidth : m_portraitCellWidth;
}

int &DeviceGroup::currentDevicesPerRow()
{
    return m_orientation == Landscape ? m_landscapeDevicesPerRow : m_portraitDevicesPerRow;
}

int &DeviceGroup::currentBigViewWidth()
{
    return m_orientation == Landscape ? m_landscapeBigViewWidth : m_portraitBigViewWidth;
}

void DeviceGroup::setStreamValue(int &stored, int value, const char *logText, void (DeviceGroup::*changed)())
{
    if (value == stored)
        return;
    stored = value;
    KV_DEBUG(logUi) << logText << value << "for group:" << m_name;
    saveSettings();
    Q_EMIT(this->*changed)();
}

void DeviceGroup::setMaxSize(int maxSize)
{
    setStreamValue(m_maxSize, maxSize, "DeviceGroup::setMaxSize:", &DeviceGroup::maxSizeChanged);
}

void DeviceGroup::setMaxFPS(int maxFPS)
{
    setStreamValue(m_maxFPS, maxFPS, "DeviceGroup::setMaxFPS:", &DeviceGroup::maxFPSChanged);
}

void DeviceGroup::setBitRate(int bitRate)
{
    setStreamValue(m_bitRate, bitRate, "DeviceGroup::setBitRate:", &DeviceGroup::bitRateChanged);
}

void DeviceGroup::setKeyframeInterval(int seconds)
{
    setStreamValue(m_keyframeInterval, validKeyframeInterval(seconds), "DeviceGroup::setKeyframeInterval:",
                   &DeviceGroup::keyframeIntervalChanged);
}

void DeviceGroup::setMaxSizeBigView(int maxSize)
{
    setStreamValue(m_maxSizeBigView, maxSize, "DeviceGroup::setMaxSizeBigView:",
                   &DeviceGroup::maxSizeBigViewChanged);
}

void DeviceGroup::setMaxFPSBigView(int maxFPS)
{
    setStreamValue(m_maxFPSBigView, maxFPS, "DeviceGroup::setMaxFPSBigView:", &DeviceGroup::maxFPSBigViewChanged);
}

void DeviceGroup::setBitRateBigView(int bitRate)
{
    setStreamValue(m_bitRateBigView, bitRate, "DeviceGroup::setBitRateBigView:",
                   &DeviceGroup::bitRateBigViewChanged);
}

void DeviceGroup::setGroupStreamSetting(StreamSetting setting, int value)
{
    switch (setting) {
    case MaxSize:
        return setMaxSize(value);
    case MaxFps:
        return setMaxFPS(value);
    case BitRate:
        return setBitRate(value);
    case KeyframeInterval:
        return setKeyframeInterval(value);
    case MaxSizeBigView:
        return setMaxSizeBigView(value);
    case MaxFpsBigView:
        return setMaxFPSBigView(value);
    case BitRateBigView:
        return setBitRateBigView(value);
    }
}

void DeviceGroup::setBigViewWidth(int width)
{
    setStreamValue(currentBigViewWidth(), width, "DeviceGroup::setBigViewWidth:", &DeviceGroup::bigViewWidthChanged);
}

void DeviceGroup::setShowControlButtons(bool show)
{
    if (show == m_showControlButtons)
        return;
    m_showControlButtons = show;
    saveSettings();
    Q_EMIT showControlButtonsChanged();
}

void DeviceGroup::setCellWidth(int width)
{
    int &current = currentCellWidth();
    if (width == current)
        return;
    current = width;
    saveSettings();
    Q_EMIT cellWidthChanged();
}

void DeviceGroup::setLayoutMode(LayoutMode mode)
{
    if (mode == m_layoutMode)
        return;
    m_layoutMode = mode;
    saveSettings();
    Q_EMIT layoutModeChanged();
}

void DeviceGroup::setDevicesPerRow(int count)
{
    count = clampDevicesPerRow(count);
    int &current = currentDevicesPerRow();
    if (count == current)
        return;
    current = count;
    saveSettings();
    Q_EMIT devicesPerRowChanged();
}

void DeviceGroup::setAspectRatio(double ratio)
{
    if (!(ratio > 0.0))
        ratio = 16.0 / 9.0;
    if (fuzzyEqual(ratio, m_aspectRatio))
        return;
    m_aspectRatio = ratio;
    saveSettings();
    Q_EMIT aspectRatioChanged();
}

void DeviceGroup::setOrientation(Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    saveSettings();
    Q_EMIT orientationChanged();
    Q_EMIT cellWidthChanged();
    Q_EMIT devicesPerRowChanged();
    Q_EMIT bigViewWidthChanged();
}

void DeviceGroup::saveSettings()
{
    if (m_name.isEmpty()) {
        KV_DEBUG(logUi) << "DeviceGroup::saveSettings: group name is empty, skipping save";
        return;
    }
    applySettingsToAllDevices();
    Q_EMIT settingsChanged();
}

void DeviceGroup::applySettingsToAllDevices()
{
    for (Device *device : std::as_const(m_devices))
        applySettingsToDevice(device);
}

QJsonObject DeviceGroup::toJson() const
{
    QJsonObject settings;
    settings.insert(QLatin1String("maxSize"), m_maxSize);
    settings.insert(QLatin1String("maxFPS"), m_maxFPS);
    settings.insert(QLatin1String("bitRate"), m_bitRate);
    settings.insert(QLatin1String("keyframeInterval"), m_keyframeInterval);
    settings.insert(QLatin1String("keyframeIntervalDefaultRevision"), kKeyframeDefaultRevision);
    settings.insert(QLatin1String("maxSizeBigView"), m_maxSizeBigView);
    settings.insert(QLatin1String("maxFPSBigView"), m_maxFPSBigView);
    settings.insert(QLatin1String("bitRateBigView"), m_bitRateBigView);
    settings.insert(QLatin1String("cellWidth"), cellWidth());
    settings.insert(QLatin1String("portraitCellWidth"), m_portraitCellWidth);
    settings.insert(QLatin1String("landscapeCellWidth"), m_landscapeCellWidth);
    settings.insert(QLatin1String("layoutMode"), int(m_layoutMode));
    settings.insert(QLatin1String("devicesPerRow"), devicesPerRow());
    settings.insert(QLatin1String("portraitDevicesPerRow"), m_portraitDevicesPerRow);
    settings.insert(QLatin1String("landscapeDevicesPerRow"), m_landscapeDevicesPerRow);
    settings.insert(QLatin1String("aspectRatio"), m_aspectRatio);
    settings.insert(QLatin1String("showControlButtons"), m_showControlButtons);
    settings.insert(QLatin1String("orientation"), int(m_orientation));
    settings.insert(QLatin1String("bigViewWidth"), bigViewWidth());
    settings.insert(QLatin1String("portraitBigViewWidth"), m_portraitBigViewWidth);
    settings.insert(QLatin1String("landscapeBigViewWidth"), m_landscapeBigViewWidth);
    // Every settings change rewrites the whole groups file, and the order
    // lists are most of it.
    if (!m_deviceOrderJsonSource.isSharedWith(m_deviceOrder)) {
        m_deviceOrderJson = QJsonArray::fromStringList(m_deviceOrder);
        m_deviceOrderJsonSource = m_deviceOrder;
    }
    settings.insert(QLatin1String("deviceOrder"), m_deviceOrderJson);

    QJsonObject entry;
    entry.insert(QLatin1String("groupId"), m_groupId);
    entry.insert(QLatin1String("ownerUserId"), m_ownerUserId);
    entry.insert(QLatin1String("name"), m_name);
    entry.insert(QLatin1String("settings"), settings);
    return entry;
}

void DeviceGroup::loadSettings(const QJsonObject &settings)
{
    const auto read = [&settings](const char *key, int fallback) {
        return readInt(settings, QLatin1StringView(key), fallback);
    };
    m_maxSize = read("maxSize", 1280);
    m_maxFPS = read("maxFPS", 60);
    m_bitRate = read("bitRate", 8000000);
    m_keyframeInterval = validKeyframeInterval(read("keyframeInterval", kDefaultKeyframeInterval));
    if (read("keyframeIntervalDefaultRevision", 1) <= 1 && m_keyframeInterval == 5)
        m_keyframeInterval = kDefaultKeyframeInterval;
    m_maxSizeBigView = read("maxSizeBigView", 1280);
    m_maxFPSBigView = read("maxFPSBigView", 60);
    m_bitRateBigView = read("bitRateBigView", 8000000);

    const int cellWidth = read("cellWidth", 220);
    m_portraitCellWidth = read("portraitCellWidth", cellWidth);
    m_landscapeCellWidth = read("landscapeCellWidth", cellWidth);
    m_layoutMode = LayoutMode(read("layoutMode", ManualWidth));
    const int perRow = clampDevicesPerRow(read("devicesPerRow", 4));
    m_portraitDevicesPerRow = clampDevicesPerRow(read("portraitDevicesPerRow", perRow));
    m_landscapeDevicesPerRow = clampDevicesPerRow(read("landscapeDevicesPerRow", perRow));

    // A fraction: unlike the keys above, any number is taken.
    const QJsonValue ratio = settings.value(QLatin1String("aspectRatio"));
    m_aspectRatio = ratio.isDouble() ? ratio.toDouble() : 20.0 / 9.0;
    const QJsonValue show = settings.value(QLatin1String("showControlButtons"));
    m_showControlButtons = show.isBool() ? show.toBool() : true;
    m_orientation = Orientation(read("orientation", Portrait));

    const int bigViewWidth = read("bigViewWidth", 300);
    m_portraitBigViewWidth = read("portraitBigViewWidth", bigViewWidth);
    m_landscapeBigViewWidth = read("landscapeBigViewWidth", bigViewWidth);

    m_deviceOrder.clear();
    const QJsonArray order = settings.value(QLatin1String("deviceOrder")).toArray();
    for (const QJsonValue &serial : order)
        appendUnique(m_deviceOrder, serial.toString());

    Q_EMIT maxSizeChanged();
    Q_EMIT maxFPSChanged();
    Q_EMIT bitRateChanged();
    Q_EMIT keyframeIntervalChanged();
    Q_EMIT maxSizeBigViewChanged();
    Q_EMIT maxFPSBigViewChanged();
    Q_EMIT bitRateBigViewChanged();
    Q_EMIT cellWidthChanged();
    Q_EMIT layoutModeChanged();
    Q_EMIT devicesPerRowChanged();
    Q_EMIT aspectRatioChanged();
    Q_EMIT showControlButtonsChanged();
    Q_EMIT orientationChanged();
    Q_EMIT bigViewWidthChanged();
}
