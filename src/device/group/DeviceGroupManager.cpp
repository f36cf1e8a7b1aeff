#include "device/group/DeviceGroupManager.h"

#include "account/CurrentMachine.h"
#include "account/UserSession.h"
#include "app/AppConfig.h"
#include "app/DeviceSettings.h"
#include "app/JsonDocumentFile.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/adb/AdbDeviceQueries.h"
#include "device/adb/AdbServerControl.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupsLoadPlan.h"
#include "device/session/Device.h"
#include "keymapping/KeyMappingProfile.h"
#include "macro/MacroProfile.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <exception>

namespace {

QString signedInUser()
{
    return UserSession::instance()->userId();
}

} // namespace

DeviceGroupManager::DeviceGroupManager(QObject *parent)
    : QObject(parent)
    , m_scanWatcher(new QFutureWatcher<DeviceScanOutcome>(this))
    , m_detectionTimer(new QTimer(this))
    , m_backgroundWatcher(new QFutureWatcher<DeviceScanOutcome>(this))
{
    connect(m_backgroundWatcher, &QFutureWatcherBase::finished, this,
            &DeviceGroupManager::handleBackgroundDetectionFinished);
    m_detectionTimer->setInterval(kDetectionIntervalMs);
    connect(m_detectionTimer, &QTimer::timeout, this, &DeviceGroupManager::runBackgroundDetection);

    loadDeviceGroups();
    if (m_deviceGroups.isEmpty()) {
        DeviceGroup *group = newGroup(tr("Default Group"));
        group->setOwnerUserId(signedInUser());
        connectGroupSignals(group);
        m_deviceGroups.append(group);
        saveDeviceGroups();
    }
    m_currentSelectedGroup = m_deviceGroups.constFirst();
    Q_EMIT currentSelectedGroupChanged();

    connect(m_scanWatcher, &QFutureWatcherBase::finished, this, &DeviceGroupManager::handleScanFinished);
}

DeviceGroupManager::~DeviceGroupManager()
{
    // A job still on the pool finishes there; nobody takes its result.
    m_scanWatcher->disconnect(this);
    m_backgroundWatcher->disconnect(this);
}

DeviceGroup *DeviceGroupManager::newGroup(const QString &name)
{
    auto *group = new DeviceGroup(this);
    group->setName(name);
    return group;
}

// ---- The groups file ------------------------------------------------------

QString DeviceGroupManager::deviceGroupsFilePath() const
{
    const QString folder = AppConfig::instance()->getDeviceGroupSavePath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        KV_DEBUG(logUi) << "Created DeviceGroup directory:" << folder;
    }
    return QDir(folder).filePath(QLatin1String(kFileName));
}

void DeviceGroupManager::loadDeviceGroups()
{
    const QString path = deviceGroupsFilePath();
    const JsonDocumentFile::ReadResult read = JsonDocumentFile::readObject(path);
    switch (read.status) {
    case JsonDocumentFile::ReadStatus::Missing:
        KV_DEBUG(logUi) << "Device groups data file not found:" << path;
        return;
    case JsonDocumentFile::ReadStatus::Unreadable: {
        qCWarning(logUi) << "Failed to open device groups data file:" << path;
        // Kept for the user before the default group is written in its place.
        const QString aside = JsonDocumentFile::moveAside(path);
        if (!aside.isEmpty())
            qCWarning(logUi) << "Unreadable device groups data file moved aside:" << path << "->" << aside;
        return;
    }
    case JsonDocumentFile::ReadStatus::Corrupt:
    case JsonDocumentFile::ReadStatus::Loaded:
        break;
    }

    // A document that could not be parsed (already moved aside) reads as
    // an empty object: no groups, and no machine, so it is written anew.
    const QJsonObject document = read.document.object();
    const QJsonValue machine = document.value(QLatin1String("machineId"));
    const DeviceGroupsLoadPlan plan =
        planDeviceGroupsLoad(machine.isString() ? machine.toString() : QString(),
                             CurrentMachine::instance()->machineId(), signedInUser(),
                             document.value(QLatin1String("device_groups")).toArray());

    const QString user = signedInUser().trimmed();
    for (const DeviceGroupsLoadPlan::Group &stored : plan.groups) {
        auto *group = new DeviceGroup(this);
        if (!stored.reusedId.isEmpty())
            group->setGroupId(stored.reusedId);
        group->setOwnerUserId(user);
        group->setName(stored.name);
        if (stored.hasSettings)
            group->loadSettings(stored.settings);
        connectGroupSignals(group);
        m_deviceGroups.append(group);
    }
    if (plan.save)
        saveDeviceGroups();
    KV_DEBUG(logUi) << "Loaded" << m_deviceGroups.size() << "device groups from:" << path;
}

void DeviceGroupManager::saveDeviceGroups()
{
    if (m_saveHold > 0) {
        m_savePending = true;
        return;
    }
    const QString path = deviceGroupsFilePath();
    QJsonArray groups;
    for (const DeviceGroup *group : std::as_const(m_deviceGroups))
        groups.append(group->toJson());
    QJsonObject document;
    document.insert(QLatin1String("machineId"), CurrentMachine::instance()->machineId());
    document.insert(QLatin1String("device_groups"), groups);

    QString error;
    if (!JsonDocumentFile::write(path, QJsonDocument(document), &error)) {
        qCWarning(logUi) << "Failed to save device groups data to:" << path << error;
        return;
    }
    KV_DEBUG(logUi) << "Device groups data saved to:" << path;
}

void DeviceGroupManager::connectGroupSignals(DeviceGroup *group)
{
    connect(group, &DeviceGroup::deviceAddedIntoGroup, this, &DeviceGroupManager::handleDeviceAdded);
    connect(group, &DeviceGroup::deviceRemovedFromGroup, this, &DeviceGroupManager::handleDeviceRemoved);
    connect(group, &DeviceGroup::deviceAboutToBeDeleted, this, &DeviceGroupManager::deviceAboutToBeDeleted);
    connect(group, &DeviceGroup::deviceCountChanged, this, &DeviceGroupManager::deviceGroupsChanged);
    connect(group, &DeviceGroup::nameChanged, this, [this] {
        saveDeviceGroups();
        Q_EMIT deviceGroupsChanged();
    });
    connect(group, &DeviceGroup::settingsChanged, this, &DeviceGroupManager::saveDeviceGroups);
}

// ---- Groups ---------------------------------------------------------------

void DeviceGroupManager::createDeviceGroup(const QString &name)
{
    DeviceGroup *group = newGroup(name);
    group->setOwnerUserId(signedInUser());
    connectGroupSignals(group);
    m_deviceGroups.append(group);
    saveDeviceGroups();
    Q_EMIT deviceGroupsChanged();
}

void DeviceGroupManager::removeDeviceGroup(DeviceGroup *deviceGroup)
{
    const bool wasPinned = m_pinnedGroups.removeOne(deviceGroup);
    m_deviceGroups.removeOne(deviceGroup);
    saveDeviceGroups();
    Q_EMIT deviceGroupsChanged();
    if (wasPinned)
        Q_EMIT pinnedGroupsChanged();
}

void DeviceGroupManager::setCurrentSelectedGroup(DeviceGroup *group)
{
    m_currentSelectedGroup = group;
    Q_EMIT currentSelectedGroupChanged();
}

bool DeviceGroupManager::moveGroup(int fromIndex, int toIndex)
{
    const int count = int(m_deviceGroups.size());
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= count || toIndex >= count)
        return false;
    if (fromIndex == toIndex)
        return true;
    KV_DEBUG(logUi) << "Moving device group order from" << fromIndex << "to" << toIndex;
    m_deviceGroups.move(fromIndex, toIndex);

    QList<QPointer<DeviceGroup>> pinnedInOrder;
    for (DeviceGroup *group : std::as_const(m_deviceGroups)) {
        if (m_pinnedGroups.contains(group))
            pinnedInOrder.append(group);
    }
    const bool pinnedReordered = pinnedInOrder != m_pinnedGroups;
    if (pinnedReordered)
        m_pinnedGroups = pinnedInOrder;

    saveDeviceGroups();
    Q_EMIT deviceGroupsChanged();
    if (pinnedReordered)
        Q_EMIT pinnedGroupsChanged();
    return true;
}

int DeviceGroupManager::totalDeviceCount() const
{
    int total = 0;
    for (const DeviceGroup *group : m_deviceGroups)
        total += group->rowCount();
    return total;
}

int DeviceGroupManager::totalCurrentDeviceCount() const
{
    int total = 0;
    for (const DeviceGroup *group : m_deviceGroups) {
        if (group)
            total += group->deviceCount();
    }
    return total;
}

// ---- Pinned groups --------------------------------------------------------

int DeviceGroupManager::totalPinnedDeviceCount() const
{
    int total = 0;
    for (const QPointer<DeviceGroup> &group : m_pinnedGroups) {
        if (group)
            total += group->rowCount();
    }
    return total;
}

QList<DeviceGroup *> DeviceGroupManager::pinnedGroups() const
{
    QList<DeviceGroup *> groups;
    for (const QPointer<DeviceGroup> &group : m_pinnedGroups) {
        if (group)
            groups.append(group.data());
    }
    return groups;
}

bool DeviceGroupManager::hasPinnedGroups() const
{
    return std::any_of(m_pinnedGroups.cbegin(), m_pinnedGroups.cend(),
                       [](const QPointer<DeviceGroup> &group) { return !group.isNull(); });
}

bool DeviceGroupManager::isPinnedGroup(DeviceGroup *group) const
{
    return group && m_pinnedGroups.contains(group);
}

void DeviceGroupManager::pinGroup(DeviceGroup *group)
{
    if (!group || m_pinnedGroups.contains(group))
        return;
    m_pinnedGroups.append(group);
    Q_EMIT pinnedGroupsChanged();
}

void DeviceGroupManager::unpinGroup(DeviceGroup *group)
{
    if (group && m_pinnedGroups.removeOne(group))
        Q_EMIT pinnedGroupsChanged();
}

void DeviceGroupManager::togglePinnedGroup(DeviceGroup *group)
{
    if (!group)
        return;
    if (!m_pinnedGroups.removeOne(group))
        m_pinnedGroups.append(group);
    Q_EMIT pinnedGroupsChanged();
}

bool DeviceGroupManager::anyPinnedGroupScreenDimmed() const
{
    return std::any_of(m_pinnedGroups.cbegin(), m_pinnedGroups.cend(),
                       [](const QPointer<DeviceGroup> &group) { return group && group->isScreenDimmed(); });
}

// ---- Pinned-group actions -------------------------------------------------

void DeviceGroupManager::forEachPinnedGroup(const std::function<void(DeviceGroup *)> &action) const
{
    const QList<QPointer<DeviceGroup>> pinned = m_pinnedGroups;
    for (const QPointer<DeviceGroup> &group : pinned) {
        if (group)
            action(group.data());
    }
}

void DeviceGroupManager::uploadFileToPinnedGroups(const QString &filePath)
{
    if (!filePath.isEmpty())
        forEachPinnedGroup([&filePath](DeviceGroup *group) { group->uploadFile(filePath); });
}

void DeviceGroupManager::installApkToPinnedGroups(const QString &filePath)
{
    if (!filePath.isEmpty())
        forEachPinnedGroup([&filePath](DeviceGroup *group) { group->installApk(filePath); });
}

void DeviceGroupManager::runAutojsForPinnedGroups(const QString &filePath)
{
    if (!filePath.isEmpty())
        forEachPinnedGroup([&filePath](DeviceGroup *group) { group->runAutojs(filePath); });
}

void DeviceGroupManager::stopAutojsForPinnedGroups()
{
    forEachPinnedGroup([](DeviceGroup *group) { group->stopAllAutojs(); });
}

void DeviceGroupManager::startAllPinnedGroupsDevices()
{
    forEachPinnedGroup([](DeviceGroup *group) { group->startAllDevices(); });
}

void DeviceGroupManager::stopAllPinnedGroupsDevices()
{
    forEachPinnedGroup([](DeviceGroup *group) { group->stopAllDevices(); });
}

void DeviceGroupManager::screenshotAllPinnedGroupsDevices()
{
    forEachPinnedGroup([](DeviceGroup *group) { group->screenshotAllDevices(); });
}

void DeviceGroupManager::setCurrentKeyMappingProfileForPinnedGroups(KeyMappingProfile *profile)
{
    // Held weakly like the groups: a profile deleted before a group's turn
    // is not handed on (a null profile, mapping off, is).
    const QPointer<KeyMappingProfile> held(profile);
    const bool off = profile == nullptr;
    int slot = 0;
    forEachPinnedGroup([this, held, off, &slot](DeviceGroup *group) {
        const QPointer<DeviceGroup> target(group);
        QTimer::singleShot(slot++ * kPinnedKeyMappingSpacingMs, Qt::PreciseTimer, this, [target, held, off] {
            if (target && (off || held))
                target->setCurrentKeyMappingProfileForAll(held.data());
        });
    });
}

void DeviceGroupManager::setCurrentMacroProfileForPinnedGroups(MacroProfile *profile)
{
    forEachPinnedGroup([profile](DeviceGroup *group) { group->setCurrentMacroProfileForAll(profile); });
}

void DeviceGroupManager::setCurrentAutomationProfileForPinnedGroups(const QString &profilePath,
                                                                    const QString &profileName)
{
    forEachPinnedGroup([&](DeviceGroup *group) { group->setCurrentAutomationProfileForAll(profilePath, profileName); });
}

void DeviceGroupManager::runMacrosForPinnedGroups()
{
    forEachPinnedGroup([](DeviceGroup *group) { group->runAllMacros(); });
}

void DeviceGroupManager::stopMacrosForPinnedGroups()
{
    forEachPinnedGroup([](DeviceGroup *group) { group->stopAllMacros(); });
}

void DeviceGroupManager::runAutomationsForPinnedGroups()
{
    forEachPinnedGroup([](DeviceGroup *group) { group->runAllAutomations(); });
}

void DeviceGroupManager::stopAutomationsForPinnedGroups(const QString &source)
{
    forEachPinnedGroup([&source](DeviceGroup *group) { group->stopAllAutomations(source); });
}

void DeviceGroupManager::setPinnedGroupsScreenDimmed(bool dimmed)
{
    forEachPinnedGroup([dimmed](DeviceGroup *group) {
        if (dimmed)
            group->dimAllScreens();
        else
            group->restoreAllScreenBrightness();
    });
}

void DeviceGroupManager::applyScrcpySettingsToPinnedGroups(int smallMaxSize, int smallMaxFps, int smallBitRate,
                                                           int bigMaxSize, int bigMaxFps, int bigBitRate)
{
    // Six settings of every pinned group: one write of the groups file, not
    // one per setting and group.
    ++m_saveHold;
    forEachPinnedGroup([=](DeviceGroup *group) {
        group->setMaxSize(smallMaxSize);
        group->setMaxFPS(smallMaxFps);
        group->setBitRate(smallBitRate);
        group->setMaxSizeBigView(bigMaxSize);
        group->setMaxFPSBigView(bigMaxFps);
        group->setBitRateBigView(bigBitRate);
    });
    --m_saveHold;
    if (m_saveHold == 0 && m_savePending) {
        m_savePending = false;
        saveDeviceGroups();
    }
}

void DeviceGroupManager::restartRunningDevicesForPinnedGroups()
{
    forEachPinnedGroup([](DeviceGroup *group) { group->restartRunningDevicesScrcpySessions(); });
}

// ---- Scanning -------------------------------------------------------------

bool DeviceGroupManager::isGrouped(const QString &serial) const
{
    for (const DeviceGroup *group : m_deviceGroups) {
        if (group->holdsSerial(serial))
            return true;
    }
    return false;
}

QList<ADBDeviceInfo> DeviceGroupManager::ungroupedDeviceInfos(const QList<ADBDeviceInfo> &infos) const
{
    QList<ADBDeviceInfo> ungrouped;
    for (const ADBDeviceInfo &info : infos) {
        if (isGrouped(info.adb_serial))
            continue;
        ADBDeviceInfo copy = info;
        copy.nickname = DeviceSettings::instance()->getDeviceNickname(info.adb_serial);
        ungrouped.append(copy);
    }
    return ungrouped;
}

void DeviceGroupManager::refreshAvailableDevices(const QList<ADBDeviceInfo> &ready)
{
    const QList<ADBDeviceInfo> ungrouped = ungroupedDeviceInfos(ready);
    if (ungrouped == m_availableDeviceInfos)
        return;
    m_availableDeviceInfos = ungrouped;
    Q_EMIT availableDeviceInfosChanged();
}

void DeviceGroupManager::updateConnectionIssues(const QList<ADBDeviceInfo> &unauthorized,
                                                const QList<ADBDeviceInfo> &offline)
{
    if (unauthorized == m_unauthorizedDeviceInfos && offline == m_offlineDeviceInfos)
        return;
    m_unauthorizedDeviceInfos = unauthorized;
    m_offlineDeviceInfos = offline;
    KV_DEBUG(logDevice) << "Device connection issues changed: unauthorized=" << unauthorized.size()
                        << "offline=" << offline.size();
    Q_EMIT deviceConnectionIssuesChanged();
}

void DeviceGroupManager::applyScanOutcome(const DeviceScanOutcome &outcome)
{
    refreshAvailableDevices(outcome.lists.available);
    updateConnectionIssues(ungroupedDeviceInfos(outcome.lists.unauthorized),
                           ungroupedDeviceInfos(outcome.lists.offline));
}

void DeviceGroupManager::scanDevices()
{
    if (m_isScanning) {
        KV_DEBUG(logUi) << "device scan ignored because previous scan is still running";
        return;
    }
    KV_DEBUG(logUi) << "start scanning devices...";
    m_isScanning = true;
    Q_EMIT isScanningChanged();
    m_scanWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), runUserDeviceScan));
}

void DeviceGroupManager::handleScanFinished()
{
    try {
        const DeviceScanOutcome outcome = m_scanWatcher->result();
        if (!outcome.errorMessage.isEmpty()) {
            qCWarning(logDevice) << "Device scan failed:" << outcome.errorMessage;
            Q_EMIT scanError(outcome.errorMessage);
        } else {
            if (outcome.adbServerRecovered) {
                KV_DEBUG(logDevice) << "Device scan succeeded after recovering the ADB server";
            }
            applyScanOutcome(outcome);
        }
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        qCWarning(logDevice) << "Device scan error:" << text;
        Q_EMIT scanError(text);
    } catch (...) {
        qCWarning(logDevice) << "Device scan error: unknown background failure";
        Q_EMIT scanError(tr("Device scan failed because of an unknown background error."));
    }
    if (m_isScanning) {
        m_isScanning = false;
        Q_EMIT isScanningChanged();
    }
}

void DeviceGroupManager::setBackgroundDetectionActive(bool active)
{
    if (active == m_backgroundDetectionActive)
        return;
    m_backgroundDetectionActive = active;
    KV_DEBUG(logDevice) << "Background device detection" << (active ? "started" : "stopped");
    if (active) {
        runBackgroundDetection();
        m_detectionTimer->start();
    } else {
        m_detectionTimer->stop();
    }
    Q_EMIT backgroundDetectionActiveChanged();
}

void DeviceGroupManager::runBackgroundDetection()
{
    if (!m_backgroundDetectionActive || m_isScanning || m_backgroundWatcher->isRunning())
        return;
    m_backgroundWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), runBackgroundDeviceDetection));
}

void DeviceGroupManager::handleBackgroundDetectionFinished()
{
    const DeviceScanOutcome outcome = m_backgroundWatcher->result();
    if (!m_backgroundDetectionActive || m_isScanning)
        return;
    if (outcome.errorMessage.isEmpty()) {
        applyScanOutcome(outcome);
    } else {
        KV_DEBUG(logDevice) << "Background device detection failed:" << outcome.errorMessage;
    }
}

void DeviceGroupManager::refreshFromOnlineDevices()
{
    try {
        refreshAvailableDevices(adbOnlineDevices());
    } catch (const std::exception &error) {
        KV_DEBUG(logDevice) << "Device list refresh failed:" << error.what();
    } catch (...) {
        KV_DEBUG(logDevice) << "Device list refresh failed";
    }
}

void DeviceGroupManager::handleDeviceAdded(Device *device)
{
    Q_UNUSED(device);
    refreshFromOnlineDevices();
}

void DeviceGroupManager::handleDeviceRemoved(Device *device)
{
    Q_UNUSED(device);
    refreshFromOnlineDevices();
}

void DeviceGroupManager::clearAvailableDevices()
{
    KV_DEBUG(logUi) << "Clearing available devices list";
    if (!m_availableDeviceInfos.isEmpty()) {
        m_availableDeviceInfos.clear();
        Q_EMIT availableDeviceInfosChanged();
    }
    updateConnectionIssues({}, {});
}

bool DeviceGroupManager::restartADBServer()
{
    return runADBServerRestart();
}

bool DeviceGroupManager::runADBServerRestart()
{
    KV_DEBUG(logUi) << "Restarting ADB server...";
    const bool restarted = adbRestartServer();
    KV_DEBUG(logUi) << (restarted ? "ADB server restarted successfully" : "Failed to restart ADB server");
    return restarted;
}

QList<Device *> DeviceGroupManager::allGroupDevices() const
{
    QList<Device *> devices;
    QSet<const Device *> seen;
    for (const DeviceGroup *group : m_deviceGroups) {
        if (!group)
            continue;
        for (Device *device : group->devices()) {
            if (device && !seen.contains(device)) {
                seen.insert(device);
                devices.append(device);
            }
        }
    }
    return devices;
}
