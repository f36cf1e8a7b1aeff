#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>

class AudioDemuxer;
class ServerParams;
class VideoDemuxer;

// What the screen recorder needs of the phone it records. The phone's session
// object implements it; every call is made on the main thread, where that
// object and its stream readers live.
class RecordingSource
{
public:
    virtual ~RecordingSource() = default;

    // Empty when the phone has no nickname.
    virtual QString nickname() const = 0;
    virtual QString adbConnectionSerial() const = 0;
    // Size of the decoded frames; 0 x 0 before the first frame.
    virtual QSize frameSize() const = 0;
    // The launch options of the view shown (video and audio on or off).
    virtual ServerParams *currentServerParams() const = 0;
    // The readers of the running stream; null while none runs.
    virtual VideoDemuxer *videoDemuxer() const = 0;
    virtual AudioDemuxer *audioDemuxer() const = 0;
    // Asks the phone to restart its video encoder (a configuration packet and
    // a key frame follow); does nothing without a control connection.
    virtual void requestKeyFrame() = 0;
    virtual void emitDeviceMessage(const QString &message, const QString &type, int timeoutMs) = 0;
    virtual void emitDeviceActionMessage(const QString &message, const QString &type, int timeoutMs,
                                         const QString &actionText, const QString &folderPath) = 0;
};
