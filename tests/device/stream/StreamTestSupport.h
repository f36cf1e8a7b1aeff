#pragma once

#include "device/stream/StreamOwner.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QSize>
#include <QtCore/QThread>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <memory>

class VideoDecoder;
class VideoDemuxer;
struct AVFrame;

namespace StreamTest {

// Wire bytes built by hand for byte-table tests.
QByteArray deviceHeader(const QByteArray &name, quint32 codecId, quint32 width, quint32 height);
QByteArray packet(quint64 flagsAndPts, const QByteArray &payload);
QByteArray packetWithLength(quint64 flagsAndPts, quint32 length, const QByteArray &payload);

// Two ends of a loopback TCP connection: the test writes to `phone`, the code
// under test reads `desktop`.
struct SocketPair
{
    QTcpServer server;
    std::unique_ptr<QTcpSocket> phone;
    QTcpSocket *desktop = nullptr; // child of server
    bool open();
    // Writes and waits until the desktop end has all of it buffered, without
    // anyone reading it.
    bool deliverAll(const QByteArray &bytes, int timeoutMs = 5000);
};

// One recorded packet as a reader handed it on.
struct SeenPacket
{
    QByteArray data;
    qint64 pts = 0;
    qint64 dts = 0;
    bool key = false;
};

class RecordingRecorder : public StreamRecorder
{
public:
    void pushVideoPacket(const AVPacket *packet) override;
    void pushAudioPacket(const AVPacket *packet) override;
    QList<SeenPacket> video;
    QList<SeenPacket> audio;
    std::function<void()> onPacket;
};

// A phone session as the readers and the decoder see it: records every call.
class RecordingOwner : public QObject, public StreamOwner
{
    Q_OBJECT

public:
    explicit RecordingOwner(const QString &serial = QStringLiteral("R58M123"))
        : m_serial(serial)
    {
    }

    struct Shared
    {
        QByteArray payload;
        bool isConfig = false;
        bool isKeyFrame = false;
        qint64 pts = 0;
    };
    struct ActionMessage
    {
        QString message, type, actionText, folderPath;
        int timeoutMs = 0;
    };

    QObject *streamOwnerObject() override { return this; }
    QString adbConnectionSerial() const override { return m_serial; }
    void pushEncodedVideoToProviders(const QByteArray &payload, bool isConfig, bool isKeyFrame, qint64 pts) override
    {
        shared.append({payload, isConfig, isKeyFrame, pts});
    }
    void emitDeviceActionMessage(const QString &message, const QString &type, int timeoutMs,
                                 const QString &actionText, const QString &folderPath) override
    {
        actionMessages.append({message, type, actionText, folderPath, timeoutMs});
    }
    void notifyError(const QString &message) override { errors.append(message); }
    void setIsScreenShotting(bool screenShotting) override
    {
        screenShottingCalls.append(screenShotting);
        Q_EMIT screenShottingChanged(screenShotting);
    }

    QList<Shared> shared;
    QList<ActionMessage> actionMessages;
    QStringList errors;
    QList<bool> screenShottingCalls;

Q_SIGNALS:
    void screenShottingChanged(bool screenShotting);

private:
    QString m_serial;
};

// The video decoder wired as a phone session wires it: its own thread named
// after the serial, the reader on this thread, each picture taken here when
// the decoder asks; stop() is the session's teardown.
class DecodingSession
{
public:
    DecodingSession();
    ~DecodingSession();
    void start(QTcpSocket *videoSocket);
    // Takes the waiting picture, if any, and records it.
    void takeOne();
    void stop();

    RecordingOwner owner;
    QThread thread;
    VideoDecoder *decoder = nullptr;
    std::unique_ptr<VideoDemuxer> demuxer;
    QObject context; // receives the delivery requests
    bool takeFrames = true;
    QList<QSize> sizes;
    QList<qint64> deliveredPts;
    std::function<void(const AVFrame *)> onTaken;
};

// The phone-side stand-in scrcpy server, connected straight to a listener of
// the test (no adb): it streams real libx264 H.264 and Opus.
class StandInPhone
{
public:
    struct Options
    {
        bool video = true;
        bool audio = false;
        int screenWidth = 720;
        int screenHeight = 1600;
        int maxFps = 60;
        QString audioCodec = QStringLiteral("opus");
    };

    ~StandInPhone();
    // Starts the server and accepts its connections (video, then audio).
    bool start(const Options &options);
    void stop();
    QTcpSocket *videoSocket() const { return m_video; }
    QTcpSocket *audioSocket() const { return m_audio; }
    QString error() const { return m_error; }

    static QString serverProgram();

private:
    QTcpServer m_server;
    QProcess m_process;
    QTcpSocket *m_video = nullptr;
    QTcpSocket *m_audio = nullptr;
    QString m_error;
};

// Packets cut from a stream captured from the stand-in.
struct CapturedStream
{
    QByteArray header; // the 76-byte device header or 4-byte codec id
    QByteArray bytes;  // header and packets as they arrived
    QList<QByteArray> packetHeaders;
    QList<QByteArray> payloads;
};

// Reads the stand-in's video (or audio) connection until `packets` packets
// have arrived.
bool capture(QTcpSocket *socket, bool video, int packets, CapturedStream &out, int timeoutMs = 20000);

// Runs the stand-in once and returns the first `packets` packets of its video
// (a configuration packet first) or audio connection.
bool captureFromStandIn(const StandInPhone::Options &options, bool video, int packets, CapturedStream &out);

// Writes all of the bytes to a socket, waiting whenever a non-blocking one
// is full; stops at the first error.
void sendAll(int fd, const char *data, size_t size);

// Annex B units (without start codes) of an H.264 payload.
QList<QByteArray> annexBUnits(const QByteArray &payload);
// The same units each preceded by a 4-byte big-endian length.
QByteArray lengthPrefixed(const QList<QByteArray> &units);
// An AVC decoder configuration record with these parameter sets.
QByteArray avcRecord(const QList<QByteArray> &sps, const QList<QByteArray> &pps);

} // namespace StreamTest
