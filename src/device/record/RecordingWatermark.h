#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <functional>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Re-encodes a recording's video with a burnt-in wall-clock text: each packet
// is decoded, painted on as RGB ("Korvan Screen Mirroring yyyy/M/d HH:mm:ss"
// at the lower right on a translucent black box) and encoded again with
// libx264 at the one frame size fixed at set-up. Used on the recorder thread.
class RecordingWatermark
{
public:
    // Encoder settings: libx264 "ultrafast"/"zerolatency", constant quality 23.
    static constexpr char kEncoderName[] = "libx264";
    static constexpr int kFrameRate = 30;
    static constexpr int kTimeBaseDen = 1'000'000;

    struct Sizes
    {
        QSize frameSize;  // the phone's decoded frames
        QSize handshake;  // announced in the video stream's header
        QSize codec;      // the stream reader's decoder context
    };

    RecordingWatermark() = default;
    ~RecordingWatermark();
    RecordingWatermark(const RecordingWatermark &) = delete;
    RecordingWatermark &operator=(const RecordingWatermark &) = delete;

    // The first of the three sizes whose sides are both at least 1; invalid
    // when none is.
    static QSize chooseSize(const Sizes &sizes);

    // Opens the decoder (fed the configuration packet) and the encoder; true
    // when the watermark is on. Every failure leaves it off with what was
    // made released; the caller then copies the stream unchanged.
    bool setUp(const Sizes &sizes, const AVCodecParameters *decoderParameters, const AVPacket *configPacket,
               const QDateTime &clockOrigin);

    bool isOn() const { return m_on; }
    QSize size() const { return m_size; }
    // The libx264 context (codec parameters and global header of the stream).
    const AVCodecContext *encoder() const { return m_encoder; }

    using PacketWriter = std::function<bool(AVPacket *packet)>;
    // Decodes `packet` (time stamp and duration in microseconds), paints and
    // encodes every frame it gives; each encoded packet gets the packet's
    // duration and goes to `write`. True when a frame was decoded or a packet
    // written. Frames of another size (the phone turned) are fitted into the
    // fixed size with black bars, keeping their aspect.
    bool writePacket(const AVPacket *packet, const PacketWriter &write);
    // Sends the end of the stream to the encoder and writes what it still holds.
    void drain(const PacketWriter &write);
    void release();

private:
    bool toRgb(const AVFrame *decoded);
    void receiveEncoded(qint64 duration, const PacketWriter &write, bool &wrote);

    bool m_on = false;
    QSize m_size;
    QDateTime m_clockOrigin;
    AVCodecContext *m_decoder = nullptr;
    AVCodecContext *m_encoder = nullptr;
    SwsContext *m_toRgb = nullptr;
    SwsContext *m_toYuv = nullptr;
    AVFrame *m_decodedFrame = nullptr;
    AVFrame *m_encoderFrame = nullptr;
    QImage m_image;
};
