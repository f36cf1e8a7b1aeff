#pragma once

#include "device/adb/ADBDeviceInfo.h"
#include "device/control/Controller.h"
#include "device/group/DeviceGroup.h"
#include "device/group/GroupSharingHost.h"
#include "device/session/Device.h"
#include "platform/CredentialStore.h"
#include "support/ControlLink.h"
#include "support/SlowMachine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

#include <memory>

namespace GroupTest {

// Sign-in tokens kept in memory: the tests sign users in and out freely.
class MemoryCredentialStore : public CredentialStore
{
public:
    ReadResult read(const QString &name) override
    {
        ReadResult result;
        result.ok = true;
        result.found = m_entries.contains(name);
        result.secret = m_entries.value(name);
        return result;
    }
    WriteResult write(const QString &name, const QString &secret) override
    {
        m_entries.insert(name, secret);
        return {true, {}};
    }
    WriteResult remove(const QString &name) override
    {
        m_entries.remove(name);
        return {true, {}};
    }

private:
    QHash<QString, QString> m_entries;
};

inline const int kWaitMs = KorvanTest::scaledMs(10000);

// Ends the pool jobs of the phones and runs the deletions they held back.
inline void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline ADBDeviceInfo adbLine(const QString &serial, bool usb = true)
{
    ADBDeviceInfo info;
    info.adb_serial = serial;
    info.is_usb_connection = usb;
    return info;
}

// A phone of the group, added at once; the group owns it.
inline Device *addPhone(DeviceGroup &group, const QString &serial)
{
    auto *device = new Device(nullptr, &group, serial);
    group.addDevice(device);
    return device;
}

inline QStringList rowSerials(const DeviceGroup &group)
{
    QStringList serials;
    for (const Device *device : group.devices())
        serials << device->adbConnectionSerial();
    return serials;
}

// A group whose deviceOrder holds `remembered` (those phones came and left).
inline void rememberOrder(DeviceGroup &group, const QStringList &remembered)
{
    QList<Device *> phones;
    for (const QString &serial : remembered)
        phones << addPhone(group, serial);
    for (Device *device : phones)
        group.removeDevice(device);
}

// Every count a no-op must leave at zero.
struct ChangeSpies
{
    explicit ChangeSpies(DeviceGroup &group)
        : count(&group, &DeviceGroup::deviceCountChanged)
        , settings(&group, &DeviceGroup::settingsChanged)
        , moved(&group, &QAbstractItemModel::rowsMoved)
        , data(&group, &QAbstractItemModel::dataChanged)
        , host(&group, &DeviceGroup::hostDeviceChanged)
        , mode(&group, &DeviceGroup::groupControlModeChanged)
    {
        for (Device *device : group.devices())
            index << std::make_shared<QSignalSpy>(device, &Device::indexInGroupChanged);
    }
    int total() const
    {
        qsizetype sum = count.size() + settings.size() + moved.size() + data.size() + host.size() + mode.size();
        for (const auto &spy : index)
            sum += spy->size();
        return int(sum);
    }

    QSignalSpy count, settings, moved, data, host, mode;
    QList<std::shared_ptr<QSignalSpy>> index;
};

// The group's sharing host as the group sees it: sharing is switched by the
// test; stopSharing records how many phones the group still had.
class SharingDouble : public GroupSharingHost
{
public:
    explicit SharingDouble(DeviceGroup *group)
        : GroupSharingHost(group), m_group(group)
    {
    }

    bool isSharing() const override { return m_sharing; }
    void startSharing(const QString &token) override
    {
        tokens << token;
        setSharing(true);
    }
    void stopSharing() override
    {
        ++stopCalls;
        phonesAtStop = m_group->deviceCount();
        setSharing(false);
    }
    void setSharing(bool sharing)
    {
        if (sharing == m_sharing)
            return;
        m_sharing = sharing;
        Q_EMIT isSharingChanged();
    }

    QStringList tokens;
    int stopCalls = 0;
    int phonesAtStop = -1;

private:
    DeviceGroup *m_group;
    bool m_sharing = false;
};

// Every group made while this lives gets a SharingDouble.
struct SharingDoubles
{
    SharingDoubles()
    {
        GroupSharingHost::setFactory([this](DeviceGroup *group) {
            auto *host = new SharingDouble(group);
            made << host;
            return host;
        });
    }
    ~SharingDoubles() { GroupSharingHost::setFactory({}); }
    SharingDoubles(const SharingDoubles &) = delete;
    SharingDoubles &operator=(const SharingDoubles &) = delete;

    // Stop counts survive the group: the double records into itself only
    // while it lives, so tests read it before the group goes.
    QList<QPointer<SharingDouble>> made;
};

// A phone of a group without a mirroring session whose Controller writes to
// the phone's end of a control socket on 127.0.0.1.
struct PeerPhone
{
    ControlSocketPeer peer;
    QPointer<Device> device;

    bool join(DeviceGroup &group, const QString &serial, QSize frame)
    {
        if (!peer.listenLocal())
            return false;
        device = addPhone(group, serial);
        // The socket goes with the phone, after the phone's Controller.
        auto *socket = new QTcpSocket(device);
        socket->connectToHost(QHostAddress::LocalHost, peer.serverPort());
        if (!socket->waitForConnected(kWaitMs) || !peer.waitForAccepted(kWaitMs))
            return false;
        device->setFrameSize(frame);
        device->setController(new Controller(device, socket));
        return true;
    }

    QList<WireTouch> touches() const
    {
        QList<WireTouch> result;
        for (const ControlSocketPeer::Message &m : peer.messages()) {
            if (m.bytes.size() == 32 && m.bytes.at(0) == 2)
                result << decodeTouch(m.bytes);
        }
        return result;
    }
    QList<QByteArray> bytes() const
    {
        QList<QByteArray> result;
        for (const ControlSocketPeer::Message &m : peer.messages())
            result << m.bytes;
        return result;
    }
};

inline ControlMsg touchAt(qint32 action, QPoint at, QSize screen, quint64 pointer = 7)
{
    ControlMsg m(ControlMsgType::InjectTouchEvent);
    m.setTouchEvent(pointer, action, 1, action == AndroidMotionAction::Up ? 0 : 1, QRect(at, screen),
                    action == AndroidMotionAction::Up ? 0.0f : 1.0f);
    return m;
}

} // namespace GroupTest
