#include "device/record/RecordingTimeline.h"

#include <cmath>

namespace RecordingTimeline {

qint64 frameTimeFromRate(int numerator, int denominator, qint64 fallback)
{
    if (numerator < 1 || denominator < 1)
        return fallback;
    const qint64 period = std::llround(1'000'000.0 * double(denominator) / double(numerator));
    return period >= 1 && period <= kMaxFrameUs ? period : fallback;
}

qint64 frameTimeFromSamples(int frameSize, int sampleRate, qint64 fallback)
{
    if (frameSize < 1 || sampleRate < 1)
        return fallback;
    const qint64 period = qint64(frameSize) * 1'000'000 / sampleRate;
    return period >= 1 && period <= kMaxFrameUs ? period : fallback;
}

qint64 packetDuration(bool gapKnown, qint64 gap, qint64 nominal, qint64 maxFrames)
{
    if (!gapKnown || gap < 1 || gap > maxFrames * nominal)
        return nominal;
    return gap;
}

} // namespace RecordingTimeline
