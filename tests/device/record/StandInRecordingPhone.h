#pragma once

#include "device/record/MediaRecorder.h"
#include "device/record/RecordingSource.h"
#include "device/scrcpy/ServerParams.h"
#include "device/stream/AudioDemuxer.h"
#include "device/stream/StreamOwner.h"
#include "device/stream/VideoDemuxer.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#ifndef KORVAN_FAKE_SCRCPY_SERVER
#error "Build the test with korvan_use_fake_phone(<target>)"
#endif

// A mirrored phone for recording tests: the phone-side scrcpy server stand-in
// (real H.264 from libx264 and real Opus) connects to a listener here; its
// video and audio connections feed the real stream readers, which hand every
// packet to the phone's MediaRecorder; key-frame requests go to the stand-in
// as RESET_VIDEO control messages. Plays the part of the phone's session.
class StandInRecordingPhone : public QObject, public StreamOwner, public RecordingSource, public StreamRecorder
{
public:
    struct Options
    {
        QString serial = QStringLiteral("192.168.1.5:5555");
        QString nickname;
        bool serverVideo = true;
        bool serverAudio = true;
        bool recordAudio = true; // the launch options' audio
        int screenWidth = 320;
        int screenHeight = 640;
        // The stream header announces 0 x 0 (the frame size is then unknown).
        bool hideVideoSize = false;
        // The phone's sound reaches the recorder (off: the audio reader runs
        // but no packet comes, as with a silent audio source).
        bool forwardAudio = true;
    };

    struct Message
    {
        QString text;
        QString type;
        int timeoutMs = 0;
        QString actionText;
        QString folder;
    };

    explicit StandInRecordingPhone(Options options)
        : m_options(std::move(options))
    {
        m_params.setAudio(m_options.recordAudio);
        recorder = std::make_unique<MediaRecorder>(nullptr, this);
    }

    ~StandInRecordingPhone() override
    {
        recorder.reset();
        m_videoDemuxer.reset();
        m_audioDemuxer.reset();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
        av_packet_free(&m_lastConfig);
        clearRecorded();
    }

    // Starts the stand-in and wires its connections; true once the readers run.
    bool connectPhone()
    {
        if (!m_listener.listen(QHostAddress::LocalHost))
            return false;
        const QJsonObject behaviour{{"screenWidth", m_options.screenWidth}, {"screenHeight", m_options.screenHeight}};
        QStringList arguments{"--port", QString::number(m_listener.serverPort()), "--state", m_state.path(),
                              "--behaviour", QString::fromUtf8(QJsonDocument(behaviour).toJson(QJsonDocument::Compact)),
                              "--", "com.genymobile.scrcpy.Server", "3.3.4",
                              QStringLiteral("video=%1").arg(m_options.serverVideo ? "true" : "false"),
                              QStringLiteral("audio=%1").arg(m_options.serverAudio ? "true" : "false"),
                              "control=true", "max_fps=30"};
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(KORVAN_FAKE_SCRCPY_SERVER), arguments);
        if (!m_server.waitForStarted(5000))
            return false;
        const int expected = int(m_options.serverVideo) + int(m_options.serverAudio) + 1;
        QList<QTcpSocket *> sockets;
        QDeadlineTimer deadline(5000);
        while (sockets.size() < expected && !deadline.hasExpired()) {
            if (!m_listener.hasPendingConnections())
                m_listener.waitForNewConnection(50);
            while (QTcpSocket *socket = m_listener.nextPendingConnection())
                sockets << socket;
        }
        if (sockets.size() < expected)
            return false;
        int index = 0;
        if (m_options.serverVideo) {
            QTcpSocket *video = sockets.at(index++);
            if (m_options.hideVideoSize)
                video = relayWithoutSize(video);
            if (!video)
                return false;
            m_videoDemuxer = std::make_unique<VideoDemuxer>(video, this, nullptr, this);
        }
        if (m_options.serverAudio)
            m_audioDemuxer = std::make_unique<AudioDemuxer>(sockets.at(index++), this, nullptr);
        m_control = sockets.at(index);
        return true;
    }

    void sendCommand(const QJsonObject &command) const
    {
        QFile file(m_state.path() + "/commands.jsonl");
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }
    QList<QJsonObject> events(const QString &name) const
    {
        QList<QJsonObject> result;
        QFile file(m_state.path() + "/events.jsonl");
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("event").toString() == name)
                result << event;
        }
        return result;
    }
    // Control messages of one type the stand-in received.
    int controlMessageCount(const QString &name) const
    {
        int count = 0;
        QFile file(m_state.path() + "/control.jsonl");
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (QJsonDocument::fromJson(line).object().value("name").toString() == name)
                ++count;
        }
        return count;
    }

    // Video packets the readers handed over while the recorder recorded,
    // as references of their own, after the configuration then in effect.
    const QList<AVPacket *> &teeVideoPackets() const { return m_tee; }
    // Forgets what earlier recordings were handed; call before a start. The
    // configuration then in effect is kept in front when the recorder has
    // seen it (it was there when it came).
    void clearRecorded(bool recorderSawConfig = true)
    {
        for (AVPacket *&packet : m_tee)
            av_packet_free(&packet);
        m_tee.clear();
        m_audioTimes.clear();
        if (m_lastConfig && recorderSawConfig) {
            if (AVPacket *copy = av_packet_clone(m_lastConfig))
                m_tee << copy;
        }
    }
    // Frames among them (configuration packets aside).
    int recordedVideoFrames() const
    {
        int frames = 0;
        for (const AVPacket *packet : m_tee)
            frames += packet->pts != AV_NOPTS_VALUE ? 1 : 0;
        return frames;
    }
    // The frames a file can hold of them: from the first key frame after a
    // configuration on.
    int writableVideoFrames() const
    {
        int frames = 0;
        bool configSeen = false;
        for (const AVPacket *packet : m_tee) {
            configSeen = configSeen || packet->pts == AV_NOPTS_VALUE;
            if (packet->pts != AV_NOPTS_VALUE && configSeen && (frames > 0 || (packet->flags & AV_PKT_FLAG_KEY)))
                ++frames;
        }
        return frames;
    }
    // Time stamps (phone time, microseconds) of the sound packets handed over
    // while the recorder recorded.
    const QList<qint64> &recordedAudioTimes() const { return m_audioTimes; }
    // First and last phone time of every packet the file can hold.
    std::pair<qint64, qint64> recordedTimeSpan() const
    {
        qint64 first = std::numeric_limits<qint64>::max();
        qint64 last = std::numeric_limits<qint64>::min();
        bool configSeen = false;
        bool keySeen = false;
        for (const AVPacket *packet : m_tee) {
            configSeen = configSeen || packet->pts == AV_NOPTS_VALUE;
            keySeen = keySeen || (configSeen && (packet->flags & AV_PKT_FLAG_KEY));
            if (packet->pts != AV_NOPTS_VALUE && keySeen) {
                first = std::min<qint64>(first, packet->pts);
                last = std::max<qint64>(last, packet->pts);
            }
        }
        for (qint64 time : m_audioTimes) {
            first = std::min(first, time);
            last = std::max(last, time);
        }
        return {first, last};
    }

    std::unique_ptr<MediaRecorder> recorder;
    // Every video packet the readers handed over, recording or not.
    int videoPacketsSeen = 0;
    QList<Message> messages;
    QSize reportedFrameSize;
    int keyFrameRequests = 0;

    // StreamRecorder: the readers' packets go on to the recorder.
    void pushVideoPacket(const AVPacket *packet) override
    {
        ++videoPacketsSeen;
        if (packet->pts == AV_NOPTS_VALUE) {
            av_packet_free(&m_lastConfig);
            m_lastConfig = av_packet_clone(packet);
        }
        if (recorder && recorder->isRecording()) {
            if (AVPacket *copy = av_packet_clone(packet))
                m_tee << copy;
        }
        if (recorder)
            recorder->pushVideoPacket(packet);
    }
    void pushAudioPacket(const AVPacket *packet) override
    {
        if (!recorder || !m_options.forwardAudio)
            return;
        if (recorder->isRecording() && packet->pts != AV_NOPTS_VALUE)
            m_audioTimes << packet->pts;
        recorder->pushAudioPacket(packet);
    }

    // RecordingSource
    QString nickname() const override { return m_options.nickname; }
    QString adbConnectionSerial() const override { return m_options.serial; }
    QSize frameSize() const override { return reportedFrameSize; }
    ServerParams *currentServerParams() const override { return const_cast<ServerParams *>(&m_params); }
    VideoDemuxer *videoDemuxer() const override { return m_videoDemuxer.get(); }
    AudioDemuxer *audioDemuxer() const override { return m_audioDemuxer.get(); }
    void requestKeyFrame() override
    {
        ++keyFrameRequests;
        if (m_control) {
            m_control->write(QByteArray(1, char(17))); // RESET_VIDEO, no payload
            m_control->flush();
        }
    }
    void emitDeviceMessage(const QString &message, const QString &type, int timeoutMs) override
    {
        messages << Message{message, type, timeoutMs, {}, {}};
    }
    void emitDeviceActionMessage(const QString &message, const QString &type, int timeoutMs,
                                 const QString &actionText, const QString &folderPath) override
    {
        messages << Message{message, type, timeoutMs, actionText, folderPath};
    }

    // StreamOwner
    QObject *streamOwnerObject() override { return this; }
    void pushEncodedVideoToProviders(const QByteArray &, bool, bool, qint64) override {}
    void notifyError(const QString &) override {}
    void setIsScreenShotting(bool) override {}

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Message &m : messages)
            texts << m.text;
        return texts;
    }

private:
    // Passes the stand-in's video on through a second local connection with
    // the width and height of the stream header (bytes 68 to 75) set to 0.
    QTcpSocket *relayWithoutSize(QTcpSocket *fromPhone)
    {
        if (!m_relayListener.listen(QHostAddress::LocalHost))
            return nullptr;
        m_relayClient.connectToHost(QHostAddress::LocalHost, m_relayListener.serverPort());
        if (!m_relayListener.waitForNewConnection(5000))
            return nullptr;
        QTcpSocket *toReader = m_relayListener.nextPendingConnection();
        m_relayClient.waitForConnected(5000);
        QObject::connect(fromPhone, &QTcpSocket::readyRead, this, [this, fromPhone]() {
            QByteArray bytes = fromPhone->readAll();
            for (qsizetype i = 0; i < bytes.size(); ++i, ++m_relayed) {
                if (m_relayed >= 68 && m_relayed < 76)
                    bytes[i] = 0;
            }
            m_relayClient.write(bytes);
        });
        return toReader;
    }

    Options m_options;
    ServerParams m_params;
    QTemporaryDir m_state;
    QTcpServer m_listener;
    QProcess m_server;
    QTcpSocket *m_control = nullptr;
    QTcpServer m_relayListener;
    QTcpSocket m_relayClient;
    qint64 m_relayed = 0;
    std::unique_ptr<VideoDemuxer> m_videoDemuxer;
    std::unique_ptr<AudioDemuxer> m_audioDemuxer;
    QList<AVPacket *> m_tee;
    QList<qint64> m_audioTimes;
    AVPacket *m_lastConfig = nullptr;
};
