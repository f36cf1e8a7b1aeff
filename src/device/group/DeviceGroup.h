#pragma once

#include "device/adb/ADBDeviceInfo.h"
#include "device/session/DeviceGroupLink.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <functional>

class ControlMsg;
class Device;
class GroupSharingHost;
class KeyMappingProfile;
class MacroProfile;

Q_MOC_INCLUDE("device/session/Device.h")
Q_MOC_INCLUDE("device/group/GroupSharingHost.h")
Q_MOC_INCLUDE("keymapping/KeyMappingProfile.h")
Q_MOC_INCLUDE("macro/MacroProfile.h")

// One named group of phones and the list model through which the interface
// shows it as a grid. The group owns its phones (they have no parent
// object), keeps them in display order, remembers that order by serial,
// hands its stream settings to each phone, and in group-control mode replays
// the host phone's control messages on every other phone.
//
// Every operation runs on the main thread; the only work elsewhere is the
// refresh of a new phone's facts on the global thread pool.
class DeviceGroup : public QAbstractListModel, public DeviceGroupLink
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString groupId READ groupId NOTIFY groupIdChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    Q_PROPERTY(QVariantList devicesForRepeater READ getDevicesForRepeater NOTIFY deviceCountChanged)
    Q_PROPERTY(bool isScreenDimmed READ isScreenDimmed NOTIFY isScreenDimmedChanged)
    Q_PROPERTY(bool batchAddingDevices READ batchAddingDevices NOTIFY batchAddingDevicesChanged)
    Q_PROPERTY(bool groupControlMode READ groupControlMode NOTIFY groupControlModeChanged)
    Q_PROPERTY(Device *hostDevice READ hostDevice NOTIFY hostDeviceChanged)
    Q_PROPERTY(GroupSharingHost *remoteManager READ remoteManager CONSTANT)
    Q_PROPERTY(bool isSharing READ isSharing NOTIFY isSharingChanged)
    Q_PROPERTY(bool showControlButtons READ showControlButtons WRITE setShowControlButtons NOTIFY showControlButtonsChanged)
    Q_PROPERTY(int maxSize READ maxSize WRITE setMaxSize NOTIFY maxSizeChanged)
    Q_PROPERTY(int maxFPS READ maxFPS WRITE setMaxFPS NOTIFY maxFPSChanged)
    Q_PROPERTY(int bitRate READ bitRate WRITE setBitRate NOTIFY bitRateChanged)
    Q_PROPERTY(int keyframeInterval READ keyframeInterval WRITE setKeyframeInterval NOTIFY keyframeIntervalChanged)
    Q_PROPERTY(int maxSizeBigView READ maxSizeBigView WRITE setMaxSizeBigView NOTIFY maxSizeBigViewChanged)
    Q_PROPERTY(int maxFPSBigView READ maxFPSBigView WRITE setMaxFPSBigView NOTIFY maxFPSBigViewChanged)
    Q_PROPERTY(int bitRateBigView READ bitRateBigView WRITE setBitRateBigView NOTIFY bitRateBigViewChanged)
    Q_PROPERTY(int cellWidth READ cellWidth WRITE setCellWidth NOTIFY cellWidthChanged)
    Q_PROPERTY(LayoutMode layoutMode READ layoutMode WRITE setLayoutMode NOTIFY layoutModeChanged)
    Q_PROPERTY(int devicesPerRow READ devicesPerRow WRITE setDevicesPerRow NOTIFY devicesPerRowChanged)
    Q_PROPERTY(double aspectRatio READ aspectRatio WRITE setAspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(Orientation orientation READ orientation WRITE setOrientation NOTIFY orientationChanged)
    Q_PROPERTY(int bigViewWidth READ bigViewWidth WRITE setBigViewWidth NOTIFY bigViewWidthChanged)

public:
    // Stored values are kept as read; any value other than Landscape lays
    // out as Portrait.
    enum Orientation : int { Portrait = 0, Landscape = 1 };
    Q_ENUM(Orientation)
    enum LayoutMode : int { ManualWidth = 0, AutoColumns = 1 };
    Q_ENUM(LayoutMode)

    // The model's one role: the row's Device*.
    static constexpr int kDeviceRole = Qt::UserRole + 1;
    // Spacing of the timed steps of a batch add and of clearing.
    static constexpr int kBatchAddSpacingMs = 200;
    static constexpr int kClearSpacingMs = 500;
    // Spacing of the steps of the bulk operations.
    static constexpr int kStartSpacingMs = 200;
    static constexpr int kStopSpacingMs = 300;
    static constexpr int kRestartSpacingMs = 120;
    static constexpr int kKeyMappingSpacingMs = 16;

    explicit DeviceGroup(QObject *parent = nullptr);
    ~DeviceGroup() override;

    // Model.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reading the phones.
    int deviceCount() const;
    Q_INVOKABLE QVariantList getDevicesForRepeater() const;
    QList<Device *> devices() const override;
    Device *deviceAt(int index) const;
    // Serials in display order, also of phones that have left.
    QStringList deviceOrder() const { return m_deviceOrder; }

    // Identity.
    QString name() const { return m_name; }
    void setName(const QString &name);
    Q_INVOKABLE void renameTo(const QString &newName);
    QString groupId() const { return m_groupId; }
    void setGroupId(const QString &groupId);
    QString ownerUserId() const { return m_ownerUserId; }
    void setOwnerUserId(const QString &userId);
    // Makes the group belong to the account; a change of owner gives the
    // group a fresh id. False for an empty (or blank) id.
    bool ensureOwnedBy(const QString &userId);

    // Membership.
    Q_INVOKABLE bool addDevices(const QList<ADBDeviceInfo> &deviceInfos);
    void addDevice(Device *device);
    void removeDevice(Device *device) override;
    Q_INVOKABLE void clearDevices();
    Q_INVOKABLE bool moveDevice(int fromIndex, int toIndex);
    Q_INVOKABLE bool swapDevice(int firstIndex, int secondIndex);
    Q_INVOKABLE void moveDevicesToGroup(const QStringList &serials, DeviceGroup *targetGroup);
    void applySettingsToDevice(Device *device);
    bool isScreenDimmed() const { return m_isScreenDimmed; }
    bool batchAddingDevices() const { return m_batchAddingDevices; }

    // Group control.
    Q_INVOKABLE void startGroupControl();
    Q_INVOKABLE void stopGroupControl();
    bool groupControlMode() const override { return m_hostDevice != nullptr; }
    Device *hostDevice() const { return m_hostDevice; }
    // Only stores the pointer; the callers set the phones' host flags.
    void setHostDevice(Device *device);
    void broadcastControlMessage(const ControlMsg &message) override;

    // Bulk operations over the phones in row order. Starts and stops share
    // one generation counter: a later run cancels the steps of an earlier
    // one that have not fired yet.
    Q_INVOKABLE void startAllDevices();
    Q_INVOKABLE void stopAllDevices();
    Q_INVOKABLE void restartRunningDevicesScrcpySessions();
    Q_INVOKABLE void setCurrentKeyMappingProfileForAll(KeyMappingProfile *profile);
    Q_INVOKABLE void setCurrentMacroProfileForAll(MacroProfile *profile);
    Q_INVOKABLE void screenshotAllDevices();
    Q_INVOKABLE void setCurrentAutomationProfileForAll(const QString &profilePath, const QString &profileName);
    Q_INVOKABLE void installApk(const QString &apkPath);
    Q_INVOKABLE void uploadFile(const QString &filePath);
    Q_INVOKABLE void runAutojs(const QString &autojsPath);
    Q_INVOKABLE void stopAllAutojs();
    // Macros and Zizo profiles: run on the phones that have one selected, stop on every phone.
    Q_INVOKABLE void runAllMacros();
    Q_INVOKABLE void stopAllMacros();
    Q_INVOKABLE void runAllAutomations();
    Q_INVOKABLE void stopAllAutomations(const QString &source = QString());
    Q_INVOKABLE void dimAllScreens();
    Q_INVOKABLE void restoreAllScreenBrightness();
    // Runs the command lines on every phone in turn, blocking, and returns
    // their answers under one header per phone.
    Q_INVOKABLE QString executeADBCommand(const QString &input);
    // The adb serials of the phones in row order.
    QStringList adbSerials() const;

    // Sharing.
    GroupSharingHost *remoteManager() const { return m_shareController; }
    bool isSharing() const override;
    Q_INVOKABLE void startSharing(const QString &token);
    Q_INVOKABLE void stopSharing();

    // Stream and layout settings; the per-orientation values are those of
    // the current orientation.
    bool showControlButtons() const { return m_showControlButtons; }
    int maxSize() const { return m_maxSize; }
    int maxFPS() const { return m_maxFPS; }
    int bitRate() const { return m_bitRate; }
    int keyframeInterval() const { return m_keyframeInterval; }
    int maxSizeBigView() const { return m_maxSizeBigView; }
    int maxFPSBigView() const { return m_maxFPSBigView; }
    int bitRateBigView() const { return m_bitRateBigView; }
    int cellWidth() const;
    LayoutMode layoutMode() const { return m_layoutMode; }
    int devicesPerRow() const;
    double aspectRatio() const { return m_aspectRatio; }
    Orientation orientation() const { return m_orientation; }
    int bigViewWidth() const;

    Q_INVOKABLE void setShowControlButtons(bool show);
    Q_INVOKABLE void setMaxSize(int maxSize);
    Q_INVOKABLE void setMaxFPS(int maxFPS);
    Q_INVOKABLE void setBitRate(int bitRate);
    Q_INVOKABLE void setKeyframeInterval(int seconds);
    Q_INVOKABLE void setMaxSizeBigView(int maxSize);
    Q_INVOKABLE void setMaxFPSBigView(int maxFPS);
    Q_INVOKABLE void setBitRateBigView(int bitRate);
    Q_INVOKABLE void setCellWidth(int width);
    Q_INVOKABLE void setLayoutMode(LayoutMode mode);
    Q_INVOKABLE void setDevicesPerRow(int count);
    Q_INVOKABLE void setAspectRatio(double ratio);
    Q_INVOKABLE void setOrientation(Orientation orientation);
    Q_INVOKABLE void setBigViewWidth(int width);

    // Pushes the settings to every phone and announces the change, which the
    // group manager stores.
    void saveSettings();
    Q_INVOKABLE void applySettingsToAllDevices();
    // The group's entry of the groups file.
    QJsonObject toJson() const;
    // Takes the entry's "settings" object; pushes nothing and saves nothing.
    void loadSettings(const QJsonObject &settings);

    QObject *groupObject() override { return this; }
    Device *groupHostDevice() const override { return hostDevice(); }
    void setGroupHostDevice(Device *device) override { setHostDevice(device); }
    void setGroupOrientation(int orientation) override { setOrientation(Orientation(orientation)); }
    void setGroupStreamSetting(StreamSetting setting, int value) override;
    // Whether a phone with this serial is a row or waits in a timed batch.
    bool holdsSerial(const QString &serial) const;

Q_SIGNALS:
    void nameChanged();
    void groupIdChanged();
    void deviceCountChanged();
    void deviceAddedIntoGroup(Device *device);
    void deviceRemovedFromGroup(Device *device);
    void deviceAboutToBeDeleted(Device *device);
    void groupControlModeChanged();
    void hostDeviceChanged();
    void showControlButtonsChanged();
    void maxSizeChanged();
    void maxFPSChanged();
    void bitRateChanged();
    void keyframeIntervalChanged();
    void maxSizeBigViewChanged();
    void maxFPSBigViewChanged();
    void bitRateBigViewChanged();
    void cellWidthChanged();
    void layoutModeChanged();
    void devicesPerRowChanged();
    void aspectRatioChanged();
    void isScreenDimmedChanged();
    void orientationChanged();
    void bigViewWidthChanged();
    void batchAddingDevicesChanged();
    // The stored form of the group changed.
    void settingsChanged();
    void isSharingChanged();
    // A refusal for the interface to show.
    void showAlert(const QString &message);

private:
    bool refuseWhileSharing();
    void clearHost();
    void applyHostRule();
    void emitIndexInGroupChanged(int fromRow, int toRow);
    void applyDeviceOrder();
    void syncDeviceOrder();
    void rebuildDeviceOrderFromRows();
    void takeRow(int row);
    // A phone leaving for good: its row, the signals, its later deletion.
    void deleteRow(int row, const char *logText);
    void clearingStep(Device *device);
    void followDimmedState(Device *device);
    void appendMovedDevices(const QList<Device *> &moved);
    void updateScreenDimmed();
    void setScreenDimmed(bool dimmed);
    // One single-shot step per phone, `spacingMs` apart; a step whose phone
    // is gone, or (when `generation` is set) whose run was overtaken, does
    // nothing.
    void scheduleSteps(const QList<Device *> &phones, int spacingMs, bool generation,
                       const std::function<void(Device *)> &step);
    // A stream setter after its rule: store when different, log, save,
    // announce.
    void setStreamValue(int &stored, int value, const char *logText, void (DeviceGroup::*changed)());
    int &currentCellWidth();
    int &currentDevicesPerRow();
    int &currentBigViewWidth();

    Device *m_hostDevice = nullptr;
    QString m_name;
    QString m_groupId;
    QString m_ownerUserId;
    QList<Device *> m_devices;
    QStringList m_deviceOrder;
    // The order as JSON, rebuilt only when the list changed: a write to
    // m_deviceOrder detaches it from m_deviceOrderJsonSource.
    mutable QStringList m_deviceOrderJsonSource;
    mutable QJsonArray m_deviceOrderJson;
    bool m_showControlButtons = true;
    int m_maxSize = 1280;
    int m_maxFPS = 60;
    int m_bitRate = 8000000;
    int m_keyframeInterval = 30;
    int m_maxSizeBigView = 1280;
    int m_maxFPSBigView = 60;
    int m_bitRateBigView = 8000000;
    int m_portraitCellWidth = 220;
    int m_landscapeCellWidth = 220;
    LayoutMode m_layoutMode = ManualWidth;
    int m_portraitDevicesPerRow = 4;
    int m_landscapeDevicesPerRow = 4;
    double m_aspectRatio = 20.0 / 9.0;
    bool m_isScreenDimmed = false;
    Orientation m_orientation = Portrait;
    int m_portraitBigViewWidth = 300;
    int m_landscapeBigViewWidth = 300;
    GroupSharingHost *m_shareController = nullptr;
    bool m_batchAddingDevices = false;
    int m_pendingAddCount = 0;
    quint64 m_bulkOperationGeneration = 0;
    // Phones of a batch whose timed add has not run yet; owned by the group.
    QList<Device *> m_pendingBatchDevices;
};
