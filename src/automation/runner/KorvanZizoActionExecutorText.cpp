// Text, clipboard and key actions of the Zizo action executor. Text goes to
// the phone's clipboard with a sequence number; the paste shortcut follows
// only once the phone has acknowledged that number, so the paste never runs
// before the clipboard holds the new text.

#include "automation/runner/KorvanZizoActionExecutor.h"
#include "automation/runner/KorvanZizoActionExecutorInternal.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"
#include "device/control/ControlMsg.h"
#include "device/control/Controller.h"
#include "device/session/Device.h"
#include "device/session/LocalActionExecutor.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

namespace KorvanZizo {

namespace {

constexpr int kClipboardAckTimeoutMs = 2000;
constexpr int kClipboardReadTimeoutMs = 1500;
constexpr AndroidKeyeventAction kAndroidKeyDown = 0;
constexpr AndroidKeyeventAction kAndroidKeyUp = 1;
// GET_CLIPBOARD's copy key: none.
constexpr quint8 kCopyKeyNone = 0;

KorvanZizoActionResult succeeded(const QElapsedTimer &timer, const QJsonObject &output = {})
{
    KorvanZizoActionResult result;
    result.success = true;
    result.output = output;
    result.elapsedMs = timer.elapsed();
    return result;
}

QString keyCheck(const KorvanZizoActionExecutor::DeviceFacts &facts, int keyCode, const char *kind)
{
    if (const QString error = controllerCheck(facts); !error.isEmpty())
        return error;
    if (keyCode <= 0)
        return QStringLiteral("%1 keyCode must be greater than 0").arg(QLatin1String(kind));
    return {};
}

QString sendFailure(const QString &error)
{
    return error.isEmpty() ? kControlChannelDisconnected : error;
}

} // namespace

KorvanZizoActionResult KorvanZizoActionExecutor::inputKey(const KorvanZizoActionRequest &request) const
{
    const DeviceFacts facts = readDevice(false);
    if (const QString error = keyCheck(facts, request.keyCode, "input.key"); !error.isEmpty())
        return actionFailure(error);

    const QString phase = request.phase.trimmed();
    QElapsedTimer timer;
    timer.start();
    const QPointer<Controller> guard = facts.controller;
    const auto sendKey = [&](bool released, const QString &text) {
        runOnObjectThread(m_deviceContext, [&] {
            if (!guard)
                return;
            LocalKeyEvent event;
            event.key = request.keyCode;
            event.modifiers = request.modifiers;
            event.autoRepeat = false;
            event.released = released ? 1 : 0;
            LocalActionExecutor forwarder;
            forwarder.handleKeyEvent(guard.data(), event, text);
        });
    };
    if (phase == QLatin1String("up")) {
        sendKey(true, QString());
    } else if (phase == QLatin1String("down")) {
        sendKey(false, request.text);
    } else {
        // The hold sleeps this thread, not the controller's: that thread
        // also serves the interface and every other phone's sockets.
        sendKey(false, request.text);
        holdFor(m_deviceContext, request.pressMs);
        sendKey(true, QString());
    }
    return succeeded(timer);
}

KorvanZizoActionResult KorvanZizoActionExecutor::androidKeyEvent(const KorvanZizoActionRequest &request) const
{
    const DeviceFacts facts = readDevice(false);
    if (const QString error = keyCheck(facts, request.keyCode, "android.keyevent"); !error.isEmpty())
        return actionFailure(error);

    QElapsedTimer timer;
    timer.start();
    const QPointer<Controller> guard = facts.controller;
    const auto inject = [&](AndroidKeyeventAction action) {
        runOnObjectThread(m_deviceContext, [&] {
            if (guard)
                guard->injectAndroidKeycode(action, AndroidKeycode(request.keyCode), 0);
        });
    };
    inject(kAndroidKeyDown);
    holdFor(m_deviceContext, request.pressMs);
    inject(kAndroidKeyUp);
    QJsonObject output{{QStringLiteral("keyCode"), request.keyCode}};
    if (!request.keyName.isEmpty())
        output.insert(QStringLiteral("keyName"), request.keyName);
    return succeeded(timer, output);
}

KorvanZizoActionResult KorvanZizoActionExecutor::inputText(const QString &text) const
{
    if (!readDevice(false).present)
        return actionFailure(kDeviceNull);
    if (text.isEmpty())
        return actionFailure(QStringLiteral("input.text text is empty"));
    return trackedTextOperation(text, true, true);
}

KorvanZizoActionResult KorvanZizoActionExecutor::trackedTextOperation(const QString &text, bool pasteAfterAck,
                                                                      bool typeText) const
{
    QPointer<Controller> controller;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    quint64 sequence = 0;
    bool acknowledged = false;
    bool disconnected = false;
    // The connections are made before anything is sent, so that an early
    // acknowledgement is not lost; they are made on the device's thread,
    // where the device is known to be alive, and delivered in this loop.
    runOnObjectThread(m_deviceContext, [&] {
        Device *device = m_device.data();
        if (!device)
            return;
        controller = device->controller();
        if (!controller)
            return;
        QObject::connect(device, &Device::clipboardAckReceived, &loop, [&](qulonglong received) {
            if (sequence != 0 && received == sequence) {
                acknowledged = true;
                loop.quit();
            }
        });
        const auto lost = [&] {
            disconnected = true;
            loop.quit();
        };
        QObject::connect(device, &Device::controlChannelDisconnected, &loop, lost);
        // A session that ends with the server's exit drops the Controller
        // without that signal; no acknowledgement can come after it either.
        QObject::connect(controller.data(), &QObject::destroyed, &loop, lost);
    });
    if (!controller)
        return actionFailure(kControlChannelDisconnected);

    QElapsedTimer clock;
    clock.start();
    bool sent = false;
    QString error;
    runOnObjectThread(m_deviceContext, [&] {
        if (!controller)
            return;
        sent = typeText ? controller->inputText(text, false, sequence, error)
                        : controller->setDeviceClipboard(text, false, sequence, error);
    });
    if (!sent)
        return actionFailure(sendFailure(error));
    // Typed directly: the phone sends no acknowledgement.
    if (sequence == 0)
        return succeeded(clock);

    timer.start(kClipboardAckTimeoutMs);
    loop.exec();
    if (disconnected)
        return actionFailure(kControlChannelDisconnected);
    if (!acknowledged)
        return actionFailure(QStringLiteral("device.clipboard_ack_timeout"));
    KV_DEBUG(logAutomation) << "automation clipboard text acknowledged" << "sequence" << sequence << "pasteAfterAck"
                            << (pasteAfterAck ? "true" : "false") << "elapsedMs" << clock.elapsed();

    if (pasteAfterAck) {
        error.clear();
        bool pasted = false;
        runOnObjectThread(m_deviceContext, [&] {
            if (controller)
                pasted = controller->injectPasteShortcut(error);
        });
        if (!pasted)
            return actionFailure(sendFailure(error));
        KV_DEBUG(logAutomation) << "automation paste dispatched after clipboard ACK" << "sequence" << sequence
                                << "elapsedMs" << clock.elapsed();
    }
    return succeeded(clock);
}

KorvanZizoActionResult KorvanZizoActionExecutor::clipboardSet(const QString &text, bool paste) const
{
    if (!readDevice(false).present)
        return actionFailure(kDeviceNull);
    if (text.isEmpty())
        return actionFailure(QStringLiteral("clipboard.set text is empty"));
    const KorvanZizoActionResult result = trackedTextOperation(text, paste, false);
    if (!result.success)
        return result;
    runOnObjectThread(m_deviceContext, [&] {
        if (Device *device = m_device.data())
            device->updateDeviceClipboardCache(text);
    });
    return result;
}

KorvanZizoActionResult KorvanZizoActionExecutor::clipboardPaste(const QString &text) const
{
    if (!text.isEmpty())
        return clipboardSet(text, true);
    const DeviceFacts facts = readDevice(false);
    if (const QString error = controllerCheck(facts); !error.isEmpty())
        return actionFailure(error);
    QElapsedTimer timer;
    timer.start();
    bool pasted = false;
    QString error;
    const QPointer<Controller> guard = facts.controller;
    runOnObjectThread(m_deviceContext, [&] {
        if (guard)
            pasted = guard->injectPasteShortcut(error);
    });
    if (!pasted)
        return actionFailure(sendFailure(error));
    return succeeded(timer);
}

KorvanZizoActionResult KorvanZizoActionExecutor::clipboardGet() const
{
    const DeviceFacts facts = readDevice(false);
    if (const QString error = controllerCheck(facts); !error.isEmpty())
        return actionFailure(error);

    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool available = false;
    bool received = false;
    QString text;
    runOnObjectThread(m_deviceContext, [&] {
        Device *device = m_device.data();
        if (!device || !device->clipboardControlAvailable())
            return;
        available = true;
        QObject::connect(device, &Device::deviceClipboardTextReceived, &loop, [&](const QString &reported) {
            // The first text after the request, whatever made the phone report it.
            if (received)
                return;
            text = reported;
            received = true;
            loop.quit();
        });
    });
    if (!available)
        return actionFailure(QStringLiteral("device.clipboard_unavailable"));

    bool sent = false;
    const QPointer<Controller> guard = facts.controller;
    runOnObjectThread(m_deviceContext, [&] {
        if (!guard)
            return;
        ControlMsg message(ControlMsgType::GetClipboard);
        message.setClipboardRequest(kCopyKeyNone);
        sent = guard->sendControlMessage(message, false, false);
    });
    if (!sent)
        return actionFailure(kControlChannelDisconnected);
    timer.start(kClipboardReadTimeoutMs);
    if (!received)
        loop.exec();
    if (!received)
        return actionFailure(QStringLiteral("clipboard.get timed out waiting for device clipboard"));
    return succeeded(clock, QJsonObject{{QStringLiteral("text"), text}});
}

} // namespace KorvanZizo
