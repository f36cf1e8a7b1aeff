#include "keymapping/KeyMappingHandler.h"

#include "keymapping/GamepadButtonMapper.h"
#include "keymapping/GamepadMotionCameraMapper.h"
#include "keymapping/GamepadStickMapper.h"

#include "keymapping/KeyMappingProfile.h"
#include "keymapping/KeyboardButtonMapper.h"
#include "keymapping/MouseButtonMapper.h"

#include <QtCore/QTimer>

namespace {

constexpr int kKeyPress = 6;

// Qt modifier flags of the four modifier keys.
constexpr int kShiftModifier = 0x02000000;
constexpr int kControlModifier = 0x04000000;
constexpr int kAltModifier = 0x08000000;
constexpr int kMetaModifier = 0x10000000;

// A modifier key's own flag does not count when its key is compared.
int comparisonModifiers(int key, int modifiers)
{
    switch (key) {
    case Qt::Key_Shift:
        return modifiers & ~kShiftModifier;
    case Qt::Key_Control:
        return modifiers & ~kControlModifier;
    case Qt::Key_Meta:
        return modifiers & ~kMetaModifier;
    case Qt::Key_Alt:
        return modifiers & ~kAltModifier;
    default:
        return modifiers;
    }
}

QString keyboardBindingKey(int key, int modifiers)
{
    return QStringLiteral("keyboard:%1:%2").arg(key).arg(modifiers);
}

// Above 1 gives 1, else the larger of the value and 0; NaN gives 0.
double clampCursorCoordinate(double v)
{
    if (v > 1.0)
        return 1.0;
    return v >= 0.0 ? v : 0.0;
}

} // namespace

KeyMappingHandler::KeyMappingHandler(MappingTouchCallback touchCallback,
                                     MappingViewSizeCallback viewSizeCallback,
                                     MappingProfileCallback currentProfileCallback,
                                     MappingTouchRecordCallback touchRecordCallback,
                                     MappingPlayMacroCallback playMacroCallback,
                                     MappingRunZizoCallback runZizoCallback,
                                     MappingCursorPositionCallback cursorPositionCallback, QObject *parent)
    : QObject(parent)
    , m_touchCallback(std::move(touchCallback))
    , m_viewSizeCallback(std::move(viewSizeCallback))
    , m_currentProfileCallback(std::move(currentProfileCallback))
    , m_touchRecordCallback(std::move(touchRecordCallback))
    , m_playMacroCallback(std::move(playMacroCallback))
    , m_runZizoCallback(std::move(runZizoCallback))
{
    m_appCursor.onChanged = [this](const QPointF &position, bool visible) {
        if (m_keyboardMapper)
            m_keyboardMapper->updateAppCursorPos(position);
        Q_EMIT korvanCursorPositionChanged(position.x(), position.y(), visible);
    };

    m_keyboardMapper = std::make_unique<KeyboardButtonMapper>(
        touchWrapper(kButtonTrack), m_viewSizeCallback, &m_pointerPool, m_playMacroCallback,
        m_runZizoCallback, cursorPositionCallback, this);
    m_gamepadButtonMapper = std::make_unique<GamepadButtonMapper>(
        touchWrapper(kButtonTrack), m_viewSizeCallback, &m_pointerPool, m_playMacroCallback, m_runZizoCallback,
        this);
    m_stickMapper = std::make_unique<GamepadStickMapper>(touchWrapper(kStickTrack), &m_pointerPool,
                                                         m_viewSizeCallback, &m_appCursor, this);
    m_motionCamera = std::make_unique<GamepadMotionCameraMapper>(
        touchWrapper(kMotionTrack), &m_pointerPool, m_viewSizeCallback,
        [this] { return m_stickMapper->hasActiveCameraMapping(); },
        [this](int button) { return m_heldGamepadButtons.contains(button); },
        [this](double cx, double cy, double x, double y, bool active) {
            Q_EMIT mouseLookFeedbackChanged(cx, cy, x, y, active);
        },
        [this](int axis) { return m_heldGamepadAxes.contains(axis); });
    m_mouseMapper = std::make_unique<MouseButtonMapper>(touchWrapper(kButtonTrack), m_viewSizeCallback,
                                                        &m_pointerPool, m_playMacroCallback,
                                                        m_runZizoCallback, std::move(cursorPositionCallback),
                                                        this);

    m_rumbleTimer = new QTimer(this);
    m_rumbleTimer->setSingleShot(true);
    // A pulse of 120 ms ends on time, not up to 5 % off as a coarse timer may.
    m_rumbleTimer->setTimerType(Qt::PreciseTimer);
    connect(m_rumbleTimer, &QTimer::timeout, this, &KeyMappingHandler::updateGamepadRumble);

    m_pointerPool.layerResolver = [this](const QString &mappingId) -> qint32 {
        KeyMappingProfile *profile = currentProfile();
        return profile ? profile->layerIndexOfMapping(mappingId) : -1;
    };

    connect(m_keyboardMapper.get(), &KeyboardButtonMapper::inputObserved, this,
            &KeyMappingHandler::inputObserved);
    connect(m_keyboardMapper.get(), &KeyboardButtonMapper::mappingFeedbackTriggered, this,
            &KeyMappingHandler::mappingFeedbackTriggered);
    connect(m_keyboardMapper.get(), &KeyboardButtonMapper::keyboardStickFeedbackChanged, this,
            &KeyMappingHandler::keyboardStickFeedbackChanged);
    connect(m_gamepadButtonMapper.get(), &GamepadButtonMapper::mappingFeedbackTriggered, this,
            &KeyMappingHandler::mappingFeedbackTriggered);
    connect(m_mouseMapper.get(), &MouseButtonMapper::mouseReleaseTriggered, this,
            &KeyMappingHandler::mouseReleaseTriggered);
    connect(m_mouseMapper.get(), &MouseButtonMapper::mappingFeedbackTriggered, this,
            &KeyMappingHandler::mappingFeedbackTriggered);
    connect(m_stickMapper.get(), &GamepadStickMapper::stickFeedbackChanged, this,
            &KeyMappingHandler::gamepadStickFeedbackChanged);
    connect(m_stickMapper.get(), &GamepadStickMapper::lookStickSpeedModeChanged, this,
            &KeyMappingHandler::gamepadLookSpeedModeChanged);
    connect(m_stickMapper.get(), &GamepadStickMapper::stickAnchorStateChanged, this,
            &KeyMappingHandler::gamepadStickAnchorChanged);
}

KeyMappingHandler::~KeyMappingHandler() = default;

MappingTouchCallback KeyMappingHandler::touchWrapper(int track) const
{
    return [touch = m_touchCallback, record = m_touchRecordCallback, track](quint64 pointerId, int eventType,
                                                                             double x, double y) {
        touch(pointerId, eventType, x, y);
        if (record)
            record(track, eventType, x, y);
    };
}

bool KeyMappingHandler::handleKeyMapping(int eventType, int key, int modifiers, const QString &text,
                                         bool isAutoRepeat)
{
    Q_UNUSED(text);
    KeyMappingProfile *profile = currentProfile();
    if (!profile)
        return false;
    const int compared = comparisonModifiers(key, modifiers);
    const bool freshPress = eventType == kKeyPress && !isAutoRepeat;

    const int active = profile->activeLayerIndex();
    if (freshPress && active >= 0 && active < profile->layerList().size()) {
        for (const MouseMappingItem &mouse : profile->layerList().at(active).mouseMappings) {
            if (!mouse.enabled || mouse.type != MIT_MOUSE_LOOK)
                continue;
            const MouseLookActionData look = mouse.data.mouseLook();
            if (look.speedToggleInputType == 1 && key == look.speedToggleKeyCode
                && compared == look.speedToggleKeyModifiers) {
                Q_EMIT mouseLookSpeedToggleTriggered();
                return true;
            }
            if (look.releaseInputType == 1 && key == look.releaseKeyCode
                && compared == look.releaseKeyModifiers) {
                Q_EMIT mouseReleaseTriggered(true, keyboardBindingKey(key, compared));
                return true;
            }
        }
    }

    if (const MappingItem *item = profile->findActiveMapping(key, modifiers)) {
        if (item->type == MIT_MOUSE_RELEASE) {
            if (freshPress)
                Q_EMIT mouseReleaseTriggered(false, QString());
            return true;
        }
        if (item->type == MIT_TOUCH && item->releaseMouse && freshPress && item->data.touch().count == 1)
            Q_EMIT mouseReleaseTriggered(true, keyboardBindingKey(key, modifiers));
    }
    return m_keyboardMapper->handleKeyEvent(profile, eventType, key, modifiers, isAutoRepeat);
}

bool KeyMappingHandler::handleMouseButtonMapping(int button, bool pressed)
{
    KeyMappingProfile *profile = currentProfile();
    return profile && m_mouseMapper->handleMouseButton(profile, button, pressed);
}

bool KeyMappingHandler::handleMouseWheelMapping(int wheelCode, const QPointF &position,
                                                const QSize &viewSize, double magnitude)
{
    KeyMappingProfile *profile = currentProfile();
    return profile && m_mouseMapper->handleMouseWheel(profile, wheelCode, position, viewSize, magnitude);
}

void KeyMappingHandler::updateSystemCursorPos(const QPointF &ratio)
{
    m_keyboardMapper->updateSystemCursorPos(ratio);
}

bool KeyMappingHandler::setKorvanCursorPosition(const QPointF &ratio, bool visible)
{
    m_appCursor.position = QPointF(clampCursorCoordinate(ratio.x()), clampCursorCoordinate(ratio.y()));
    m_appCursor.hasPosition = true;
    m_appCursor.visible = visible;
    m_appCursor.onChanged(m_appCursor.position, m_appCursor.visible);
    return true;
}

void KeyMappingHandler::releaseAllHeldMappings(bool resetPointerPool)
{
    m_keyboardMapper->releaseAllHeld();
    m_gamepadButtonMapper->releaseAllMappings();
    m_stickMapper->releaseAllStickTouches(true);
    m_motionCamera->releasePointer();
    m_mouseMapper->releaseAll();
    m_heldGamepadButtons.clear();
    m_heldGamepadAxes.clear();
    m_stickAnchorButtons.clear();
    m_rumbleState.reset();
    updateGamepadRumble();
    m_speedToggleAxisStates.clear();
    m_cursorClickAxisStates.clear();
    // The app cursor and the grid selections stay.
    if (resetPointerPool)
        m_pointerPool.clear();
}
