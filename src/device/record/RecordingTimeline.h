#pragma once

#include <QtCore/QtTypes>

// The time line of a recording, in microseconds. Written time stamps follow
// the phone's, except that a pause longer than a few nominal frame times (a
// still screen, a stalled connection) is shortened to one frame time.
namespace RecordingTimeline {

inline constexpr qint64 kDefaultVideoFrameUs = 33'333;
inline constexpr qint64 kDefaultAudioFrameUs = 20'000;
inline constexpr qint64 kMaxFrameUs = 100'000;
// The last video packet of a recording has no successor to tell its duration.
inline constexpr qint64 kLastVideoPacketUs = 100'000;
inline constexpr qint64 kVideoGapFrames = 3;
inline constexpr qint64 kAudioGapFrames = 4;

// The frame period of a rate, rounded, when it lies within 1 .. kMaxFrameUs;
// else fallback.
qint64 frameTimeFromRate(int numerator, int denominator, qint64 fallback);
// Samples per frame at a sample rate, in whole microseconds, when both are
// positive and the result lies within 1 .. kMaxFrameUs; else fallback.
qint64 frameTimeFromSamples(int frameSize, int sampleRate, qint64 fallback);

// The duration given to a packet whose successor came `gap` later
// (gapKnown false for the first packet): the nominal frame time when the gap
// is unknown, below 1 or beyond `maxFrames` nominal frames, else the gap.
qint64 packetDuration(bool gapKnown, qint64 gap, qint64 nominal, qint64 maxFrames);

} // namespace RecordingTimeline
