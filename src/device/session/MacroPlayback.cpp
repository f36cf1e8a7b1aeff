#include "device/session/MacroPlayback.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "keymapping/InputJitter.h"
#include "keymapping/TouchOrigin.h"
#include "macro/MacroProfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>

namespace {

// Qt's event types as recorded.
constexpr int kPress = 2;
constexpr int kRelease = 3;
constexpr int kMove = 5;
constexpr int kKeyPress = 6;
constexpr int kKeyRelease = 7;
// Gamepad button actions as recorded.
constexpr int kButtonDown = 0;
constexpr int kButtonUp = 1;

const QString kKind = QStringLiteral("kind");
const QString kMouse = QStringLiteral("mouse");
const QString kPinch = QStringLiteral("pinch");
const QString kKey = QStringLiteral("key");
const QString kGamepadButton = QStringLiteral("gamepadButton");
const QString kGamepadAxis = QStringLiteral("gamepadAxis");
const QString kTrackId = QStringLiteral("trackId");
const QString kAbsTime = QStringLiteral("absTimeMs");
const QString kDelay = QStringLiteral("delayMs");
const QString kEventType = QStringLiteral("eventType");

QString deviceText(const char *text)
{
    return QCoreApplication::translate("Device", text);
}

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

double clampRatio(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

QPointF jitteredPoint(const InputJitterSettings &jitter, QPointF point)
{
    return QPointF(jitterCoordinate(jitter, point.x()), jitterCoordinate(jitter, point.y()));
}

int jitteredWait(const InputJitterSettings &jitter, int delayMs)
{
    return std::max(0, int(jitterDelay(jitter, double(delayMs))));
}

} // namespace

struct MacroPlayback::Run
{
    int generation = 0;
    int repeatIntervalMs = 0;
    bool endless = false;
    int passes = 1;
    int passesDone = 0;
    InputJitterSettings jitter;
    bool anchorOn = false;
    QPointF anchorOffset;

    // Single-track pointer jitter.
    QPointF pointerJitter;
    bool pointerJitterActive = false;

    // Multi-track: the buckets by time, the cursor into their times, and
    // each recorded track's jitter and pressed mark.
    bool multiTrack = false;
    QMap<int, QList<QVariantMap>> buckets;
    QList<int> bucketTimes;
    int bucketIndex = 0;
    QHash<int, QPointF> trackJitter;
    QHash<int, bool> trackPressed;

    // What this playback holds down on the phone, to lift when it ends.
    bool mouseDown = false;
    QPointF mousePoint;
    int mouseButton = 0;
    QSize mouseSize;
    bool pinchDown = false;
    double pinch[4] = {0, 0, 0, 0};
    int pinchButton = 0;
    int pinchButtons = 0;
    QSize pinchSize;
    struct HeldKey
    {
        int modifiers = 0;
        QString text;
    };
    QMap<int, HeldKey> keysDown;
    QList<int> gamepadButtonsDown;
};

MacroPlayback::MacroPlayback(Device *device) : QObject(device), m_device(device) {}

MacroPlayback::~MacroPlayback() = default;

void MacroPlayback::armCursorAnchor(double xRatio, double yRatio)
{
    m_anchorArmed = true;
    m_anchorPoint = QPointF(clampRatio(xRatio), clampRatio(yRatio));
}

bool MacroPlayback::showSizeFor(QSize *size) const
{
    const QSize show = m_device->showSize();
    if (show.width() >= 1 && show.height() >= 1) {
        *size = show;
        return true;
    }
    const QSize frame = m_device->frameSize();
    if (frame.width() >= 1 && frame.height() >= 1) {
        *size = frame;
        return true;
    }
    return false;
}

bool MacroPlayback::connected(QSize *size) const
{
    return m_device->controller() && m_device->running() && showSizeFor(size);
}

bool MacroPlayback::start()
{
    MacroProfile *macro = m_device->currentMacroProfile();
    if (!macro || macro->eventCount() <= 0) {
        m_device->notifyError(deviceText("No Macro"));
        return false;
    }
    QSize size;
    if (!connected(&size)) {
        m_device->notifyError(deviceText("Not Connected"));
        return false;
    }
    if (m_playing)
        return true;

    m_playing = true;
    m_eventIndex = 0;
    ++m_generation;
    Q_EMIT m_device->isMacroPlayingChanged();

    auto run = std::make_shared<Run>();
    run->generation = m_generation;
    run->repeatIntervalMs = std::max(0, macro->repeatIntervalMs());
    run->endless = macro->repeatEnabled() && macro->repeatCount() == 0;
    run->passes = macro->repeatEnabled() && macro->repeatCount() >= 2 ? macro->repeatCount() : 1;
    run->jitter = macroInputJitterSettings();

    const bool anchorOn = m_anchorArmed;
    const QPointF cursor = m_anchorPoint;
    m_anchorArmed = false;
    m_anchorPoint = QPointF(0.5, 0.5);

    const QList<QVariantMap> &events = macro->eventList();
    QPointF macroAnchor;
    if (anchorOn) {
        auto press = std::find_if(events.cbegin(), events.cend(), [](const QVariantMap &e) {
            return e.value(kKind).toString() == kMouse && e.value(kEventType).toInt() == kPress;
        });
        if (press == events.cend()) {
            m_device->notifyError(deviceText("No Macro"));
            stop();
            return false;
        }
        macroAnchor = QPointF(press->value(QStringLiteral("xRatio")).toDouble(),
                              press->value(QStringLiteral("yRatio")).toDouble());
        run->anchorOn = true;
        run->anchorOffset = cursor - macroAnchor;
    }
    KV_DEBUG(logGamepad) << "Device::playCurrentMacro anchor mode"
                         << "device" << m_device->adbConnectionSerial() << "useCursorAnchor" << boolText(anchorOn)
                         << "cursorAnchorRatio" << cursor << "macroAnchorRatio" << macroAnchor
                         << "macroAnchorOffset" << run->anchorOffset;

    run->multiTrack = std::any_of(events.cbegin(), events.cend(), [](const QVariantMap &e) {
        return e.value(kKind).toString() == kMouse && e.contains(kTrackId);
    });
    KV_DEBUG(logDevice) << "Device::playCurrentMacro format detection"
                        << "device" << m_device->adbConnectionSerial() << "isMultiTrack"
                        << boolText(run->multiTrack) << "eventCount" << events.size();

    if (run->multiTrack) {
        int t = 0;
        for (const QVariantMap &event : events) {
            t = event.contains(kAbsTime) ? event.value(kAbsTime).toInt() : t + event.value(kDelay).toInt();
            run->buckets[t].append(event);
        }
        const int earliest = run->buckets.firstKey();
        if (earliest > 0) {
            QMap<int, QList<QVariantMap>> shifted;
            for (auto it = run->buckets.cbegin(); it != run->buckets.cend(); ++it)
                shifted.insert(it.key() - earliest, it.value());
            run->buckets = std::move(shifted);
        }
        run->bucketTimes = run->buckets.keys();
    }
    m_run = run;
    schedule(run, 0);
    return true;
}

void MacroPlayback::stop()
{
    if (!m_playing)
        return;
    const std::shared_ptr<Run> run = std::move(m_run);
    m_run.reset();
    if (Controller *controller = m_device->controller())
        controller->releaseMacroTrackPointers(true);
    m_playing = false;
    m_eventIndex = 0;
    ++m_generation;
    if (run)
        releaseHeldInput(*run);
    Q_EMIT m_device->isMacroPlayingChanged();
}

void MacroPlayback::releaseHeldInput(Run &run)
{
    Controller *controller = m_device->controller();
    const QPointer<Device> device(m_device);
    if (controller) {
        const TouchOriginKindOverride origin = controller->overrideTouchOriginKind(int(TouchOriginKind::Macro));
        if (run.mouseDown)
            controller->handleMouseEventWithSize(kRelease, run.mousePoint.x(), run.mousePoint.y(), run.mouseButton, 0,
                                                 run.mouseSize.width(), run.mouseSize.height());
        if (run.pinchDown)
            controller->endPinchGestureWithSize(run.pinch[0], run.pinch[1], run.pinch[2], run.pinch[3],
                                                run.pinchButton, run.pinchButtons, run.pinchSize.width(),
                                                run.pinchSize.height());
        for (auto it = run.keysDown.cbegin(); it != run.keysDown.cend(); ++it)
            controller->handleKeyEvent(kKeyRelease, it.key(), it.value().modifiers, it.value().text, false);
    }
    run.mouseDown = false;
    run.pinchDown = false;
    run.keysDown.clear();
    const QList<int> buttons = std::exchange(run.gamepadButtonsDown, {});
    for (int button : buttons) {
        if (!device)
            return;
        device->handleBoundGamepadButtonEvent(device->selectedGamepadId(), kButtonUp, button, 0.0f);
    }
}

void MacroPlayback::schedule(const std::shared_ptr<Run> &run, int delayMs)
{
    QTimer::singleShot(std::max(0, delayMs), m_device, [this, run] { step(run); });
}

void MacroPlayback::step(const std::shared_ptr<Run> &run)
{
    if (run->generation != m_generation || !m_playing)
        return;
    MacroProfile *macro = m_device->currentMacroProfile();
    if (!run->multiTrack && (!macro || macro->eventCount() <= 0)) {
        stop();
        return;
    }
    QSize size;
    if (!connected(&size)) {
        stop();
        m_device->notifyError(deviceText("Not Connected"));
        return;
    }
    Controller *controller = m_device->controller();
    if (run->multiTrack)
        bucketStep(run, controller, size);
    else
        singleTrackStep(run, controller, size);
}

void MacroPlayback::singleTrackStep(const std::shared_ptr<Run> &run, Controller *controller, const QSize &size)
{
    {
        const TouchOriginKindOverride origin = controller->overrideTouchOriginKind(int(TouchOriginKind::Macro));
        const QPointer<MacroProfile> macro(m_device->currentMacroProfile());
        playEvent(*run, controller, size, macro->eventAt(m_eventIndex), m_eventIndex);
        // Key mapping may have stopped or restarted playback from inside the event.
        if (run->generation != m_generation)
            return;
        ++m_eventIndex;
        if (macro && m_eventIndex < macro->eventCount()) {
            schedule(run, jitteredWait(run->jitter, macro->eventAt(m_eventIndex).value(kDelay).toInt()));
            return;
        }
    }
    finishPass(run, run->repeatIntervalMs);
}

void MacroPlayback::bucketStep(const std::shared_ptr<Run> &run, Controller *controller, const QSize &size)
{
    const int time = run->bucketTimes.at(run->bucketIndex);
    const QList<QVariantMap> &bucket = run->buckets[time];
    KV_DEBUG(logDevice) << "Device::playCurrentMacro multiTrack bucket"
                        << "device" << m_device->adbConnectionSerial() << "bucketTime" << time << "eventCount"
                        << bucket.size() << "totalBuckets" << run->bucketTimes.size();
    {
        const TouchOriginKindOverride origin = controller->overrideTouchOriginKind(int(TouchOriginKind::Macro));
        for (const QVariantMap &event : bucket) {
            playEvent(*run, controller, size, event, run->bucketIndex);
            if (run->generation != m_generation)
                return;
        }
    }
    ++run->bucketIndex;
    if (run->bucketIndex < run->bucketTimes.size()) {
        schedule(run, jitteredWait(run->jitter, run->bucketTimes.at(run->bucketIndex) - time));
        return;
    }
    run->bucketIndex = 0;
    finishPass(run, run->repeatIntervalMs + run->bucketTimes.first());
}

void MacroPlayback::finishPass(const std::shared_ptr<Run> &run, int restartDelayMs)
{
    ++run->passesDone;
    if (run->endless || run->passesDone < run->passes) {
        m_eventIndex = 0;
        schedule(run, restartDelayMs);
        return;
    }
    stop();
}

void MacroPlayback::playEvent(Run &run, Controller *controller, const QSize &size, const QVariantMap &event,
                              int index)
{
    const QString kind = event.value(kKind).toString();
    const double w = size.width();
    const double h = size.height();
    auto anchored = [&run](double v, bool horizontal) {
        if (!run.anchorOn)
            return v;
        return clampRatio(v + (horizontal ? run.anchorOffset.x() : run.anchorOffset.y()));
    };

    if (kind == kMouse) {
        const int type = event.value(kEventType).toInt();
        const int button = event.value(QStringLiteral("button")).toInt();
        const int buttons = event.value(QStringLiteral("buttons")).toInt();
        const QPointF recorded(event.value(QStringLiteral("xRatio")).toDouble(),
                               event.value(QStringLiteral("yRatio")).toDouble());
        const QPointF point(anchored(recorded.x(), true), anchored(recorded.y(), false));
        QPointF final = point;
        if (run.multiTrack) {
            const int track = event.value(kTrackId).toInt();
            if (type == kPress) {
                final = jitteredPoint(run.jitter, point);
                run.trackJitter[track] = final - point;
                run.trackPressed[track] = true;
            } else {
                if (run.trackPressed.value(track))
                    final = point + run.trackJitter.value(track);
                if (type == kRelease)
                    run.trackPressed[track] = false;
            }
            controller->handleMacroTrackMouseEventWithSize(track, type, button, buttons, final.x() * w,
                                                           final.y() * h, w, h);
        } else {
            if (type == kPress) {
                final = jitteredPoint(run.jitter, point);
                run.pointerJitter = final - point;
                run.pointerJitterActive = true;
            } else if (run.pointerJitterActive) {
                final = point + run.pointerJitter;
            }
            KV_DEBUG(logDevice) << "Device::playCurrentMacro mouse"
                                << "device" << m_device->adbConnectionSerial() << "eventIndex" << index
                                << "eventType" << type << "originalXRatio" << recorded.x() << "originalYRatio"
                                << recorded.y() << "finalXRatio" << final.x() << "finalYRatio" << final.y() << "x"
                                << final.x() * w << "y" << final.y() * h << "showSize" << size << "useCursorAnchor"
                                << boolText(run.anchorOn) << "pointerJitterActive"
                                << boolText(run.pointerJitterActive) << "pointerJitter" << run.pointerJitter;
            controller->handleMouseEventWithSize(type, final.x() * w, final.y() * h, button, buttons, w, h);
            if (type == kPress || (type == kMove && run.mouseDown)) {
                run.mouseDown = true;
                run.mousePoint = QPointF(final.x() * w, final.y() * h);
                run.mouseButton = button;
                run.mouseSize = size;
            } else if (type == kRelease) {
                run.mouseDown = false;
                run.pointerJitterActive = false;
                run.pointerJitter = QPointF();
            }
        }
        return;
    }

    if (kind == kPinch) {
        const int type = event.value(kEventType).toInt();
        if (type != kPress && type != kMove && type != kRelease)
            return;
        const int button = event.value(QStringLiteral("button")).toInt();
        const int buttons = event.value(QStringLiteral("buttons")).toInt();
        const double x = jitterCoordinate(run.jitter, anchored(event.value(QStringLiteral("xRatio")).toDouble(), true)) * w;
        const double y = jitterCoordinate(run.jitter, anchored(event.value(QStringLiteral("yRatio")).toDouble(), false)) * h;
        const double cx =
            jitterCoordinate(run.jitter, anchored(event.value(QStringLiteral("centerXRatio")).toDouble(), true)) * w;
        const double cy =
            jitterCoordinate(run.jitter, anchored(event.value(QStringLiteral("centerYRatio")).toDouble(), false)) * h;
        if (type == kPress)
            controller->beginPinchGestureWithSize(x, y, cx, cy, button, buttons, w, h);
        else if (type == kMove)
            controller->updatePinchGestureWithSize(x, y, cx, cy, button, buttons, w, h);
        else
            controller->endPinchGestureWithSize(x, y, cx, cy, button, buttons, w, h);
        if (type != kMove)
            run.pinchDown = type == kPress;
        run.pinch[0] = x;
        run.pinch[1] = y;
        run.pinch[2] = cx;
        run.pinch[3] = cy;
        run.pinchButton = button;
        run.pinchButtons = buttons;
        run.pinchSize = size;
        return;
    }

    if (kind == kKey) {
        const int type = event.value(kEventType).toInt();
        const int key = event.value(QStringLiteral("key")).toInt();
        const int modifiers = event.value(QStringLiteral("modifiers")).toInt();
        const QString text = event.value(QStringLiteral("text")).toString();
        if (type == kKeyPress)
            run.keysDown.insert(key, {modifiers, text});
        else if (type == kKeyRelease)
            run.keysDown.remove(key);
        controller->handleKeyEvent(type, key, modifiers, text, false);
        return;
    }

    if (kind == kGamepadButton) {
        const int action = event.value(QStringLiteral("action")).toInt();
        const int button = event.value(QStringLiteral("button")).toInt();
        run.gamepadButtonsDown.removeAll(button);
        if (action == kButtonDown)
            run.gamepadButtonsDown.append(button);
        m_device->handleBoundGamepadButtonEvent(m_device->selectedGamepadId(), action, button,
                                                float(event.value(QStringLiteral("value")).toDouble()));
        return;
    }

    if (kind == kGamepadAxis) {
        const int axis = event.value(QStringLiteral("axis")).toInt();
        const float value = float(event.value(QStringLiteral("value")).toDouble());
        KV_DEBUG(logGamepad) << "Device::playCurrentMacro gamepadAxis"
                             << "device" << m_device->adbConnectionSerial() << "axis" << axis << "value" << value
                             << "mode" << int(m_device->selectedGamepadMode()) << "eventIndex" << index;
        if (m_device->selectedGamepadMode() == Device::NativeGamepadMode)
            controller->updateGamepadAxisState(axis, value);
        else
            controller->replayMacroGamepadAxis(axis, value);
    }
}
