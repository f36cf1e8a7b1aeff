#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtTypes>

class QObject;
struct AVPacket;

// What a phone's mirroring session offers its stream readers and video
// decoder. The session object implements it; streamOwnerObject() is that same
// object, so that work finishing on other threads can guard it and post calls
// to its thread.
class StreamOwner
{
public:
    virtual ~StreamOwner() = default;

    virtual QObject *streamOwnerObject() = 0;
    // The serial under which adb addresses the phone (logs, file and thread names).
    virtual QString adbConnectionSerial() const = 0;
    // One video packet for the phone's sharing peers; main thread, never fails
    // towards the caller. pts is AV_NOPTS_VALUE on configuration packets.
    virtual void pushEncodedVideoToProviders(const QByteArray &payload, bool isConfig, bool isKeyFrame,
                                             qint64 pts) = 0;
    virtual void emitDeviceActionMessage(const QString &message, const QString &type, int timeoutMs,
                                         const QString &actionText, const QString &folderPath) = 0;
    virtual void notifyError(const QString &message) = 0;
    virtual void setIsScreenShotting(bool screenShotting) = 0;
};

// The screen recorder as the stream readers see it: each call lends a packet;
// a recorder that keeps it takes its own reference.
class StreamRecorder
{
public:
    virtual ~StreamRecorder() = default;

    virtual void pushVideoPacket(const AVPacket *packet) = 0;
    virtual void pushAudioPacket(const AVPacket *packet) = 0;
};
