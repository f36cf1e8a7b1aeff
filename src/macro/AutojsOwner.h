#pragma once

#include <QtCore/QString>

// What a phone offers its AutoJS link: the serial adb knows it by and its
// notices to the user. The phone's session implements it.
class AutojsOwner
{
public:
    virtual ~AutojsOwner() = default;

    virtual QString adbConnectionSerial() const = 0;
    // A notice of kind "error", shown 5000 ms.
    virtual void notifyError(const QString &message) = 0;
    // A notice of kind "success", shown 8000 ms.
    virtual void notifySuccess(const QString &message) = 0;
};
