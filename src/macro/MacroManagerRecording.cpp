#include "macro/MacroManager.h"

#include "device/input/GamepadNames.h"
#include "macro/MacroRecordWorker.h"

#include <algorithm>

// Input of every phone is offered here, recording or not, so an offer that is
// not kept returns before any event map is built.

namespace {

constexpr int kRecordedEventsPerTurn = 200;

} // namespace

bool MacroManager::startRecording(MacroProfile *profile, const QString &deviceSerial)
{
    const QString serial = deviceSerial.trimmed();
    if (!profile || serial.isEmpty())
        return false;
    // A session still running is dropped like a cancelled one.
    if (m_recording)
        finishRecordingSession(true);

    setCurrentProfile(profile);
    m_recordedProfile = profile;
    m_eventsBeforeRecording = profile->eventList();
    profile->clearEvents();
    m_recording = true;
    ++m_sessionCounter;
    m_targetSerial = serial;
    m_recordingClock.start();
    m_lastEventMs = -1;
    const quint64 session = m_sessionCounter;
    runOnWorker([session](MacroRecordWorker *worker) { worker->beginSession(session); }, true);
    Q_EMIT recordingTargetChanged();
    Q_EMIT recordingChanged();
    requestSave();
    return true;
}

void MacroManager::stopRecording()
{
    if (!m_recording)
        return;
    finishRecordingSession(false);
    Q_EMIT recordingChanged();
}

void MacroManager::cancelRecording()
{
    if (!m_recording && m_targetSerial.isEmpty())
        return;
    if (m_recording)
        finishRecordingSession(true);
    m_targetSerial.clear();
    m_lastEventMs = -1;
    Q_EMIT recordingChanged();
    Q_EMIT recordingTargetChanged();
    requestSave();
}

void MacroManager::finishRecordingSession(bool discardEvents)
{
    if (!m_recording)
        return;
    m_recording = false;
    const quint64 session = m_sessionCounter++;
    QVariantList events;
    runOnWorker([session, discardEvents, &events](MacroRecordWorker *worker) {
        events = worker->finishSession(session, discardEvents);
    }, true);
    m_flushTimer.stop();
    if (discardEvents) {
        m_pendingRecordedEvents.clear();
        // The profile gets back what it held before the start.
        if (m_recordedProfile) {
            QVariantList before;
            before.reserve(m_eventsBeforeRecording.size());
            for (const QVariantMap &event : std::as_const(m_eventsBeforeRecording))
                before.append(event);
            m_recordedProfile->setEvents(before);
        }
    } else if (m_currentProfile) {
        m_pendingRecordedEvents = events;
        m_currentProfile->clearEvents();
        if (!m_pendingRecordedEvents.isEmpty())
            m_flushTimer.start();
    } else {
        m_pendingRecordedEvents.clear();
    }
    m_eventsBeforeRecording.clear();
    m_recordedProfile.clear();
}

void MacroManager::flushPendingRecordedEvents()
{
    if (!m_currentProfile)
        return;
    const qsizetype count = std::min<qsizetype>(kRecordedEventsPerTurn, m_pendingRecordedEvents.size());
    m_currentProfile->appendEvents(m_pendingRecordedEvents.first(count));
    m_pendingRecordedEvents.remove(0, count);
    if (m_pendingRecordedEvents.isEmpty())
        requestSave();
    else
        m_flushTimer.start();
}

bool MacroManager::acceptsRecordedEvent(const QString &deviceSerial) const
{
    return m_recording && m_currentProfile && m_worker && deviceSerial == m_targetSerial;
}

bool MacroManager::keepRecordedEvent(QVariantMap event, bool stampTrackTime)
{
    const qint64 now = m_recordingClock.isValid() ? m_recordingClock.elapsed() : 0;
    // Tracks of several pointers are replayed on one time line.
    if (stampTrackTime)
        event.insert(QStringLiteral("absTimeMs"), static_cast<int>(now));
    // Delays count from the previous event of the recorded phone only.
    event.insert(QStringLiteral("delayMs"), m_lastEventMs < 0 ? 0 : static_cast<int>(now - m_lastEventMs));
    m_lastEventMs = now;
    const quint64 session = m_sessionCounter;
    QMetaObject::invokeMethod(
        m_worker.data(), [worker = m_worker.data(), session, event] { worker->appendEvent(session, event); },
        Qt::QueuedConnection);
    return true;
}

bool MacroManager::recordMouseEvent(const QString &deviceSerial, int trackId, int eventType, double xRatio,
                                    double yRatio, int button, int buttons, int modifiers, const QString &source)
{
    if (!acceptsRecordedEvent(deviceSerial))
        return false;
    QVariantMap event{{QStringLiteral("kind"), QStringLiteral("mouse")},
                      {QStringLiteral("trackId"), trackId},
                      {QStringLiteral("eventType"), eventType},
                      {QStringLiteral("xRatio"), xRatio},
                      {QStringLiteral("yRatio"), yRatio},
                      {QStringLiteral("button"), button},
                      {QStringLiteral("buttons"), buttons},
                      {QStringLiteral("modifiers"), modifiers},
                      {QStringLiteral("source"), source}};
    return keepRecordedEvent(std::move(event), true);
}

bool MacroManager::recordPinchEvent(const QString &deviceSerial, int eventType, double xRatio, double yRatio,
                                    double centerXRatio, double centerYRatio, int button, int buttons, int modifiers,
                                    const QString &source)
{
    if (!acceptsRecordedEvent(deviceSerial))
        return false;
    QVariantMap event{{QStringLiteral("kind"), QStringLiteral("pinch")},
                      {QStringLiteral("eventType"), eventType},
                      {QStringLiteral("xRatio"), xRatio},
                      {QStringLiteral("yRatio"), yRatio},
                      {QStringLiteral("centerXRatio"), centerXRatio},
                      {QStringLiteral("centerYRatio"), centerYRatio},
                      {QStringLiteral("button"), button},
                      {QStringLiteral("buttons"), buttons},
                      {QStringLiteral("modifiers"), modifiers},
                      {QStringLiteral("source"), source}};
    return keepRecordedEvent(std::move(event), false);
}

bool MacroManager::recordKeyEvent(const QString &deviceSerial, int eventType, int key, int modifiers,
                                  const QString &text, const QString &source)
{
    if (!acceptsRecordedEvent(deviceSerial))
        return false;
    QVariantMap event{{QStringLiteral("kind"), QStringLiteral("key")},
                      {QStringLiteral("eventType"), eventType},
                      {QStringLiteral("key"), key},
                      {QStringLiteral("modifiers"), modifiers},
                      {QStringLiteral("text"), text},
                      {QStringLiteral("source"), source}};
    return keepRecordedEvent(std::move(event), false);
}

bool MacroManager::recordGamepadButtonEvent(const QString &deviceSerial, int action, int button, float value,
                                            const QString &source)
{
    if (!acceptsRecordedEvent(deviceSerial))
        return false;
    QVariantMap event{{QStringLiteral("kind"), QStringLiteral("gamepadButton")},
                      {QStringLiteral("action"), action},
                      {QStringLiteral("button"), button},
                      {QStringLiteral("value"), value},
                      {QStringLiteral("buttonName"), gamepadButtonName(button)},
                      {QStringLiteral("actionName"), gamepadButtonActionName(action)},
                      {QStringLiteral("source"), source}};
    return keepRecordedEvent(std::move(event), false);
}

bool MacroManager::recordGamepadAxisEvent(const QString &deviceSerial, int axis, float value, const QString &source)
{
    if (!acceptsRecordedEvent(deviceSerial))
        return false;
    QVariantMap event{{QStringLiteral("kind"), QStringLiteral("gamepadAxis")},
                      {QStringLiteral("axis"), axis},
                      {QStringLiteral("value"), value},
                      {QStringLiteral("axisName"), gamepadAxisName(axis)},
                      {QStringLiteral("source"), source}};
    return keepRecordedEvent(std::move(event), false);
}
