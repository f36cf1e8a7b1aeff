#pragma once

#include "device/input/IGamepadInputAdapter.h"

#include <QtCore/QList>

// A desktop gamepad adapter with no controllers that keeps every rumble it is
// asked for; constructing it makes it the process-wide instance.
class RecordingGamepadAdapter : public IGamepadInputAdapter
{
public:
    struct Rumble
    {
        qint64 id = -1;
        quint16 strong = 0;
        quint16 weak = 0;
        bool operator==(const Rumble &) const = default;
    };

    using IGamepadInputAdapter::IGamepadInputAdapter;

    QList<Rumble> rumbles;

    void selectGamepad(qint64, const QString &) override {}
    void clearSelection() override {}
    QVariantList eventLog() const override { return {}; }
    qint64 selectedGamepadId() const override { return -1; }
    QString selectedGamepadName() const override { return {}; }
    bool inspectorVisible() const override { return false; }
    void setInspectorVisible(bool) override {}
    void rumble(qint64 gamepadId, quint16 strongMagnitude, quint16 weakMagnitude) override
    {
        rumbles << Rumble{gamepadId, strongMagnitude, weakMagnitude};
    }
};
