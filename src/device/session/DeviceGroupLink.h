#pragma once

#include <QtCore/QList>

class ControlMsg;
class Device;
class DeviceGroup;
class QObject;

// What a phone asks of the group that owns it. The groups live in a layer
// above the phones, so a phone reaches its group through this interface; the
// group layer installs the one resolver that turns a group pointer into it.
class DeviceGroupLink
{
public:
    using Resolver = DeviceGroupLink *(*)(DeviceGroup *group);

    virtual ~DeviceGroupLink() = default;

    // The group's phones in row order.
    virtual QList<Device *> devices() const = 0;
    virtual bool groupControlMode() const = 0;
    // Replays a message of the group-control host on every other phone.
    virtual void broadcastControlMessage(const ControlMsg &message) = 0;
    virtual bool isSharing() const = 0;
    virtual void removeDevice(Device *device) = 0;
    // The group as an object, so a phone notices when it is gone.
    virtual QObject *groupObject() = 0;

    // What a viewer's remote commands change on the group; a group that
    // offers none of it ignores them.
    enum StreamSetting { MaxSize, MaxFps, BitRate, KeyframeInterval, MaxSizeBigView, MaxFpsBigView, BitRateBigView };
    virtual Device *groupHostDevice() const { return nullptr; }
    virtual void setGroupHostDevice(Device *device) { (void)device; }
    // 0 portrait, 1 landscape.
    virtual void setGroupOrientation(int orientation) { (void)orientation; }
    // Through the group's own setter, with its rules, and saved.
    virtual void setGroupStreamSetting(StreamSetting setting, int value)
    {
        (void)setting;
        (void)value;
    }

    static void setResolver(Resolver resolver);
    // Null for a null group or before a resolver is installed.
    static DeviceGroupLink *of(DeviceGroup *group);
};
