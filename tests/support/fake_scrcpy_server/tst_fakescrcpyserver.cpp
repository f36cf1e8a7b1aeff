// The phone stand-in must speak the real protocol: its streams are checked
// byte by byte here and decoded by FFmpeg's own tools.

#include "support/KorvanTestMain.h"
#include "support/SlowMachine.h"
#include "support/fake_scrcpy_server/FakeScrcpyWire.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

using namespace FakeScrcpyWire;

namespace {

struct Packet
{
    bool config = false;
    bool key = false;
    quint64 pts = 0;
    QByteArray payload;
};

// Collects one connection and cuts it into its header and packets.
struct Capture
{
    QTcpSocket *socket = nullptr;
    QByteArray bytes;
    qsizetype headerSize = 0;

    QByteArray header() const { return bytes.left(headerSize); }
    QList<Packet> packets() const
    {
        QList<Packet> result;
        qsizetype offset = headerSize;
        while (bytes.size() - offset >= qsizetype(kPacketHeaderSize)) {
            const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + offset);
            const quint64 flags = readU64(p);
            const quint32 length = readU32(p + 8);
            if (bytes.size() - offset - qsizetype(kPacketHeaderSize) < qsizetype(length))
                break;
            result << Packet{(flags & kPacketFlagConfig) != 0, (flags & kPacketFlagKeyFrame) != 0, flags & kPacketPtsMask,
                             bytes.mid(offset + kPacketHeaderSize, length)};
            offset += kPacketHeaderSize + length;
        }
        return result;
    }
};

QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr, QString *errors = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    tool.waitForFinished(KorvanTest::scaledMs(20000));
    if (exitCode)
        *exitCode = tool.exitCode();
    if (errors)
        *errors = QString::fromUtf8(tool.readAllStandardError());
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QMap<QString, QString> probeStream(const QString &path)
{
    const QString out = runTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "0", "-show_entries",
                                            "stream=codec_name,width,height,sample_rate,channels,nb_read_frames",
                                            "-of", "default=noprint_wrappers=1", path});
    QMap<QString, QString> values;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        values.insert(line.section('=', 0, 0), line.section('=', 1));
    return values;
}

// Puts the received Opus packets into a Matroska file, as a recorder would,
// so that FFmpeg's tools can read them.
bool writeOpusFile(const QString &path, const QByteArray &config, const QList<Packet> &packets)
{
    AVFormatContext *format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "matroska", path.toLocal8Bit().constData()) < 0)
        return false;
    AVStream *stream = avformat_new_stream(format, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_OPUS;
    stream->codecpar->sample_rate = 48000;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&stream->codecpar->ch_layout, &stereo);
    stream->codecpar->extradata = static_cast<uint8_t *>(av_mallocz(size_t(config.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(stream->codecpar->extradata, config.constData(), size_t(config.size()));
    stream->codecpar->extradata_size = int(config.size());
    stream->time_base = {1, 1000000};
    bool ok = avio_open(&format->pb, path.toLocal8Bit().constData(), AVIO_FLAG_WRITE) >= 0
              && avformat_write_header(format, nullptr) >= 0;
    const quint64 first = packets.isEmpty() ? 0 : packets.first().pts;
    for (const Packet &p : packets) {
        if (!ok)
            break;
        AVPacket *packet = av_packet_alloc();
        av_new_packet(packet, int(p.payload.size()));
        memcpy(packet->data, p.payload.constData(), size_t(p.payload.size()));
        packet->pts = packet->dts = av_rescale_q(qint64(p.pts - first), {1, 1000000}, stream->time_base);
        packet->stream_index = 0;
        ok = av_interleaved_write_frame(format, packet) >= 0;
        av_packet_free(&packet);
    }
    ok = ok && av_write_trailer(format) >= 0;
    avio_closep(&format->pb);
    avformat_free_context(format);
    return ok;
}

} // namespace

class TestFakeScrcpyServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_state;
    QTcpServer *m_listener = nullptr;
    QProcess *m_server = nullptr;
    QList<Capture *> m_captures;

    void startServer(const QStringList &options, const QJsonObject &behaviour = {})
    {
        m_listener = new QTcpServer(this);
        QVERIFY(m_listener->listen(QHostAddress::LocalHost, 0));
        connect(m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
                auto *capture = new Capture{socket, {}, 0};
                m_captures << capture;
                connect(socket, &QTcpSocket::readyRead, this, [capture] { capture->bytes += capture->socket->readAll(); });
            }
        });
        m_server = new QProcess(this);
        m_server->setProcessChannelMode(QProcess::MergedChannels);
        m_server->start(KORVAN_FAKE_SCRCPY_SERVER,
                        QStringList{"--port", QString::number(m_listener->serverPort()), "--state", m_state.path(),
                                    "--behaviour", QString::fromUtf8(QJsonDocument(behaviour).toJson(QJsonDocument::Compact)),
                                    "--", "com.genymobile.scrcpy.Server"}
                            + options);
        QVERIFY(m_server->waitForStarted());
    }

    QList<QJsonObject> controlLog() const
    {
        QList<QJsonObject> result;
        QFile file(m_state.filePath("control.jsonl"));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    result << QJsonDocument::fromJson(line).object();
            }
        }
        return result;
    }

    QList<QJsonObject> eventsNamed(const QString &name) const
    {
        QList<QJsonObject> result;
        QFile file(m_state.filePath("events.jsonl"));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QJsonObject event = QJsonDocument::fromJson(line).object();
                if (event.value("event").toString() == name)
                    result << event;
            }
        }
        return result;
    }

    void command(const QJsonObject &object)
    {
        QFile file(m_state.filePath("commands.jsonl"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    }

private Q_SLOTS:
    void init() { QVERIFY(m_state.isValid()); }
    void cleanup()
    {
        if (m_server) {
            m_server->kill();
            m_server->waitForFinished();
        }
        qDeleteAll(m_captures);
        m_captures.clear();
        delete m_server;
        delete m_listener;
        m_server = nullptr;
        m_listener = nullptr;
        QFile::remove(m_state.filePath("control.jsonl"));
        QFile::remove(m_state.filePath("commands.jsonl"));
        QFile::remove(m_state.filePath("events.jsonl"));
    }

    // Video, audio and control connect in this order; the streams are real
    // H.264 at the asked size and real Opus, as FFmpeg's tools confirm.
    void streamsDecodeWithFfmpeg()
    {
        startServer({"3.3.4", "video_bit_rate=800000", "audio_codec=opus", "log_level=verbose", "max_size=320",
                     "max_fps=30", "stay_awake=true", "scid=0000abcd", "video_codec_options=i-frame-interval=1",
                     "control=true", "clipboard_autosync=false", "video=true", "audio=true"},
                    {{"deviceName", "Pixel Stand-in"}});
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 3, KorvanTest::scaledMs(5000));
        Capture *video = m_captures.at(0);
        Capture *audio = m_captures.at(1);
        video->headerSize = kVideoHeaderSize;
        audio->headerSize = kAudioHeaderSize;
        // About two seconds of stream: two key frames at one per second.
        QTRY_VERIFY_WITH_TIMEOUT(video->packets().size() >= 60 && audio->packets().size() >= 90, KorvanTest::scaledMs(10000));

        const QByteArray header = video->header();
        QCOMPARE(header.left(14), QByteArray("Pixel Stand-in"));
        QCOMPARE(header.mid(14, 50), QByteArray(50, '\0'));
        const auto *h = reinterpret_cast<const unsigned char *>(header.constData());
        QCOMPARE(readU32(h + 64), kCodecH264);
        QCOMPARE(readU32(h + 68), 144u); // 1080 x 2400 scaled to 320, multiples of 8
        QCOMPARE(readU32(h + 72), 320u);

        const QList<Packet> videoPackets = video->packets();
        QVERIFY(videoPackets.first().config);
        QVERIFY(videoPackets.first().payload.startsWith(QByteArray("\x00\x00\x00\x01", 4)));
        QVERIFY(videoPackets.at(1).key);
        int keyFrames = 0;
        quint64 lastPts = 0;
        QByteArray annexB;
        for (const Packet &p : videoPackets) {
            annexB += p.payload;
            if (p.config)
                continue;
            keyFrames += p.key ? 1 : 0;
            QVERIFY(p.pts > lastPts);
            lastPts = p.pts;
        }
        QVERIFY2(keyFrames >= 2, qPrintable(QString::number(keyFrames)));

        QFile h264(m_state.filePath("video.h264"));
        QVERIFY(h264.open(QIODevice::WriteOnly));
        h264.write(annexB);
        h264.close();
        const QMap<QString, QString> videoInfo = probeStream(h264.fileName());
        QCOMPARE(videoInfo.value("codec_name"), "h264");
        QCOMPARE(videoInfo.value("width"), "144");
        QCOMPARE(videoInfo.value("height"), "320");
        QVERIFY(videoInfo.value("nb_read_frames").toInt() >= 59);

        QCOMPARE(audio->header(), QByteArray("opus"));
        const QList<Packet> audioPackets = audio->packets();
        QVERIFY(audioPackets.first().config);
        QVERIFY(audioPackets.first().payload.startsWith("OpusHead"));
        const QString opusPath = m_state.filePath("audio.mka");
        QVERIFY(writeOpusFile(opusPath, audioPackets.first().payload, audioPackets.mid(1)));
        const QMap<QString, QString> audioInfo = probeStream(opusPath);
        QCOMPARE(audioInfo.value("codec_name"), "opus");
        QCOMPARE(audioInfo.value("sample_rate"), "48000");
        QCOMPARE(audioInfo.value("channels"), "2");
        QCOMPARE(audioInfo.value("nb_read_frames").toInt(), int(audioPackets.size() - 1));
        // Every packet decodes without a complaint.
        int exitCode = -1;
        QString errors;
        runTool("ffmpeg", {"-v", "error", "-i", opusPath, "-f", "null", "-"}, &exitCode, &errors);
        QCOMPARE(exitCode, 0);
        QCOMPARE(errors, QString());
        runTool("ffmpeg", {"-v", "error", "-i", h264.fileName(), "-f", "null", "-"}, &exitCode, &errors);
        QCOMPARE(exitCode, 0);
        QCOMPARE(errors, QString());

        QVERIFY(m_server->readAll().contains("Using video encoder: 'c2.korvan.avc.encoder'"));
    }

    // A still picture of four colours decodes, after H.264, to those colours
    // in the right quadrants.
    void stillQuadrantsDecodeInPlace()
    {
        const QJsonArray quadrants{QJsonArray{81, 90, 240}, QJsonArray{145, 54, 34}, QJsonArray{41, 240, 110},
                                   QJsonArray{235, 128, 128}};
        startServer({"3.3.4", "video_bit_rate=2000000", "max_size=320", "max_fps=30", "scid=0000abce",
                     "control=true", "video=true", "audio=false"},
                    {{"picture", "quadrants"}, {"yuv", quadrants}});
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 2, KorvanTest::scaledMs(5000));
        Capture *video = m_captures.at(0);
        video->headerSize = kVideoHeaderSize;
        QTRY_VERIFY_WITH_TIMEOUT(video->packets().size() >= 5, KorvanTest::scaledMs(10000));
        QByteArray annexB;
        for (const Packet &p : video->packets())
            annexB += p.payload;
        QFile h264(m_state.filePath("still.h264"));
        QVERIFY(h264.open(QIODevice::WriteOnly));
        h264.write(annexB);
        h264.close();
        const QString rawPath = m_state.filePath("still.yuv");
        int exitCode = -1;
        runTool("ffmpeg", {"-v", "error", "-y", "-i", h264.fileName(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                           "yuv420p", rawPath},
                &exitCode);
        QCOMPARE(exitCode, 0);
        QFile raw(rawPath);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray yuv = raw.readAll();
        constexpr int w = 144;
        constexpr int h = 320;
        QCOMPARE(yuv.size(), w * h * 3 / 2);
        const auto sample = [&yuv](int plane, int x, int y) {
            const int offset = plane == 0 ? 0 : w * h + (plane - 1) * (w / 2) * (h / 2);
            const int stride = plane == 0 ? w : w / 2;
            return int(uchar(yuv.at(offset + y * stride + x)));
        };
        for (int q = 0; q < 4; ++q) {
            const QJsonArray expected = quadrants.at(q).toArray();
            for (int plane = 0; plane < 3; ++plane) {
                const int pw = plane == 0 ? w : w / 2;
                const int ph = plane == 0 ? h : h / 2;
                const int x = (q % 2) * pw / 2 + pw / 4;
                const int y = (q / 2) * ph / 2 + ph / 4;
                QVERIFY2(qAbs(sample(plane, x, y) - expected.at(plane).toInt()) <= 4,
                         qPrintable(QStringLiteral("quadrant %1 plane %2: %3").arg(q).arg(plane).arg(sample(plane, x, y))));
            }
        }
    }

    // A phone too busy to run its encoders for a while sends what it held
    // back in a burst: the times are the moments the frames and samples were
    // due, a frame apart at least, never the moment of the send.
    void timesRiseStrictlyThroughAStall()
    {
        startServer({"3.3.4", "max_size=160", "max_fps=30", "audio_codec=opus", "control=true", "video=true",
                     "audio=true"});
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 3, KorvanTest::scaledMs(5000));
        Capture *video = m_captures.at(0);
        Capture *audio = m_captures.at(1);
        video->headerSize = kVideoHeaderSize;
        audio->headerSize = kAudioHeaderSize;
        QTRY_VERIFY_WITH_TIMEOUT(video->packets().size() >= 5 && audio->packets().size() >= 5,
                                 KorvanTest::scaledMs(5000));
        command({{"stall", 600}});
        const qsizetype audioBefore = audio->packets().size();
        // 600 ms held back and a second after it.
        QTRY_VERIFY_WITH_TIMEOUT(audio->packets().size() >= audioBefore + 80 && video->packets().size() >= 40,
                                 KorvanTest::scaledMs(10000));

        const auto checkRising = [](const QList<Packet> &packets, quint64 minimumGap) {
            bool first = true;
            quint64 last = 0;
            for (const Packet &p : packets) {
                if (p.config)
                    continue;
                if (!first && (p.pts <= last || p.pts - last < minimumGap)) {
                    qWarning() << "times" << last << "then" << p.pts;
                    return false;
                }
                first = false;
                last = p.pts;
            }
            return true;
        };
        QVERIFY(checkRising(video->packets(), 1000000 / 30));
        // Opus frames of 20 ms; the first may be shortened by the encoder's
        // priming samples.
        QVERIFY(checkRising(audio->packets().mid(2), 20000));

        // As a recorder stores them (milliseconds), the times still play.
        const QList<Packet> audioPackets = audio->packets();
        const QString opusPath = m_state.filePath("stalled.mka");
        QVERIFY(writeOpusFile(opusPath, audioPackets.first().payload, audioPackets.mid(1)));
        int exitCode = -1;
        QString errors;
        runTool("ffmpeg", {"-v", "error", "-i", opusPath, "-f", "null", "-"}, &exitCode, &errors);
        QCOMPARE(exitCode, 0);
        QCOMPARE(errors, QString());
    }

    void connectionsFollowTheEnabledStreams_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArrayList>("headers");
        QTest::newRow("video and control") << QStringList{"video=true", "audio=false", "control=true"}
                                           << QByteArrayList{"video", "control"};
        QTest::newRow("audio and control") << QStringList{"video=false", "audio=true", "control=true"}
                                           << QByteArrayList{"opus", "control"};
        QTest::newRow("control only") << QStringList{"video=false", "audio=false", "control=true"}
                                      << QByteArrayList{"control"};
    }
    void connectionsFollowTheEnabledStreams()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArrayList, headers);
        startServer(QStringList{"3.3.4", "max_size=160", "scid=00000001"} + options);
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), headers.size(), KorvanTest::scaledMs(5000));
        for (qsizetype i = 0; i < headers.size(); ++i) {
            Capture *capture = m_captures.at(i);
            if (headers.at(i) == "video")
                QTRY_VERIFY(capture->bytes.size() >= qsizetype(kVideoHeaderSize) && capture->bytes.mid(64, 4) == "h264");
            else if (headers.at(i) == "opus")
                QTRY_VERIFY(capture->bytes.startsWith("opus"));
        }
        // The control connection carries nothing until a device message is due.
        QTest::qWait(100);
        QVERIFY(m_captures.last()->bytes.isEmpty());
        QCOMPARE(m_captures.size(), headers.size());
    }

    // Control messages are recorded and acted on like the real server does.
    void controlMessages()
    {
        startServer({"3.3.4", "max_size=160", "scid=00000002", "video=true", "audio=false", "control=true",
                     "clipboard_autosync=false"},
                    {{"clipboard", "phone text"}});
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 2, KorvanTest::scaledMs(5000));
        Capture *video = m_captures.at(0);
        video->headerSize = kVideoHeaderSize;
        Capture *control = m_captures.at(1);
        QTRY_VERIFY_WITH_TIMEOUT(video->packets().size() >= 5, KorvanTest::scaledMs(5000));

        std::string messages;
        messages += char(SetClipboard);
        appendU64(messages, 7);
        messages += char(1);
        appendU32(messages, 5);
        messages += "hello";
        messages += char(GetClipboard);
        messages += char(0);
        messages += char(InjectKeycode);
        messages += std::string(13, '\0');
        messages += char(ResetVideo);
        const qsizetype before = video->packets().size();
        QElapsedTimer clock;
        clock.start();
        const qint64 sentAt = clock.msecsSinceReference();
        control->socket->write(messages.data(), qint64(messages.size()));

        // ClipboardAck(7), then ClipboardText("hello"): the clipboard was set first.
        QByteArray expected("\x01\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x05hello", 19);
        QTRY_COMPARE_WITH_TIMEOUT(control->bytes, expected, KorvanTest::scaledMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(controlLog().size(), 4, KorvanTest::scaledMs(5000));
        const QList<QJsonObject> log = controlLog();
        QCOMPARE(log.at(0).value("name").toString(), "SetClipboard");
        QCOMPARE(log.at(0).value("sequence").toString(), "7");
        QCOMPARE(log.at(0).value("text").toString(), "hello");
        QCOMPARE(log.at(1).value("name").toString(), "GetClipboard");
        QCOMPARE(log.at(2).value("hex").toString(), "00" + QString(26, '0'));
        QCOMPARE(log.at(3).value("name").toString(), "ResetVideo");
        // Arrival times on the monotonic clock this process reads too.
        const qint64 readAt = clock.msecsSinceReference() + clock.elapsed();
        for (qsizetype k = 0; k < log.size(); ++k) {
            const qint64 at = log.at(k).value("atMs").toInteger(-1);
            QVERIFY2(at >= sentAt && at <= readAt, qPrintable(QString::number(at - sentAt)));
            QVERIFY(k == 0 || at >= log.at(k - 1).value("atMs").toInteger());
        }

        // The restarted encoder begins with new parameter sets and a key frame.
        // Pictures encoded before the reset may still be on their way, as
        // many as the machine is slow, so wait for the parameter sets and the
        // packet after them rather than for a number of packets.
        const auto configAfterReset = [video, before] {
            const QList<Packet> after = video->packets().mid(before);
            for (qsizetype i = 0; i + 1 < after.size(); ++i) {
                if (after.at(i).config)
                    return i;
            }
            return qsizetype(-1);
        };
        QTRY_VERIFY_WITH_TIMEOUT(configAfterReset() >= 0, KorvanTest::scaledMs(5000));
        QVERIFY(video->packets().mid(before).at(configAfterReset() + 1).key);

        // Device messages on request of the test.
        control->bytes.clear();
        command({{"clipboardText", "ü"}});
        QTRY_COMPARE_WITH_TIMEOUT(control->bytes, QByteArray("\x00\x00\x00\x00\x02\xc3\xbc", 7), KorvanTest::scaledMs(5000));
    }

    // A held-back control connection: the streams flow without it.
    void heldControl()
    {
        startServer({"3.3.4", "max_size=160", "scid=00000003", "video=true", "audio=false", "control=true"},
                    {{"holdControl", true}});
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 1, KorvanTest::scaledMs(5000));
        Capture *video = m_captures.at(0);
        video->headerSize = kVideoHeaderSize;
        QTRY_VERIFY_WITH_TIMEOUT(video->packets().size() >= 3, KorvanTest::scaledMs(5000));
        QCOMPARE(m_captures.size(), 1);
        const QList<QJsonObject> connected = eventsNamed("connected");
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected.at(0).value("control").toBool(true), false);
        QCOMPARE(connected.at(0).value("controlHeld").toBool(), true);
    }

    // A touch DOWN inside a button's rectangle (phone pixels) switches the
    // screen's picture; an UP there, or a DOWN elsewhere, does not.
    void touchOnAButtonSwitchesTheScreen()
    {
        const QString before = m_state.filePath("before.png");
        const QString after = m_state.filePath("after.png");
        for (const QString &path : {before, after}) {
            QImage picture(108, 240, QImage::Format_RGB888);
            picture.fill(path == before ? Qt::red : Qt::blue);
            QVERIFY(picture.save(path));
        }
        startServer({"3.3.4", "max_size=240", "scid=00000003", "video=true", "audio=false", "control=true"},
                    {{"screenImage", before},
                     {"onTouch", QJsonArray{QJsonObject{{"rect", QJsonArray{100, 200, 50, 50}}, {"screenImage", after}}}}});
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 2, KorvanTest::scaledMs(5000));
        Capture *control = m_captures.at(1);
        // In a 540 x 1200 picture of the 1080 x 2400 screen: the button spans 50..75, 100..125.
        const auto touch = [](int action, int x, int y) {
            std::string message(1, char(InjectTouchEvent));
            message += char(action);
            appendU64(message, 1);
            appendU32(message, std::uint32_t(x));
            appendU32(message, std::uint32_t(y));
            appendU16(message, 540);
            appendU16(message, 1200);
            appendU16(message, 0xffff);
            appendU32(message, 1);
            appendU32(message, 1);
            return message;
        };
        const std::string messages = touch(0, 10, 10) + touch(1, 60, 110) + touch(0, 60, 110);
        control->socket->write(messages.data(), qint64(messages.size()));
        QTRY_COMPARE_WITH_TIMEOUT(controlLog().size(), 3, KorvanTest::scaledMs(5000));
        QList<QJsonObject> switches;
        QTRY_VERIFY_WITH_TIMEOUT(!(switches = eventsNamed("screenImage")).isEmpty(), KorvanTest::scaledMs(5000));
        QCOMPARE(switches.size(), 1);
        QCOMPARE(switches.first().value("path").toString(), after);
    }

    void crashesOnCodecOptionsWhenTold_data()
    {
        QTest::addColumn<bool>("codecOptions");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("with codec options") << true << 134;
        QTest::newRow("device defaults") << false << 0;
    }
    void crashesOnCodecOptionsWhenTold()
    {
        QFETCH(bool, codecOptions);
        QFETCH(int, exitCode);
        QStringList options{"3.3.4", "max_size=160", "scid=00000003", "video=true", "audio=false", "control=true"};
        if (codecOptions)
            options << "video_codec_options=i-frame-interval=30";
        startServer(options, {{"crashOnCodecOptions", true}, {"videoEncoder", "OMX.vendor.avc"},
                              {"defaultVideoEncoder", "c2.vendor.avc"}, {"crashDelayMs", 50},
                              {"exitAfterMs", 600}, {"exitCode", 0}});
        QVERIFY(m_server->waitForFinished(KorvanTest::scaledMs(5000)));
        QCOMPARE(m_server->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_server->exitCode(), exitCode);
        const QByteArray output = m_server->readAll();
        QCOMPARE(output.contains("stack corruption detected"), codecOptions);
        QVERIFY(output.contains(codecOptions ? "Using video encoder: 'OMX.vendor.avc'" : "Using video encoder: 'c2.vendor.avc'"));
        QTRY_COMPARE(m_captures.size(), 2);
    }

    void refusesWhatTheRealServerRefuses_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("version") << QStringList{"3.3.3", "scid=00000004"}
                                 << QByteArray("[server] ERROR: The server version (3.3.4) does not match the client (3.3.3)");
        QTest::newRow("unknown option") << QStringList{"3.3.4", "tunnel_sideways=true"}
                                        << QByteArray("[server] ERROR: Unknown server option: tunnel_sideways");
    }
    void refusesWhatTheRealServerRefuses()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, message);
        startServer(options);
        QVERIFY(m_server->waitForFinished(KorvanTest::scaledMs(5000)));
        QCOMPARE(m_server->exitCode(), 1);
        QVERIFY(m_server->readAll().contains(message));
        QVERIFY(m_captures.isEmpty());
    }

    void endsWhenTheDesktopClosesControl()
    {
        startServer({"3.3.4", "max_size=160", "scid=00000005", "video=true", "audio=false", "control=true"});
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 2, KorvanTest::scaledMs(5000));
        m_captures.at(1)->socket->close();
        QVERIFY(m_server->waitForFinished(KorvanTest::scaledMs(5000)));
        QCOMPARE(m_server->exitCode(), 0);
    }

    void pkillEndsIt()
    {
        startServer({"3.3.4", "max_size=160", "scid=00000006", "video=true", "audio=false", "control=true"});
        QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 2, KorvanTest::scaledMs(5000));
        m_server->terminate();
        QVERIFY(m_server->waitForFinished(KorvanTest::scaledMs(5000)));
        QCOMPARE(m_server->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_server->exitCode(), 143);
    }
};

KORVAN_TEST_MAIN(TestFakeScrcpyServer)
#include "tst_fakescrcpyserver.moc"
