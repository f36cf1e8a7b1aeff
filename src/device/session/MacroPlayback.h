#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QSize>
#include <QtCore/QVariantMap>

#include <memory>

class Controller;
class Device;

// Playback of a phone's current macro through the phone's Controller, on the
// phone's thread: the playing state, the generation that cancels scheduled
// steps, the cursor anchor, and both players (one touch in recorded order, or
// time buckets with a touch per track). Each step is a single-shot timer with
// the phone as context; a playback's settings and player state live in one
// shared object that its pending step holds and that ends with its last step.
// Ending a playback in any way also lifts what it pressed and has not released.
class MacroPlayback : public QObject
{
public:
    explicit MacroPlayback(Device *device);
    ~MacroPlayback() override;

    bool playing() const { return m_playing; }
    bool start();
    void stop();
    void armCursorAnchor(double xRatio, double yRatio);

private:
    struct Run;

    bool showSizeFor(QSize *size) const;
    bool connected(QSize *size) const;
    void schedule(const std::shared_ptr<Run> &run, int delayMs);
    void step(const std::shared_ptr<Run> &run);
    void singleTrackStep(const std::shared_ptr<Run> &run, Controller *controller, const QSize &size);
    void bucketStep(const std::shared_ptr<Run> &run, Controller *controller, const QSize &size);
    void playEvent(Run &run, Controller *controller, const QSize &size, const QVariantMap &event, int index);
    void releaseHeldInput(Run &run);
    void finishPass(const std::shared_ptr<Run> &run, int restartDelayMs);

    Device *m_device;
    bool m_playing = false;
    int m_eventIndex = 0;
    int m_generation = 0;
    bool m_anchorArmed = false;
    QPointF m_anchorPoint{0.5, 0.5};
    // The running playback, for what a stop lifts.
    std::shared_ptr<Run> m_run;
};
