#include "device/session/QtInputAdapter.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "device/session/InputRouter.h"
#include "device/session/LocalInputRecords.h"
#include "platform/SyntheticInput.h"

#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

// Process-wide: the adapter whose capture is on, and the pointer-restore claim.
QPointer<QtInputAdapter> g_captureOwner;
QPointer<QObject> g_claimOwner;
int g_claimCounter = 0;
int g_currentClaimId = 0;

constexpr double kTinyDelta = 0.01;
// A first delta this large after a start is the cursor's jump into the view.
constexpr double kFirstSampleJumpLimit = 120.0;
// Recentre once the pointer comes this close to the view's edge.
constexpr double kRecentreMargin = 8.0;
constexpr qint64 kCadenceReportMs = 1000;

// Pinch phases of the views (Qt's mouse event types).
constexpr int kPinchPress = 2;
constexpr int kPinchMove = 5;

int roundAway(double v)
{
    return int(std::lround(v));
}

int recordButtonForQtButton(int button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 3;
    case Qt::BackButton:
        return 4;
    case Qt::ForwardButton:
        return 5;
    default:
        return 0;
    }
}

} // namespace

QtInputAdapter::QtInputAdapter(Device *device, QObject *parent)
    : QObject(parent), m_device(device), m_router(new InputRouter(this)), m_releaseTimer(new QTimer(this)),
      m_flushTimer(new QTimer(this)), m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    for (QTimer *timer : {m_releaseTimer, m_flushTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(m_releaseTimer, &QTimer::timeout, this, &QtInputAdapter::releaseLookPointer);
    connect(m_flushTimer, &QTimer::timeout, this, &QtInputAdapter::flushPendingDeltas);
}

QtInputAdapter::~QtInputAdapter()
{
    stopMouseLookRelativeCapture(false);
}

qint64 QtInputAdapter::now() const
{
    return m_now();
}

void QtInputAdapter::setClock(std::function<qint64()> nowMs)
{
    m_now = std::move(nowMs);
}

void QtInputAdapter::setSyntheticInput(SyntheticInput *input)
{
    if (m_input == input)
        return;
    if (m_input) {
        m_input->setRawPointerListening(false);
        disconnect(m_input, nullptr, this, nullptr);
    }
    m_input = input;
    if (!m_input)
        return;
    connect(m_input, &SyntheticInput::rawPointerMotion, this, &QtInputAdapter::handleRawMotion);
    connect(m_input, &SyntheticInput::rawPointerButton, this, &QtInputAdapter::handleRawButton);
    connect(m_input, &SyntheticInput::rawPointerListenerReenabled, this, [] {
        KV_DEBUG(logDevice) << "Mouse look relative event tap re-enabled";
    });
    connect(m_input, &QObject::destroyed, this, [this, input] {
        if (m_input == input)
            m_input = nullptr;
    });
}

QString QtInputAdapter::serialForLog() const
{
    return m_device ? m_device->adbConnectionSerial() : QStringLiteral("<null>");
}

bool QtInputAdapter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    Q_UNUSED(result);
    return false;
}

// ---- Desktop events ----------------------------------------------------------

void QtInputAdapter::handleQtKeyEvent(int eventType, int key, int modifiers, const QString &text, bool isAutoRepeat)
{
    if (!m_device || !m_router)
        return;
    LocalKeyEvent event;
    event.origin = LocalInputOrigin::View;
    event.key = key;
    event.modifiers = modifiers;
    event.autoRepeat = isAutoRepeat;
    event.released = eventType == QEvent::KeyRelease ? 1 : 0;
    event.time = now();
    m_router->handleKeyEvent(m_device->controller(), event, text);
}

void QtInputAdapter::handleQtMouseEventWithSize(int eventType, double x, double y, int button, int buttons,
                                                double showWidth, double showHeight)
{
    if (!m_device || !m_router)
        return;
    if (eventType == QEvent::MouseMove) {
        const LocalMouseMoveEvent event{LocalInputOrigin::View, buttons, x, y, now()};
        m_router->handleMouseMoveEvent(m_device->controller(), event, showWidth, showHeight);
        return;
    }
    LocalMouseButtonEvent event;
    event.origin = LocalInputOrigin::View;
    event.button = recordButtonForQtButton(button);
    event.buttons = buttons;
    event.x = x;
    event.y = y;
    event.released = eventType == QEvent::MouseButtonRelease ? 1 : 0;
    event.time = now();
    m_router->handleMouseButtonEvent(m_device->controller(), event, showWidth, showHeight);
}

bool QtInputAdapter::handleQtWheelEventWithSize(double x, double y, double angleDeltaX, double angleDeltaY,
                                                int buttons, double showWidth, double showHeight)
{
    if (!m_device || !m_router)
        return false;
    const LocalWheelEvent event{LocalInputOrigin::View, buttons, x, y, angleDeltaX, angleDeltaY, now()};
    return m_router->handleWheelEvent(m_device->controller(), event, showWidth, showHeight);
}

void QtInputAdapter::handleQtTextInput(const QString &text)
{
    if (!m_device || !m_router || text.isEmpty())
        return;
    m_router->handleTextInput(m_device->controller(), LocalTextInput{LocalInputOrigin::View, text, now()});
}

void QtInputAdapter::handleQtPinchAction(int phase, double x, double y, double centerX, double centerY, int button,
                                         int buttons, double showWidth, double showHeight)
{
    if (!m_device || !m_router)
        return;
    LocalPinchEvent event;
    event.origin = LocalInputOrigin::ViewPinch;
    event.phase = phase == kPinchPress  ? LocalPinchEvent::Begin
                  : phase == kPinchMove ? LocalPinchEvent::Update
                                        : LocalPinchEvent::End;
    event.x = x;
    event.y = y;
    event.centerX = centerX;
    event.centerY = centerY;
    event.button = button;
    event.buttons = buttons;
    m_router->handlePinchEvent(m_device->controller(), event, showWidth, showHeight);
}

// ---- The cursor ------------------------------------------------------------------

void QtInputAdapter::moveCursorToGlobal(double globalX, double globalY)
{
    const QPoint target(roundAway(globalX), roundAway(globalY));
    if (m_input)
        m_input->warpCursor(QPointF(target));
    QCursor::setPos(target);
}

QPointF QtInputAdapter::confineCursorToGlobalRect(double globalX, double globalY, double width, double height)
{
    const QPointF position = QCursor::pos();
    if (!(width - 2 > 0) || !(height - 2 > 0))
        return position;
    const QPointF bounded(std::clamp(position.x(), globalX + 1, globalX + 1 + (width - 2)),
                          std::clamp(position.y(), globalY + 1, globalY + 1 + (height - 2)));
    if (qFuzzyCompare(bounded, position))
        return position;
    const QPoint rounded(roundAway(bounded.x()), roundAway(bounded.y()));
    if (m_input) {
        m_input->warpCursor(QPointF(rounded));
        m_input->setCursorDetached(false);
    } else {
        QCursor::setPos(rounded);
    }
    return bounded;
}

// ---- Pointer-restore claim -------------------------------------------------------

int QtInputAdapter::claimPointerRestore()
{
    g_claimOwner = this;
    g_currentClaimId = ++g_claimCounter;
    return g_currentClaimId;
}

bool QtInputAdapter::hasPointerRestoreClaim(int claimId) const
{
    return claimId > 0 && g_claimOwner && g_claimOwner == this && claimId == g_currentClaimId;
}

void QtInputAdapter::releasePointerRestoreClaim(int claimId)
{
    if (!hasPointerRestoreClaim(claimId))
        return;
    g_claimOwner.clear();
    g_currentClaimId = 0;
}

// ---- Mouse look --------------------------------------------------------------------

bool QtInputAdapter::hasCursorBounds() const
{
    return m_boundsWidth > 0 && m_boundsHeight > 0;
}

void QtInputAdapter::setCaptureActive(bool active)
{
    if (m_captureActive == active)
        return;
    m_captureActive = active;
    KV_DEBUG(logDevice) << "mouse look relative capture active changed" << serialForLog()
                        << (active ? "true" : "false");
    Q_EMIT mouseLookRelativeCaptureActiveChanged(active);
}

bool QtInputAdapter::ensureRawListener()
{
    if (!m_input)
        setSyntheticInput(SyntheticInput::create(this));
    const QString platform = m_input ? m_input->platformName() : QGuiApplication::platformName();
    if (!m_input || !m_input->ensureRawPointerListener()) {
        qCWarning(logDevice).noquote()
            << QStringLiteral("Mouse look relative capture failed to create %1 event tap").arg(platform);
        return false;
    }
    return true;
}

bool QtInputAdapter::startMouseLookRelativeCapture(double showWidth, double showHeight, double centerXRatio,
                                                   double centerYRatio, double sensitivity, double cursorBoundsX,
                                                   double cursorBoundsY, double cursorBoundsWidth,
                                                   double cursorBoundsHeight)
{
    if (!m_device || !m_device->controller())
        return false;
    const int width = roundAway(showWidth);
    const int height = roundAway(showHeight);
    if (width < 1 || height < 1)
        return false;

    m_showWidth = width;
    m_showHeight = height;
    m_centerXRatio = centerXRatio;
    m_centerYRatio = centerYRatio;
    m_sensitivity = sensitivity;
    m_boundsX = cursorBoundsX;
    m_boundsY = cursorBoundsY;
    m_boundsWidth = cursorBoundsWidth;
    m_boundsHeight = cursorBoundsHeight;
    m_sourceDeltas = 0;
    m_dispatchedDeltas = 0;
    m_cadenceStart = now();

    if (g_captureOwner && g_captureOwner != this) {
        KV_DEBUG(logDevice) << "mouse look stop previous capture owner" << serialForLog();
        QPointer<QtInputAdapter> previous = g_captureOwner;
        previous->stopMouseLookRelativeCapture(true);
    }
    if (m_captureActive) {
        g_captureOwner = this;
        return true;
    }
    if (!ensureRawListener())
        return false;

    m_input->setRawPointerListening(true);
    setCaptureActive(true);
    m_ignoreUntil = now() + kIgnoreAfterStartMs;
    m_firstSamplePending = true;
    // Each capture's first delta waits for the flush, not only the adapter's first.
    m_lastDispatch = 0;
    g_captureOwner = this;

    if (!m_cursorHidden) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        m_cursorHidden = true;
    }
    if (hasCursorBounds()) {
        m_input->warpCursor(QPointF(m_boundsX + m_boundsWidth / 2, m_boundsY + m_boundsHeight / 2));
        if (m_input->setCursorDetached(true))
            m_mouseDetached = true;
    }
    return true;
}

void QtInputAdapter::clearPendingDeltas()
{
    m_pendingX = 0;
    m_pendingY = 0;
    m_pendingSince = 0;
    m_deltasPending = false;
}

void QtInputAdapter::stopMouseLookRelativeCapture(bool releasePointer)
{
    m_releaseTimer->stop();
    if (g_captureOwner == this)
        g_captureOwner.clear();
    if (m_cursorHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
    if (m_mouseDetached) {
        if (m_input)
            m_input->setCursorDetached(false);
        m_mouseDetached = false;
    }
    if (m_input)
        m_input->setRawPointerListening(false);
    setCaptureActive(false);
    m_ignoreUntil = 0;
    m_firstSamplePending = false;
    clearPendingDeltas();
    m_flushTimer->stop();
    if (releasePointer && m_device) {
        if (Controller *controller = m_device->controller())
            controller->releaseMouseLookPointer();
    }
}

void QtInputAdapter::logMouseLookQmlState(const QString &stage, const QString &detail) const
{
    Q_UNUSED(stage);
    Q_UNUSED(detail);
}

void QtInputAdapter::handleRawButton(int button, bool pressed)
{
    if (m_captureActive && button >= 0 && button <= 4)
        Q_EMIT mouseLookCapturedMouseButton(button + 1, pressed);
}

void QtInputAdapter::handleRawMotion(double dx, double dy, const QPointF &global)
{
    if (!m_captureActive || !m_device || !m_device->controller() || m_showWidth < 1 || m_showHeight < 1)
        return;
    const qint64 t = now();
    const bool tiny = std::abs(dx) < kTinyDelta && std::abs(dy) < kTinyDelta;
    if (!tiny) {
        if (m_ignoreUntil > 0 && t < m_ignoreUntil)
            return;
        if (m_firstSamplePending) {
            m_firstSamplePending = false;
            if (std::max(std::abs(dx), std::abs(dy)) >= kFirstSampleJumpLimit)
                return;
        }
    }
    if (!m_mouseDetached && hasCursorBounds() && m_input) {
        const QRectF inner(m_boundsX + kRecentreMargin, m_boundsY + kRecentreMargin,
                           m_boundsWidth - 2 * kRecentreMargin, m_boundsHeight - 2 * kRecentreMargin);
        if (!inner.contains(global))
            m_input->warpCursor(QPointF(m_boundsX + m_boundsWidth / 2, m_boundsY + m_boundsHeight / 2));
    }
    if (tiny)
        return;
    ++m_sourceDeltas;

    if (!m_deltasPending) {
        m_pendingSince = t;
        m_deltasPending = true;
        m_pendingX = 0;
        m_pendingY = 0;
    }
    m_pendingX += dx;
    m_pendingY += dy;

    const qint64 since = m_lastDispatch > 0 ? m_lastDispatch : m_pendingSince;
    if (t > since + 1) {
        m_lastDispatch = t;
        m_flushTimer->stop();
        const double sendX = m_pendingX;
        const double sendY = m_pendingY;
        clearPendingDeltas();
        sendDeltas(sendX, sendY);
        return;
    }
    if (!m_flushTimer->isActive())
        m_flushTimer->start(int(std::max<qint64>(0, m_pendingSince + kDispatchIntervalMs - t)));
}

void QtInputAdapter::moveLookFinger(double dx, double dy)
{
    m_device->controller()->handleMouseLookDeltaWithSize(dx, dy, m_showWidth, m_showHeight, m_centerXRatio,
                                                         m_centerYRatio, m_sensitivity);
    m_releaseTimer->start(kReleaseAfterMs);
}

void QtInputAdapter::sendDeltas(double dx, double dy)
{
    moveLookFinger(dx, dy);
    ++m_dispatchedDeltas;
    const qint64 t = now();
    if (t - m_cadenceStart >= kCadenceReportMs) {
        KV_DEBUG(logDevice) << "mouse look input cadence"
                            << "serial=" << serialForLog() << "sourceDeltas=" << m_sourceDeltas
                            << "dispatchedDeltas=" << m_dispatchedDeltas
                            << "dispatchIntervalMs=" << kDispatchIntervalMs;
        m_sourceDeltas = 0;
        m_dispatchedDeltas = 0;
        m_cadenceStart = t;
    }
}

void QtInputAdapter::flushPendingDeltas()
{
    if (!m_captureActive || !m_device || !m_device->controller() || !m_deltasPending)
        return;
    const double sendX = m_pendingX;
    const double sendY = m_pendingY;
    clearPendingDeltas();
    m_lastDispatch = now();
    // Flushed deltas stay out of the cadence counts.
    moveLookFinger(sendX, sendY);
}

void QtInputAdapter::releaseLookPointer()
{
    if (!m_captureActive || !m_device)
        return;
    if (Controller *controller = m_device->controller())
        controller->releaseMouseLookPointer();
}
