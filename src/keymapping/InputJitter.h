#pragma once

#include <QtCore/QtTypes>

// Human-like variation of generated input. The settings are read from the
// application settings at every call, so a change applies at the next use.
class InputJitterSettings
{
public:
    InputJitterSettings() = default;
    InputJitterSettings(qint32 coordinate, qint32 delay, qint32 baseDelay)
        : m_coordinatePercent(coordinate)
        , m_delayPercent(delay)
        , m_baseDelayMs(baseDelay)
    {
    }

    // Percent of the coordinate's own value; 0 or less means no jitter.
    qint32 coordinatePercent() const { return m_coordinatePercent; }
    // Percent of the delay; 0 or less means no jitter.
    qint32 delayPercent() const { return m_delayPercent; }
    // Base delay of group-control replay; 0 outside group control.
    qint32 baseDelayMs() const { return m_baseDelayMs; }

private:
    qint32 m_coordinatePercent = 0;
    qint32 m_delayPercent = 0;
    qint32 m_baseDelayMs = 0;
};

InputJitterSettings keymapInputJitterSettings();
InputJitterSettings macroInputJitterSettings();
InputJitterSettings groupControlJitterSettings();

// v moved uniformly within [v - spread, v + spread), spread = v * percent / 100.
double jitterCoordinate(const InputJitterSettings &settings, double v);
double jitterDelay(const InputJitterSettings &settings, double delay);

// A tap's hold time: 50 to 150 ms, both ends included.
int randomTapHoldMs();

// The pure forms of the above, driven by given random numbers.
double jitterValue(qint32 percent, double v, quint64 random64);
int tapHoldMsFromRandom(quint32 random32);
