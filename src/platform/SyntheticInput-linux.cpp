// The pointer on X11: XInput 2 raw events of the master pointers, selected
// on the root window of a connection of our own, read on the main thread
// through a socket notifier. X11 has no way to detach the cursor from the
// mouse, so callers keep it in place by warping it back.
#include "platform/SyntheticInput.h"

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSocketNotifier>

#include <cmath>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

Q_LOGGING_CATEGORY(logSyntheticInput, "korvan.platform.input")

// X core button numbers to the tap's 0 left, 1 right, 2 middle, 3 back,
// 4 forward; 4 to 7 are wheel steps and other buttons are not reported.
int tapButtonForXButton(int xButton)
{
    switch (xButton) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    case 8:
        return 3;
    case 9:
        return 4;
    default:
        return -1;
    }
}

class X11SyntheticInput final : public SyntheticInput
{
public:
    using SyntheticInput::SyntheticInput;

    ~X11SyntheticInput() override
    {
        delete m_notifier;
        if (m_display)
            XCloseDisplay(m_display);
    }

    QString platformName() const override { return QStringLiteral("X11"); }

    bool ensureRawPointerListener() override
    {
        if (m_notifier)
            return true;
        if (!openDisplay())
            return false;
        int event = 0;
        int error = 0;
        if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error)) {
            qCWarning(logSyntheticInput) << "X11 server has no XInput extension";
            return false;
        }
        int major = 2;
        int minor = 0;
        if (XIQueryVersion(m_display, &major, &minor) != Success) {
            qCWarning(logSyntheticInput) << "X11 server has no XInput 2";
            return false;
        }
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
        return true;
    }

    void setRawPointerListening(bool enabled) override
    {
        if (!m_notifier || enabled == m_listening)
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (enabled) {
            XISetMask(bits, XI_RawMotion);
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
        }
        XIEventMask mask;
        mask.deviceid = XIAllMasterDevices;
        mask.mask_len = sizeof bits;
        mask.mask = bits;
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        XFlush(m_display);
        m_listening = enabled;
        // Events already queued under the old selection are read now.
        readEvents();
    }

    void warpCursor(const QPointF &global) override
    {
        if (!openDisplay())
            return;
        XWarpPointer(m_display, 0, DefaultRootWindow(m_display), 0, 0, 0, 0, int(std::lround(global.x())),
                     int(std::lround(global.y())));
        XFlush(m_display);
    }

    bool setCursorDetached(bool detached) override
    {
        Q_UNUSED(detached);
        return false;
    }

private:
    bool openDisplay()
    {
        if (m_display)
            return true;
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            qCWarning(logSyntheticInput) << "cannot open X11 display" << qEnvironmentVariable("DISPLAY");
        return m_display != nullptr;
    }

    QPointF pointerPosition() const
    {
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int winX = 0;
        int winY = 0;
        unsigned int state = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &winX, &winY, &state);
        return QPointF(rootX, rootY);
    }

    void readEvents()
    {
        while (m_display && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie *cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(m_display, cookie))
                continue;
            if (m_listening)
                handleRawEvent(cookie->evtype, static_cast<const XIRawEvent *>(cookie->data));
            XFreeEventData(m_display, cookie);
        }
    }

    void handleRawEvent(int type, const XIRawEvent *raw)
    {
        if (type == XI_RawMotion) {
            double delta[2] = {0, 0};
            const double *value = raw->raw_values;
            for (int axis = 0; axis < raw->valuators.mask_len * 8; ++axis) {
                if (!XIMaskIsSet(raw->valuators.mask, axis))
                    continue;
                if (axis < 2)
                    delta[axis] = *value;
                ++value;
            }
            Q_EMIT rawPointerMotion(delta[0], delta[1], pointerPosition());
        } else if (type == XI_RawButtonPress || type == XI_RawButtonRelease) {
            const int button = tapButtonForXButton(raw->detail);
            if (button >= 0)
                Q_EMIT rawPointerButton(button, type == XI_RawButtonPress);
        }
    }

    Display *m_display = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    int m_xiOpcode = 0;
    bool m_listening = false;
};

} // namespace

SyntheticInput *SyntheticInput::create(QObject *parent)
{
    return new X11SyntheticInput(parent);
}
