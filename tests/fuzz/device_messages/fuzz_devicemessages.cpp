// Feeds any byte sequence, cut into reads of varying size, through the
// device-message stream of the control connection with a small and with the
// real clipboard cap. Nothing may crash, the buffer never holds more than one
// capped message, every message handed out is well formed, and the same
// bytes read in one piece give the same messages when nothing was dropped.
//
//   fuzz_devicemessages [-max_total_time=N] CORPUS_DIR [SEED_DIR]
#include "device/session/DeviceMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Outcome
{
    QList<DeviceMessage> messages;
    bool dropped = false;
};

Outcome run(const uint8_t *data, size_t size, quint32 cap, uint8_t chunkSeed, bool oneRead)
{
    DeviceMessageStream stream(cap);
    Outcome outcome;
    size_t pos = 0;
    size_t reads = 0;
    while (pos < size) {
        const size_t wanted = oneRead ? size : 1 + ((chunkSeed * 131u + reads * 29u) % 64u);
        ++reads;
        const size_t n = std::min(wanted, size - pos);
        const DeviceMessageStream::FeedResult fed =
            stream.feed(QByteArrayView(reinterpret_cast<const char *>(data + pos), qsizetype(n)));
        pos += n;
        check(stream.bufferedBytes() <= stream.maxBufferedBytes());
        check(stream.pendingSkipBytes() >= 0);
        for (const quint32 length : fed.refusedTextLengths)
            check(length > cap);
        if (fed.malformedDiscarded > 0 || !fed.refusedTextLengths.isEmpty())
            outcome.dropped = true;
        for (const DeviceMessage &message : fed.messages) {
            switch (message.type) {
            case DeviceMessageWire::ClipboardText:
                check(quint32(message.text.size()) <= cap);
                (void)deviceClipboardText(message.text);
                break;
            case DeviceMessageWire::ClipboardAck:
                check(message.text.isEmpty() && message.uhidData.isEmpty());
                break;
            case DeviceMessageWire::UhidOutput:
                check(message.uhidData.size() <= 0xffff);
                break;
            default:
                check(false);
            }
            outcome.messages << message;
        }
    }
    return outcome;
}

bool sameMessages(const QList<DeviceMessage> &a, const QList<DeviceMessage> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].text != b[i].text || a[i].sequence != b[i].sequence
            || a[i].uhidId != b[i].uhidId || a[i].uhidData != b[i].uhidData)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const quint32 cap = (data[0] & 1) ? 32 : DeviceMessageWire::kMaxClipboardTextBytes;
    const uint8_t chunkSeed = data[1];
    data += 2;
    size -= 2;
    const Outcome pieces = run(data, size, cap, chunkSeed, false);
    const Outcome whole = run(data, size, cap, chunkSeed, true);
    // Without an unknown type byte the cut of the reads changes nothing.
    if (!pieces.dropped && !whole.dropped)
        check(sameMessages(pieces.messages, whole.messages));
    return 0;
}
