#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>

class KeyMappingProfile;

// What a phone's control channel asks of the phone that owns it. The phone's
// session object implements it and is the Controller's parent; a Controller
// without such a parent has no phone: nothing can be mapped or recorded.
class ControllerOwner
{
public:
    virtual ~ControllerOwner() = default;

    // The decoded frame size; 0 x 0 before the first frame.
    virtual QSize frameSize() const = 0;
    // The size the interface last gave for the on-screen view.
    virtual QSize showSize() const = 0;
    virtual QString adbConnectionSerial() const = 0;
    // The phone's physical screen in pixels as the phone reports it; empty
    // while unknown.
    virtual QSize physicalScreenSize() const { return {}; }
    // The profile that drives the phone's key mapping, or null when it is off.
    virtual KeyMappingProfile *currentKeyMappingProfile() const = 0;
    // True while a macro recording runs (for any phone).
    virtual bool macroRecording() const = 0;
    // Appends a mouse event to the running recording of this phone, positions
    // as ratios of the view; false when nothing records for it.
    virtual bool recordMacroMouseEvent(int trackId, int eventType, double xRatio, double yRatio,
                                       const QString &source) = 0;
    // True while a macro plays on the phone.
    virtual bool isMacroPlaying() const { return false; }
    // A macro key of the key mapping; a phone that plays no macros ignores it.
    virtual void requestMacroKey(const QString &profileId, const QString &profileName, bool keepPlaying,
                                 bool atCursor, double cursorXRatio, double cursorYRatio)
    {
        Q_UNUSED(profileId);
        Q_UNUSED(profileName);
        Q_UNUSED(keepPlaying);
        Q_UNUSED(atCursor);
        Q_UNUSED(cursorXRatio);
        Q_UNUSED(cursorYRatio);
    }
    // Notices for the user and the progress of an APK installation, raised
    // by the phone's actions; a phone without views ignores them.
    virtual void emitDeviceMessage(const QString &message, const QString &type, int timeoutMs)
    {
        Q_UNUSED(message);
        Q_UNUSED(type);
        Q_UNUSED(timeoutMs);
    }
    virtual void notifySuccess(const QString &message) { Q_UNUSED(message); }
    virtual void notifyError(const QString &message) { Q_UNUSED(message); }
    virtual void emitApkInstallStatus(const QString &apkPath, const QString &status)
    {
        Q_UNUSED(apkPath);
        Q_UNUSED(status);
    }
    virtual void emitApkInstallResult(const QString &apkPath, bool success)
    {
        Q_UNUSED(apkPath);
        Q_UNUSED(success);
    }
    // A Zizo key of the key mapping; a phone that runs no Zizo profiles ignores it.
    virtual void requestZizoKey(const QString &profileId, const QString &profileName, bool startOnly)
    {
        Q_UNUSED(profileId);
        Q_UNUSED(profileName);
        Q_UNUSED(startOnly);
    }
};
