// Feeds any byte sequence, cut into reads of varying size, through the byte
// handling of the video and audio readers: the capped receive buffer, the
// device and codec headers, packet cutting with length limits, and the
// Annex B rewrite. Nothing may crash, and the buffer never grows past its cap.
//
//   fuzz_scrcpystream [-max_total_time=N] CORPUS_DIR [SEED_DIR]
#include "device/stream/ScrcpyStreamFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace ScrcpyStream;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkAnnexB(QByteArrayView payload)
{
    const std::optional<QByteArray> converted = toAnnexB(payload);
    if (!converted)
        return;
    check(converted->size() >= 5);
    check(std::memcmp(converted->constData(), "\0\0\0\1", 4) == 0);
    // Start codes replace 2- or 4-byte lengths: at most 2 bytes more per unit.
    check(converted->size() <= payload.size() * 2);
}

struct Limits
{
    bool video;
    quint32 maxPayload;
    qsizetype cap;
};

// One reader's byte road: reads of the sizes the input chooses, the header
// once, then packets.
void runReader(const uint8_t *data, size_t size, const Limits &limits, uint8_t chunkSeed)
{
    PacketBuffer buffer(limits.cap);
    bool handshakeDone = false;
    size_t pos = 0;
    size_t read = 0;
    while (pos < size) {
        // Read sizes from 1 to 256, varied by the seed and the read count.
        const size_t wanted = 1 + ((chunkSeed * 131u + read * 17u) % 256u);
        ++read;
        const qsizetype taken = buffer.append(
            QByteArrayView(reinterpret_cast<const char *>(data + pos), qsizetype(std::min(wanted, size - pos))));
        pos += size_t(taken);
        check(buffer.size() <= limits.cap);
        if (!handshakeDone) {
            if (limits.video) {
                const std::optional<DeviceHeader> header = parseDeviceHeader(buffer.view());
                if (!header)
                    continue;
                check(header->codecTag.size() == 4);
                check(header->deviceName.size() <= kDeviceNameSize);
                buffer.consume(kDeviceHeaderSize);
            } else {
                if (buffer.size() < kAudioHeaderSize)
                    continue;
                audioCodecForId(readBigEndian32(buffer.view().data()));
                buffer.consume(kAudioHeaderSize);
            }
            handshakeDone = true;
        }
        for (;;) {
            const CutResult cut = cutPacket(buffer.view(), limits.maxPayload);
            if (cut.status == CutStatus::NeedMore)
                break;
            if (cut.status == CutStatus::InvalidLength) {
                check(cut.header.length == 0 || cut.header.length > limits.maxPayload);
                buffer.consume(kPacketHeaderSize);
                continue;
            }
            check(cut.header.length >= 1 && cut.header.length <= limits.maxPayload);
            check(cut.header.pts() >= 0);
            const QByteArrayView payload = buffer.view().sliced(kPacketHeaderSize, cut.header.length);
            if (limits.video)
                checkAnnexB(payload);
            buffer.consume(kPacketHeaderSize + cut.header.length);
        }
        // A buffer at its cap with no complete packet could never move on.
        check(buffer.room() > 0 || cutPacket(buffer.view(), limits.maxPayload).status != CutStatus::NeedMore);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % 4;
    const uint8_t chunkSeed = data[1];
    data += 2;
    size -= 2;
    switch (mode) {
    case 0:
        runReader(data, size, {true, kMaxVideoPayload, kVideoBufferCap}, chunkSeed);
        break;
    case 1:
        runReader(data, size, {false, kMaxAudioPayload, kAudioBufferCap}, chunkSeed);
        break;
    case 2:
        // Small limits, so that inputs of a few kilobytes reach the cap.
        runReader(data, size, {true, 64, kPacketHeaderSize + 64}, chunkSeed);
        break;
    default:
        checkAnnexB(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
        break;
    }
    return 0;
}
