#pragma once

// What the source files of the action executor share: the common failure
// texts and the facts an action reads of the phone.

#include "automation/runner/KorvanZizoActionExecutor.h"

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QString>

class Controller;

namespace KorvanZizo {

inline const QString kDeviceNull = QStringLiteral("Device is null");
inline const QString kControllerNull = QStringLiteral("Device controller is null");
inline const QString kSerialEmpty = QStringLiteral("Device adb serial is empty");
inline const QString kControlChannelDisconnected = QStringLiteral("device.control_channel_disconnected");

// The prefix with which the adb layer marks a failed command.
inline bool isAdbError(const QString &text)
{
    return text.startsWith(QLatin1String("[error]"));
}

struct KorvanZizoActionExecutor::DeviceFacts
{
    bool present = false;
    bool hasController = false;
    // Dereferenced only on the device's thread, which owns the controller.
    QPointer<Controller> controller;
    QString serial;
    QSize frameSize{-1, -1};
};

// The first checks of every action on the phone's control channel; empty
// when they pass.
inline QString controllerCheck(const KorvanZizoActionExecutor::DeviceFacts &facts)
{
    if (!facts.present)
        return kDeviceNull;
    if (!facts.hasController)
        return kControllerNull;
    return {};
}

} // namespace KorvanZizo
