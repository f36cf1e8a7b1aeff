// The game-controller side of the key-mapping handler: the routing of
// buttons, axes and motion samples to the mappers, with what belongs to no
// single mapper (repeated presses, rumble, grid select, layer switches, stick
// speed and cursor toggles, cursor clicks, macros at the app cursor and stick
// anchors).
#include "keymapping/KeyMappingHandler.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "keymapping/GamepadButtonMapper.h"
#include "keymapping/GamepadMotionCameraMapper.h"
#include "keymapping/GamepadMotionSample.h"
#include "keymapping/GamepadStickMapper.h"
#include "keymapping/GridSelectLayout.h"
#include "keymapping/KeyMappingProfile.h"
#include "keymapping/MappingFeedbackKind.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>

#include <chrono>
#include <limits>
#include <optional>

namespace {

constexpr int kGamepadButtonPress = 0;
// An axis counts as pressed from this value on; NaN never does.
constexpr float kAxisPressedValue = 0.5f;
// Stick and trigger inputs bound by the stick parameters.
constexpr int kBindByButton = 0;
constexpr int kBindByAxis = 1;
constexpr int kDpadUp = 11;
constexpr int kDpadDown = 12;
constexpr int kDpadLeft = 13;
constexpr int kDpadRight = 14;

const char *boolText(bool v)
{
    return v ? "true" : "false";
}

// One motion message kind, limited for every handler of the process
// together: the first is always written, then one whenever more than 249 ms
// passed since the last.
class MotionLineLimit
{
public:
    bool due(qint64 nowMs)
    {
        if (m_lastMs != kNever && nowMs - m_lastMs <= 249)
            return false;
        m_lastMs = nowMs;
        return true;
    }

private:
    static constexpr qint64 kNever = std::numeric_limits<qint64>::min();
    qint64 m_lastMs = kNever;
};

MotionLineLimit &noProfileLineLimit()
{
    static MotionLineLimit limit;
    return limit;
}

MotionLineLimit &resultLineLimit()
{
    static MotionLineLimit limit;
    return limit;
}

QList<GamepadMappingItem> activeGamepadMappings(const KeyMappingProfile *profile)
{
    const int active = profile->activeLayerIndex();
    if (active < 0 || active >= profile->layerList().size())
        return {};
    return profile->layerList().at(active).gamepadMappings;
}

} // namespace

KeyMappingProfile *KeyMappingHandler::currentProfile() const
{
    return m_currentProfileCallback ? m_currentProfileCallback() : nullptr;
}

qint64 KeyMappingHandler::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool KeyMappingHandler::handleGamepadButtonMapping(int action, int button)
{
    KeyMappingProfile *profile = currentProfile();
    if (!profile)
        return false;
    const bool press = action == kGamepadButtonPress;
    if (press) {
        // A controller that repeats its press events must not repeat actions.
        if (m_heldGamepadButtons.contains(button)) {
            KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadButtonMapping ignore repeated down"
                                 << "button" << button;
            return true;
        }
        m_heldGamepadButtons.insert(button);
    } else {
        m_heldGamepadButtons.remove(button);
    }

    // A copy: what runs below may outlive the profile's lists.
    std::optional<GamepadMappingItem> mapping;
    if (const GamepadMappingItem *found = profile->findActiveGamepadButtonMapping(button))
        mapping = *found;

    const QString source = QStringLiteral("button:%1").arg(button);
    if (press) {
        pressGamepadRumble(source, mapping ? &*mapping : nullptr);
    } else {
        m_rumbleState.heldLevels.remove(source);
        updateGamepadRumble();
    }

    if (!mapping || mapping->type != MIT_SWITCH_LAYER) {
        // The first layer's Switch Layer button works in every layer that
        // has no mapping of its own for that button.
        bool baseLayerSwitch = false;
        if (!mapping && profile->activeLayerIndex() != 0) {
            const GamepadMappingItem *base = profile->findGamepadButtonMappingForLayer(0, button);
            if (base && base->type == MIT_SWITCH_LAYER) {
                mapping = *base;
                baseLayerSwitch = true;
            }
        }
        if (!baseLayerSwitch && handleGridSelectDirection(profile, !press, button))
            return true;
    }

    bool handled = false;
    if (press)
        applyButtonToggles(profile, button, &handled);

    if (mapping) {
        switch (mapping->type) {
        case MIT_PLAY_MACRO:
            if (mapping->data.macro().triggerAtCursor != 0)
                return press ? playMacroAtCursor(*mapping, button) : true;
            break;
        case MIT_STICK_ANCHOR:
            return press ? toggleStickAnchor(*mapping, button) : true;
        case MIT_SWITCH_LAYER:
            return press ? switchLayer(profile, button) : true;
        case MIT_GRID_SELECT:
            if (press)
                confirmGridSelect(profile, *mapping);
            return true;
        default:
            break;
        }
    }
    const bool consumed = m_gamepadButtonMapper->handleButtonMapping(profile, action, button);
    return consumed || handled;
}

void KeyMappingHandler::applyButtonToggles(KeyMappingProfile *profile, int button, bool *handled)
{
    const QList<GamepadMappingItem> mappings = activeGamepadMappings(profile);
    // A camera's speed toggle acts whether or not the camera is switched on.
    for (const GamepadMappingItem &m : mappings) {
        const GamepadStickParams p = m.data.stickParams();
        if (m.type != MIT_STICK_CAMERA || p.speedToggleInputType != kBindByButton || p.speedToggleButton < 0
            || p.speedToggleButton != button)
            continue;
        const bool fast = m_stickMapper->toggleLookStickSpeedMode(m.stick);
        KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadButtonMapping stick speedToggle"
                             << "button" << button << "stickSource" << m.stick << "isFastMode" << boolText(fast);
        *handled = true;
    }
    for (const GamepadMappingItem &m : mappings) {
        const GamepadStickParams p = m.data.stickParams();
        if (!m.enabled || m.type != MIT_STICK_CURSOR_MODE || p.cursorToggleButton < 0
            || p.cursorToggleButton != button)
            continue;
        const bool active = m_stickMapper->toggleCursorMode(profile, m.stick);
        KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadButtonMapping cursor toggle"
                             << "button" << button << "stickSource" << m.stick << "active" << boolText(active);
        *handled = true;
    }
    for (const GamepadMappingItem &m : mappings) {
        const GamepadStickParams p = m.data.stickParams();
        if (!m.enabled || m.type != MIT_STICK_CURSOR_MODE || p.clickInputType != kBindByButton
            || p.cursorClickButton < 0 || p.cursorClickButton != button
            || !m_stickMapper->isCursorModeActive(profile, m.stick))
            continue;
        KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadButtonMapping cursor click button"
                             << "button" << button << "stickSource" << m.stick;
        *handled = true;
        clickAtCursor(m);
    }
}

void KeyMappingHandler::clickAtCursor(const GamepadMappingItem &mapping)
{
    const QSize size = m_viewSizeCallback();
    if (size.width() <= 0 || size.height() <= 0 || !m_stickMapper->triggerCursorClick(mapping))
        return;
    const QPointF pos = m_stickMapper->currentCursorPosition();
    const double x = pos.x() / size.width();
    const double y = pos.y() / size.height();
    Q_EMIT mappingFeedbackTriggered(MappingFeedbackTap, x, y, x, y);
}

bool KeyMappingHandler::playMacroAtCursor(const GamepadMappingItem &mapping, int button)
{
    const QSize size = m_viewSizeCallback();
    KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadButtonMapping macro at cursor"
                         << "button" << button << "profile" << mapping.macroProfileName << "showSize" << size;
    if (size.width() < 1 || size.height() < 1)
        return true;
    const QPointF pos = m_stickMapper->currentCursorPosition();
    KV_DEBUG(logGamepad) << "Trigger macro at cursor"
                         << "profile" << mapping.macroProfileName << "cursorX" << pos.x() << "cursorY" << pos.y();
    const double x = pos.x() / size.width();
    const double y = pos.y() / size.height();
    m_playMacroCallback(mapping.macroProfileId, mapping.macroProfileName, false, true, x, y);
    Q_EMIT mappingFeedbackTriggered(MappingFeedbackMacro, x, y, x, y);
    return true;
}

bool KeyMappingHandler::toggleStickAnchor(const GamepadMappingItem &mapping, int button)
{
    const StickAnchorActionData anchor = mapping.data.stickAnchor();
    const int stick = anchor.targetStickSource == 1 ? 1 : 0;
    // A button that anchored the other stick moves its anchor here.
    for (auto it = m_stickAnchorButtons.begin(); it != m_stickAnchorButtons.end();) {
        if (it.value() == button && it.key() != stick) {
            m_stickMapper->clearStickAnchorPosition(it.key());
            it = m_stickAnchorButtons.erase(it);
        } else {
            ++it;
        }
    }
    const int recorded = m_stickAnchorButtons.value(stick, 0);
    if (recorded == button && m_stickMapper->hasStickAnchor(stick)) {
        m_stickMapper->clearStickAnchorPosition(stick);
        m_stickAnchorButtons.remove(stick);
        return true;
    }
    m_stickMapper->setStickAnchorPosition(stick, anchor.x, anchor.y);
    m_stickAnchorButtons.insert(stick, button);
    Q_EMIT mappingFeedbackTriggered(MappingFeedbackAnchor, anchor.x, anchor.y, anchor.x, anchor.y);
    return true;
}

bool KeyMappingHandler::switchLayer(KeyMappingProfile *profile, int button)
{
    const int oldLayer = profile->activeLayerIndex();
    KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadButtonMapping release stick mappings before cycle layer"
                         << "button" << button << "oldLayer" << oldLayer;
    // The last stick values stay, so sticks held through the switch act on
    // the new layer's mappings at once.
    m_stickMapper->releaseAllStickTouches(false);
    profile->cycleActiveLayer();
    m_stickMapper->redispatchHeldSticks(profile);
    KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadButtonMapping cycle layer"
                         << "button" << button << "oldLayer" << oldLayer << "newLayer"
                         << profile->activeLayerIndex();
    return true;
}

void KeyMappingHandler::checkGridSelectCache(KeyMappingProfile *profile)
{
    if (m_gridSelectProfile == profile && m_gridSelectLayerGeneration == profile->layerSwitchGeneration())
        return;
    m_gridSelectProfile = profile;
    m_gridSelectLayerGeneration = profile->layerSwitchGeneration();
    m_gridSelectCells.clear();
}

void KeyMappingHandler::confirmGridSelect(KeyMappingProfile *profile, const GamepadMappingItem &mapping)
{
    checkGridSelectCache(profile);
    const GridSelectLayout layout(mapping.data.gridSelect());
    const GridSelectCell cell = layout.clamp(m_gridSelectCells.value(mapping.id));
    const QPointF centre = layout.cellCenter(cell);
    KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadButtonMapping grid select tap"
                         << "mappingId" << mapping.id << "row" << cell.row << "column" << cell.column
                         << "centerX" << centre.x() << "centerY" << centre.y();
    m_gamepadButtonMapper->tapGridSelectCell(mapping, centre);
}

bool KeyMappingHandler::handleGridSelectDirection(KeyMappingProfile *profile, bool released, int button)
{
    if (button < kDpadUp || button > kDpadRight)
        return false;
    // A release is owed whenever its press was consumed, even if the grid
    // has gone since.
    if (released)
        return m_pressedGridSelectButtons.remove(button);
    if (!profile)
        return false;
    std::optional<GamepadMappingItem> grid;
    for (const GamepadMappingItem &m : activeGamepadMappings(profile)) {
        if (m.enabled && m.type == MIT_GRID_SELECT) {
            grid = m;
            break;
        }
    }
    if (!grid)
        return false;
    m_pressedGridSelectButtons.insert(button);
    checkGridSelectCache(profile);
    const GridSelectLayout layout(grid->data.gridSelect());
    GridSelectCell cell = layout.clamp(m_gridSelectCells.value(grid->id));

    const bool scrollDown = button == kDpadDown && cell.row == layout.rows() - 1;
    const bool scrollUp = button == kDpadUp && cell.row == 0;
    if (scrollDown || scrollUp) {
        // Past the edge row the content moves instead of the selection.
        const GridSelectLayout::Path path = layout.scrollPath(cell.column, scrollDown);
        const bool started = m_gamepadButtonMapper->scrollGridSelect(*grid, path.start, path.end);
        KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGridSelectDirection scroll"
                             << "mappingId" << grid->id << "button" << button << "started" << boolText(started)
                             << "path" << path.start << path.end;
        return true;
    }
    switch (button) {
    case kDpadDown:
        ++cell.row;
        break;
    case kDpadUp:
        --cell.row;
        break;
    case kDpadLeft:
        --cell.column;
        break;
    default:
        ++cell.column;
        break;
    }
    cell = layout.clamp(cell);
    m_gridSelectCells.insert(grid->id, cell);
    KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGridSelectDirection"
                         << "mappingId" << grid->id << "button" << button << "row" << cell.row << "column"
                         << cell.column;
    Q_EMIT gridSelectCellChanged(grid->id, cell.row, cell.column);
    return true;
}

bool KeyMappingHandler::axisRoseIn(QMap<int, bool> &states, int axis, bool pressed)
{
    const auto it = states.find(axis);
    if (it == states.end()) {
        if (!pressed)
            return false;
        states.insert(axis, true);
        return true;
    }
    const bool previous = *it;
    *it = pressed;
    return pressed && !previous;
}

bool KeyMappingHandler::handleGamepadAxisMapping(int axis, float value)
{
    KeyMappingProfile *profile = currentProfile();
    if (!profile)
        return false;
    const bool wasHeld = m_heldGamepadAxes.contains(axis);
    const bool pressed = value >= kAxisPressedValue;
    const QString source = QStringLiteral("axis:%1").arg(axis);
    if (pressed && !wasHeld) {
        pressGamepadRumble(source, profile->findActiveGamepadAxisMapping(axis));
    } else if (!pressed && wasHeld) {
        m_rumbleState.heldLevels.remove(source);
        updateGamepadRumble();
    }
    if (pressed)
        m_heldGamepadAxes.insert(axis);
    else
        m_heldGamepadAxes.remove(axis);

    bool handled = m_gamepadButtonMapper->handleAxisMapping(profile, axis, value);
    handled = m_stickMapper->handleStickAxis(profile, axis, GamepadStickMapper::kLiveInput, value) || handled;

    const QList<GamepadMappingItem> mappings = activeGamepadMappings(profile);
    if (axisRoseIn(m_speedToggleAxisStates, axis, pressed)) {
        for (const GamepadMappingItem &m : mappings) {
            const GamepadStickParams p = m.data.stickParams();
            if (m.type != MIT_STICK_CAMERA || p.speedToggleInputType != kBindByAxis || p.speedToggleAxisValue != axis)
                continue;
            const bool fast = m_stickMapper->toggleLookStickSpeedMode(m.stick);
            KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadAxisMapping speed toggle axis trigger"
                                 << "axis" << axis << "stickSource" << m.stick << "isFastMode" << boolText(fast);
            handled = true;
        }
    }
    if (!axisRoseIn(m_cursorClickAxisStates, axis, pressed))
        return handled;
    for (const GamepadMappingItem &m : mappings) {
        const GamepadStickParams p = m.data.stickParams();
        if (!m.enabled || m.type != MIT_STICK_CURSOR_MODE || p.clickInputType != kBindByAxis
            || p.cursorClickAxisValue != axis || !m_stickMapper->isCursorModeActive(profile, m.stick))
            continue;
        KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadAxisMapping cursor click axis trigger"
                             << "axis" << axis << "stickSource" << m.stick;
        clickAtCursor(m);
        handled = true;
    }
    return handled;
}

bool KeyMappingHandler::replayGamepadAxisMapping(int axis, float value)
{
    // Every finger taken while the value plays back belongs to the macro.
    const TouchOriginKindOverride forced(&m_pointerPool, TouchOriginKind::Macro);
    KeyMappingProfile *profile = currentProfile();
    if (!profile)
        return false;
    const bool button = m_gamepadButtonMapper->handleAxisMapping(profile, axis, value);
    const bool stick = m_stickMapper->handleStickAxis(profile, axis, GamepadStickMapper::kReplayInput, value);
    return button || stick;
}

bool KeyMappingHandler::handleGamepadMotionMapping(const GamepadMotionSample &sample)
{
    KeyMappingProfile *profile = currentProfile();
    if (!profile) {
        KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadMotionMapping no profile"
                             << "source" << sample.source << "yawRate" << sample.yawRate << "pitchRate"
                             << sample.pitchRate << "rollRate" << sample.rollRate << "timestamp"
                             << sample.timestamp;
        if (noProfileLineLimit().due(now()))
            qWarning() << "GamepadMotionHandler no-profile"
                       << "source" << sample.source << "yaw" << sample.yawRate << "pitch" << sample.pitchRate
                       << "timestamp" << sample.timestamp;
        return false;
    }
    const bool handled = m_motionCamera->handleMotionMapping(profile, sample);
    KV_DEBUG(logGamepad) << "KeyMappingHandler::handleGamepadMotionMapping"
                         << "source" << sample.source << "yawRate" << sample.yawRate << "pitchRate"
                         << sample.pitchRate << "rollRate" << sample.rollRate << "timestamp" << sample.timestamp
                         << "handled" << boolText(handled);
    if (resultLineLimit().due(now()))
        qInfo() << "GamepadMotionHandler result"
                << "source" << sample.source << "yaw" << sample.yawRate << "pitch" << sample.pitchRate
                << "handled" << handled << "timestamp" << sample.timestamp;
    return handled;
}

void KeyMappingHandler::pressGamepadRumble(const QString &source, const GamepadMappingItem *mapping)
{
    if (!mapping || !mapping->enabled || mapping->data.rumbleMode == GamepadRumbleOff)
        return;
    KV_DEBUG(logGamepad) << "KeyMappingHandler::pressGamepadRumble"
                         << "source" << source << "mode" << mapping->data.rumbleMode << "strength"
                         << mapping->data.rumbleStrength;
    m_rumbleState.apply(source, mapping->data.rumbleMode, mapping->data.rumbleStrength, now());
    updateGamepadRumble();
}

void KeyMappingHandler::updateGamepadRumble()
{
    const qint64 nowMs = now();
    // Recomputed when the pulse ends.
    if (m_rumbleState.pulseRunning(nowMs))
        m_rumbleTimer->start(int(m_rumbleState.pulseUntilMs - nowMs));
    const quint16 level = m_rumbleState.levelAt(nowMs);
    if (level == m_currentRumbleLevel)
        return;
    KV_DEBUG(logGamepad) << "KeyMappingHandler::updateGamepadRumble level changed"
                         << "from" << m_currentRumbleLevel << "to" << level;
    m_currentRumbleLevel = level;
    Q_EMIT gamepadRumbleChanged(level, level);
}

bool KeyMappingHandler::rumbleTimerActive() const
{
    return m_rumbleTimer->isActive();
}
