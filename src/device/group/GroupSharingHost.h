#pragma once

#include <QtCore/QObject>

#include <functional>

class DeviceGroup;

// What a device group uses of its sharing host. The host belongs to the
// sharing layer above the groups: that layer installs the factory, and a
// group made while none is installed has no host and is never shared.
class GroupSharingHost : public QObject
{
    Q_OBJECT

public:
    // Makes the host of `group`, with the group as its parent.
    using Factory = std::function<GroupSharingHost *(DeviceGroup *group)>;

    ~GroupSharingHost() override = default;

    // Installed once on the main thread before groups are made; an empty
    // factory removes it.
    static void setFactory(Factory factory);
    // Null when no factory is installed.
    static GroupSharingHost *create(DeviceGroup *group);

    virtual bool isSharing() const = 0;
    virtual void startSharing(const QString &token) = 0;
    virtual void stopSharing() = 0;

Q_SIGNALS:
    void isSharingChanged();

protected:
    explicit GroupSharingHost(QObject *parent) : QObject(parent) {}
};
