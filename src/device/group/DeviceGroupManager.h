#pragma once

#include "device/adb/ADBDeviceInfo.h"

#include <QtCore/QFutureWatcher>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

#include "device/group/DeviceScan.h"

class Device;
class DeviceGroup;
class KeyMappingProfile;
class MacroProfile;
class QTimer;

Q_MOC_INCLUDE("device/group/DeviceGroup.h")
Q_MOC_INCLUDE("device/session/Device.h")
Q_MOC_INCLUDE("keymapping/KeyMappingProfile.h")
Q_MOC_INCLUDE("macro/MacroProfile.h")

// Every device group of this computer: the ordered group list, which the
// manager owns and keeps in "device_groups.json", the group selected in the
// interface, the pinned groups, and the phones adb reports that belong to
// no group yet. One per main window, on the main thread.
class DeviceGroupManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QList<ADBDeviceInfo> availableDeviceInfos READ availableDeviceInfos NOTIFY availableDeviceInfosChanged)
    Q_PROPERTY(QList<ADBDeviceInfo> unauthorizedDeviceInfos READ unauthorizedDeviceInfos
                   NOTIFY deviceConnectionIssuesChanged)
    Q_PROPERTY(QList<ADBDeviceInfo> offlineDeviceInfos READ offlineDeviceInfos NOTIFY deviceConnectionIssuesChanged)
    Q_PROPERTY(bool backgroundDetectionActive READ backgroundDetectionActive WRITE setBackgroundDetectionActive
                   NOTIFY backgroundDetectionActiveChanged)
    Q_PROPERTY(QList<DeviceGroup *> deviceGroups READ deviceGroups NOTIFY deviceGroupsChanged)
    Q_PROPERTY(QList<DeviceGroup *> pinnedGroups READ pinnedGroups NOTIFY pinnedGroupsChanged)
    Q_PROPERTY(DeviceGroup *currentSelectedGroup READ currentSelectedGroup NOTIFY currentSelectedGroupChanged)
    Q_PROPERTY(int totalDeviceCount READ totalDeviceCount)
    Q_PROPERTY(int totalCurrentDeviceCount READ totalCurrentDeviceCount NOTIFY deviceGroupsChanged)
    Q_PROPERTY(bool hasPinnedGroups READ hasPinnedGroups NOTIFY pinnedGroupsChanged)
    Q_PROPERTY(int totalPinnedDeviceCount READ totalPinnedDeviceCount NOTIFY pinnedGroupsChanged)
    Q_PROPERTY(bool anyPinnedGroupScreenDimmed READ anyPinnedGroupScreenDimmed NOTIFY pinnedGroupsChanged)

public:
    static constexpr char kFileName[] = "device_groups.json";
    static constexpr int kDetectionIntervalMs = 3000;
    // Spacing of the pinned groups' key-mapping profile changes.
    static constexpr int kPinnedKeyMappingSpacingMs = 48;

    explicit DeviceGroupManager(QObject *parent = nullptr);
    ~DeviceGroupManager() override;

    // Groups.
    QList<DeviceGroup *> deviceGroups() const { return m_deviceGroups; }
    // Every phone of every group in group and row order, each once.
    QList<Device *> allGroupDevices() const;
    DeviceGroup *currentSelectedGroup() const { return m_currentSelectedGroup; }
    Q_INVOKABLE void createDeviceGroup(const QString &name);
    Q_INVOKABLE void removeDeviceGroup(DeviceGroup *deviceGroup);
    Q_INVOKABLE void setCurrentSelectedGroup(DeviceGroup *group);
    Q_INVOKABLE bool moveGroup(int fromIndex, int toIndex);
    int totalDeviceCount() const;
    int totalCurrentDeviceCount() const;

    // Pinned groups; none of these saves the file.
    // The pinned groups that still exist, in pinned order.
    QList<DeviceGroup *> pinnedGroups() const;
    bool hasPinnedGroups() const;
    int totalPinnedDeviceCount() const;
    Q_INVOKABLE bool isPinnedGroup(DeviceGroup *group) const;
    Q_INVOKABLE void pinGroup(DeviceGroup *group);
    Q_INVOKABLE void unpinGroup(DeviceGroup *group);
    Q_INVOKABLE void togglePinnedGroup(DeviceGroup *group);
    bool anyPinnedGroupScreenDimmed() const;

    // The same action on every pinned group, in pinned order.
    Q_INVOKABLE void startAllPinnedGroupsDevices();
    Q_INVOKABLE void stopAllPinnedGroupsDevices();
    Q_INVOKABLE void screenshotAllPinnedGroupsDevices();
    // An empty path does nothing.
    Q_INVOKABLE void uploadFileToPinnedGroups(const QString &filePath);
    Q_INVOKABLE void installApkToPinnedGroups(const QString &filePath);
    Q_INVOKABLE void runAutojsForPinnedGroups(const QString &filePath);
    Q_INVOKABLE void stopAutojsForPinnedGroups();
    Q_INVOKABLE void setCurrentKeyMappingProfileForPinnedGroups(KeyMappingProfile *profile);
    Q_INVOKABLE void setCurrentMacroProfileForPinnedGroups(MacroProfile *profile);
    Q_INVOKABLE void setCurrentAutomationProfileForPinnedGroups(const QString &profilePath,
                                                                const QString &profileName);
    Q_INVOKABLE void runMacrosForPinnedGroups();
    Q_INVOKABLE void stopMacrosForPinnedGroups();
    Q_INVOKABLE void runAutomationsForPinnedGroups();
    Q_INVOKABLE void stopAutomationsForPinnedGroups(const QString &source = QString());
    Q_INVOKABLE void setPinnedGroupsScreenDimmed(bool dimmed);
    Q_INVOKABLE void applyScrcpySettingsToPinnedGroups(int smallMaxSize, int smallMaxFps, int smallBitRate,
                                                       int bigMaxSize, int bigMaxFps, int bigBitRate);
    Q_INVOKABLE void restartRunningDevicesForPinnedGroups();

    // Scanning.
    bool isScanning() const { return m_isScanning; }
    QList<ADBDeviceInfo> availableDeviceInfos() const { return m_availableDeviceInfos; }
    QList<ADBDeviceInfo> unauthorizedDeviceInfos() const { return m_unauthorizedDeviceInfos; }
    QList<ADBDeviceInfo> offlineDeviceInfos() const { return m_offlineDeviceInfos; }
    bool backgroundDetectionActive() const { return m_backgroundDetectionActive; }
    Q_INVOKABLE void scanDevices();
    Q_INVOKABLE void clearAvailableDevices();
    Q_INVOKABLE bool restartADBServer();
    // The steps of restartADBServer(): blocking, no state; callable from any thread.
    static bool runADBServerRestart();

public Q_SLOTS:
    void handleDeviceAdded(Device *device);
    void handleDeviceRemoved(Device *device);
    void setBackgroundDetectionActive(bool active);

Q_SIGNALS:
    void currentSelectedGroupChanged();
    void pinnedGroupsChanged();
    void isScanningChanged();
    void availableDeviceInfosChanged();
    void deviceConnectionIssuesChanged();
    void backgroundDetectionActiveChanged();
    void deviceGroupsChanged();
    // A user scan failed; the text is for the user.
    void scanError(const QString &message);
    void deviceAboutToBeDeleted(Device *device);

private:
    QString deviceGroupsFilePath() const;
    void loadDeviceGroups();
    void saveDeviceGroups();
    void connectGroupSignals(DeviceGroup *group);
    DeviceGroup *newGroup(const QString &name);
    void forEachPinnedGroup(const std::function<void(DeviceGroup *)> &action) const;

    void runBackgroundDetection();
    void handleScanFinished();
    void handleBackgroundDetectionFinished();
    void applyScanOutcome(const DeviceScanOutcome &outcome);
    void refreshAvailableDevices(const QList<ADBDeviceInfo> &ready);
    void refreshFromOnlineDevices();
    QList<ADBDeviceInfo> ungroupedDeviceInfos(const QList<ADBDeviceInfo> &infos) const;
    bool isGrouped(const QString &serial) const;
    void updateConnectionIssues(const QList<ADBDeviceInfo> &unauthorized, const QList<ADBDeviceInfo> &offline);

    QList<DeviceGroup *> m_deviceGroups;
    // Weak: a group deleted while pinned leaves a null entry, skipped by
    // every reader and action.
    QList<QPointer<DeviceGroup>> m_pinnedGroups;
    // While above zero, saves are collected into one at the end of a bulk change.
    int m_saveHold = 0;
    bool m_savePending = false;
    DeviceGroup *m_currentSelectedGroup = nullptr;
    bool m_isScanning = false;
    QList<ADBDeviceInfo> m_availableDeviceInfos;
    QList<ADBDeviceInfo> m_unauthorizedDeviceInfos;
    QList<ADBDeviceInfo> m_offlineDeviceInfos;
    QFutureWatcher<DeviceScanOutcome> *m_scanWatcher = nullptr;
    bool m_backgroundDetectionActive = false;
    QTimer *m_detectionTimer = nullptr;
    QFutureWatcher<DeviceScanOutcome> *m_backgroundWatcher = nullptr;
};
