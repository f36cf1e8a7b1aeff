#include "automation/mcp/KorvanMcpDeviceActionTools.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoActionNodes.h"
#include "automation/KorvanZizoServiceRecords.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/McpAccessToken.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpToolResult.h"
#include "automation/runner/KorvanZizoActionExecutor.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <memory>

namespace KorvanZizo {

namespace {

const QString kPointDescription = QStringLiteral(
    "Screen-ratio point (0..1, origin top-left) on the phone screen, e.g. measured on "
    "zizo.context.capture_current_screen.");
const QString kControlSentence = QStringLiteral(
    " Needs mirroring; phones that are not mirroring are reported as mirroringOff. If group control is on and the "
    "host is targeted, the host replays it to the rest of its group.");
const QString kPositionInvalid = QStringLiteral("position must be {x, y} with values from 0 to 1.");
const QString kMirroringOff = QStringLiteral("Mirroring is off for this device; start it with mirror.start first.");
const QString kDeviceNull = QStringLiteral("Device is null");

constexpr qint64 kLongPressDefaultMs = 1000;
constexpr qint64 kSwipeDefaultMs = 300;
constexpr qint64 kSwipeMinMs = 50;
constexpr qint64 kDurationMaxMs = 10000;

KorvanMcpToolOutcome failure(const QString &text)
{
    return KorvanMcpToolOutcome::immediate(mcpToolResult(mcpFailure(text)));
}

KorvanMcpToolOutcome answer(const QJsonObject &structured)
{
    return KorvanMcpToolOutcome::immediate(mcpToolResult(structured));
}

// An object whose "x" and "y" are JSON numbers from 0 to 1; other keys are
// ignored.
bool readPoint(const QJsonValue &value, QPointF *point)
{
    if (!value.isObject())
        return false;
    const QJsonValue x = value.toObject().value(QStringLiteral("x"));
    const QJsonValue y = value.toObject().value(QStringLiteral("y"));
    if (!x.isDouble() || !y.isDouble())
        return false;
    const auto inRange = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!inRange(x.toDouble()) || !inRange(y.toDouble()))
        return false;
    *point = QPointF(x.toDouble(), y.toDouble());
    return true;
}

// A whole JSON number, else the default; then held within the bounds.
qint64 readDuration(const QJsonObject &arguments, qint64 fallback, qint64 lowest, qint64 highest)
{
    return std::clamp(arguments.value(QStringLiteral("durationMs")).toInteger(fallback), lowest, highest);
}

KorvanZizoActionRequest requestOf(const char *nodeType)
{
    KorvanZizoActionRequest request;
    request.kind = quint32(actionKindForNodeType(QLatin1String(nodeType)));
    return request;
}

// The phone while it still belongs to a group; null once it is removed from
// its group or destroyed. Main thread.
Device *livePhone(const QPointer<Device> &phone)
{
    Device *device = phone.data();
    if (!device)
        return nullptr;
    const DeviceGroup *group = device->deviceGroup();
    return group && group->devices().contains(device) ? device : nullptr;
}

// Runs the request on one phone from a pool thread. The phone is looked at
// on the main thread, where it lives, before the action and again after it:
// a phone removed or destroyed before or while it was acted on is reported
// as gone, never reached.
QString runOnPhone(const QPointer<Device> &phone, const KorvanZizoActionRequest &request)
{
    QObject *mainThreadContext = QCoreApplication::instance();
    std::unique_ptr<KorvanZizoActionExecutor> executor;
    KorvanZizoActionExecutor::runOnObjectThread(mainThreadContext, [&] {
        if (Device *device = livePhone(phone))
            executor = std::make_unique<KorvanZizoActionExecutor>(device, QString(), nullptr);
    });
    if (!executor)
        return kDeviceNull;
    const KorvanZizoActionResult result = executor->execute(request);
    executor.reset();
    bool present = false;
    KorvanZizoActionExecutor::runOnObjectThread(mainThreadContext, [&] { present = livePhone(phone) != nullptr; });
    if (!present)
        return kDeviceNull;
    if (result.success)
        return {};
    return result.error.isEmpty() ? QStringLiteral("The action was not carried out") : result.error;
}

// An absolute path naming an existing regular file (a link to one counts).
bool isExistingAbsoluteFile(const QFileInfo &file)
{
    return file.isAbsolute() && file.isFile();
}

// Whether the file, links resolved, lies in the folder of the MCP access
// token: no agent may copy the token off this computer.
bool isInMcpTokenFolder(const QFileInfo &file)
{
    const QString folder = QFileInfo(QFileInfo(defaultMcpAccessTokenPath()).absolutePath()).canonicalFilePath();
    const QString path = file.canonicalFilePath();
    return !folder.isEmpty() && !path.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// Starts the operation on every mirroring phone ("starting"); the others are
// reported "mirroringOff". Main thread.
QJsonArray startOnMirroringPhones(const QList<Device *> &devices, const std::function<void(Device *)> &start)
{
    QJsonArray items;
    for (Device *device : devices) {
        if (!device->running()) {
            items.append(mcpDeviceResultItem(device, "mirroringOff", kMirroringOff));
            continue;
        }
        start(device);
        items.append(mcpDeviceResultItem(device, "starting", QString()));
    }
    return items;
}

} // namespace

KorvanMcpDeviceActionTools::KorvanMcpDeviceActionTools(KorvanMcpToolContext context)
    : m_context(std::move(context))
{
}

DeviceGroupManager *KorvanMcpDeviceActionTools::groupManager() const
{
    return qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager());
}

void KorvanMcpDeviceActionTools::registerTools(KorvanMcpToolRegistry &registry)
{
    using Handler = KorvanMcpToolOutcome (KorvanMcpDeviceActionTools::*)(const QJsonObject &) const;
    const auto add = [this, &registry](const char *name, const QString &description, QJsonObject properties,
                                       const QJsonArray &required, bool destructive, bool idempotent,
                                       Handler handler) {
        addMcpTargetSchemaProperties(&properties);
        registry.registerTool({QLatin1String(name), description + mcpTargetSelectionHint(),
                               mcpObjectSchema(properties, required), false, destructive, idempotent,
                               [this, handler](const QJsonObject &arguments) { return (this->*handler)(arguments); }});
    };
    const auto durationSchema = [](const char *description, qint64 minimum) {
        return mcpIntegerSchema(QLatin1String(description), minimum, kDurationMaxMs);
    };

    add("device.tap",
        QStringLiteral("Tap a point on the phone screen. Look at the screen first with "
                       "zizo.context.capture_current_screen (or read zizo.context.get_current_ui_tree) instead of "
                       "guessing coordinates.")
            + kControlSentence,
        {{QStringLiteral("position"), mcpScreenPointSchema(kPointDescription)}}, {QStringLiteral("position")}, false,
        false, &KorvanMcpDeviceActionTools::tap);

    add("device.long_press", QStringLiteral("Press and hold a point on the phone screen.") + kControlSentence,
        {{QStringLiteral("position"), mcpScreenPointSchema(kPointDescription)},
         {QStringLiteral("durationMs"), durationSchema("Hold time in milliseconds. Default and minimum 1000.", 1000)}},
        {QStringLiteral("position")}, false, false, &KorvanMcpDeviceActionTools::longPress);

    add("device.swipe",
        QStringLiteral("Swipe on the phone screen from one point to another, e.g. scroll a list (swipe up = from lower "
                       "point to upper point).")
            + kControlSentence,
        {{QStringLiteral("from"), mcpScreenPointSchema(QStringLiteral("Start point. ") + kPointDescription)},
         {QStringLiteral("to"), mcpScreenPointSchema(QStringLiteral("End point. ") + kPointDescription)},
         {QStringLiteral("durationMs"), durationSchema("Swipe duration in milliseconds. Default 300.", kSwipeMinMs)}},
        {QStringLiteral("from"), QStringLiteral("to")}, false, false, &KorvanMcpDeviceActionTools::swipe);

    add("device.input_text",
        QStringLiteral("Type text into the focused input field on the phone (tap the field first). Supports any "
                       "language. Use device.press_key with enter to submit.")
            + kControlSentence,
        {{QStringLiteral("text"), mcpStringSchema(QStringLiteral("Text to type."))}}, {QStringLiteral("text")}, false,
        false, &KorvanMcpDeviceActionTools::inputText);

    add("device.open_app",
        QStringLiteral("Open an installed app by its Android package id. Do not guess package ids: get them from "
                       "zizo.context.list_installed_packages. Works without mirroring."),
        {{QStringLiteral("packageName"),
          mcpStringSchema(QStringLiteral("Android package id, e.g. from zizo.context.list_installed_packages."))}},
        {QStringLiteral("packageName")}, false, false, &KorvanMcpDeviceActionTools::openApp);

    add("device.close_app",
        QStringLiteral("Force-stop an app by its Android package id (the app closes immediately; unsaved state in that "
                       "app may be lost). Works without mirroring."),
        {{QStringLiteral("packageName"), mcpStringSchema(QStringLiteral("Android package id."))}},
        {QStringLiteral("packageName")}, true, true, &KorvanMcpDeviceActionTools::closeApp);

    add("device.set_orientation",
        QStringLiteral("Set the phone's own screen orientation exactly (turns off auto-rotate), or auto to follow the "
                       "phone's sensor again. Apps that lock their orientation keep their own. This changes the phone; "
                       "to change only how Korvan lays out mirrored screens use group.set_layout. Works without "
                       "mirroring."),
        {{QStringLiteral("orientation"),
          QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                      {QStringLiteral("enum"),
                       QJsonArray{QStringLiteral("auto"), QStringLiteral("portrait"), QStringLiteral("landscape"),
                                  QStringLiteral("reverse_portrait"), QStringLiteral("reverse_landscape")}},
                      {QStringLiteral("description"), QStringLiteral("Target orientation.")}}}},
        {QStringLiteral("orientation")}, false, true, &KorvanMcpDeviceActionTools::setOrientation);

    add("device.install_apk",
        QStringLiteral("Install an .apk or .xapk file from this computer on phones, like Install APK / Group Install "
                       "APK. Installation continues in the background and Korvan shows progress on each phone; confirm "
                       "later with zizo.context.list_installed_packages. Needs mirroring."),
        {{QStringLiteral("apkPath"),
          mcpStringSchema(QStringLiteral("Absolute path of the .apk or .xapk file on this computer."))}},
        {QStringLiteral("apkPath")}, false, false, &KorvanMcpDeviceActionTools::installApk);

    add("device.upload_file",
        QStringLiteral("Copy a file from this computer to the phones' Download folder (/sdcard/Download), like Upload "
                       "File / Group Upload File. Copying continues in the background. Needs mirroring."),
        {{QStringLiteral("filePath"), mcpStringSchema(QStringLiteral("Absolute path of the file on this computer."))}},
        {QStringLiteral("filePath")}, false, false, &KorvanMcpDeviceActionTools::uploadFile);

    add("device.set_screen_dim",
        QStringLiteral("Dim the phones' screen brightness to save power while mirroring keeps working, or restore the "
                       "previous brightness (restoring also wakes the screen), like the DIM button."),
        {{QStringLiteral("dimmed"), mcpBooleanSchema(QStringLiteral("true dims, false restores brightness."))}},
        {QStringLiteral("dimmed")}, false, true, &KorvanMcpDeviceActionTools::setScreenDim);

    add("device.take_screenshot",
        QStringLiteral("Save a screenshot file of each phone to the user's Korvan screenshot folder on this computer, "
                       "like the Screenshot button. To look at the screen yourself use "
                       "zizo.context.capture_current_screen instead. Needs mirroring."),
        {}, {}, false, false, &KorvanMcpDeviceActionTools::takeScreenshot);
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::tap(const QJsonObject &arguments) const
{
    KorvanZizoActionRequest request = requestOf("pointer.tap");
    if (!readPoint(arguments.value(QStringLiteral("position")), &request.position))
        return failure(kPositionInvalid);
    return runControlAction(QStringLiteral("device.tap"), arguments, request);
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::longPress(const QJsonObject &arguments) const
{
    KorvanZizoActionRequest request = requestOf("pointer.longPress");
    if (!readPoint(arguments.value(QStringLiteral("position")), &request.position))
        return failure(kPositionInvalid);
    request.pressMs = readDuration(arguments, kLongPressDefaultMs, kLongPressDefaultMs, kDurationMaxMs);
    return runControlAction(QStringLiteral("device.long_press"), arguments, request);
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::swipe(const QJsonObject &arguments) const
{
    KorvanZizoActionRequest request = requestOf("pointer.swipe");
    if (!readPoint(arguments.value(QStringLiteral("from")), &request.from)
        || !readPoint(arguments.value(QStringLiteral("to")), &request.to))
        return failure(QStringLiteral("from and to must be {x, y} with values from 0 to 1."));
    request.durationMs = readDuration(arguments, kSwipeDefaultMs, kSwipeMinMs, kDurationMaxMs);
    return runControlAction(QStringLiteral("device.swipe"), arguments, request);
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::inputText(const QJsonObject &arguments) const
{
    KorvanZizoActionRequest request = requestOf("input.text");
    // Typed as given: blanks are text too.
    request.text = arguments.value(QStringLiteral("text")).toString();
    if (request.text.isEmpty())
        return failure(QStringLiteral("text is empty."));
    // The text itself may be a secret; only its length is logged.
    KV_DEBUG(logAutomation) << "automation mcp input text" << "length" << request.text.size();
    return runControlAction(QStringLiteral("device.input_text"), arguments, request);
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::runControlAction(const QString &name, const QJsonObject &arguments,
                                                                  const KorvanZizoActionRequest &request) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return failure(targets.errorMessage);
    const KorvanMcpControlPlan plan = prepareMcpControlTargets(targets.devices);
    // Phones one after the other on one pool thread; each is reached through
    // its guarded pointer only.
    return KorvanMcpToolOutcome::deferred(
        [name, skipped = plan.skippedItems, controlTargets = plan.targets, request] {
            QJsonArray items = skipped;
            for (const KorvanMcpControlTarget &target : controlTargets) {
                const QString error = runOnPhone(target.device, request);
                items.append(error.isEmpty()
                                 ? mcpSentResultItem(target)
                                 : mcpDeviceResultObject(target.serial, target.displayName, "failed", error));
            }
            return mcpToolResult(mcpDeviceBatchResult(name, items, QString()));
        });
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::installApk(const QJsonObject &arguments) const
{
    const QFileInfo file(arguments.value(QStringLiteral("apkPath")).toString().trimmed());
    const QString suffix = file.suffix().toLower();
    if (!isExistingAbsoluteFile(file) || (suffix != QLatin1String("apk") && suffix != QLatin1String("xapk")))
        return failure(QStringLiteral("apkPath must be the absolute path of an existing .apk or .xapk file."));
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return failure(targets.errorMessage);

    const QJsonArray items = startOnMirroringPhones(targets.devices, [path = file.absoluteFilePath()](Device *device) {
        KV_DEBUG(logAutomation) << "automation mcp install apk" << "serial" << device->adbConnectionSerial() << "path"
                                << path;
        device->installAPK(path);
    });
    return answer(mcpDeviceBatchResult(QStringLiteral("device.install_apk"), items,
                                       QStringLiteral("Installing in the background; Korvan shows the result on each "
                                                      "phone.")));
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::uploadFile(const QJsonObject &arguments) const
{
    const QFileInfo file(arguments.value(QStringLiteral("filePath")).toString().trimmed());
    if (!isExistingAbsoluteFile(file))
        return failure(QStringLiteral("filePath must be the absolute path of an existing file."));
    if (isInMcpTokenFolder(file))
        return failure(QStringLiteral("filePath names a Korvan secret file."));
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return failure(targets.errorMessage);

    const QJsonArray items = startOnMirroringPhones(targets.devices, [path = file.absoluteFilePath()](Device *device) {
        KV_DEBUG(logAutomation) << "automation mcp upload file" << "serial" << device->adbConnectionSerial() << "path"
                                << path;
        device->uploadFile(path);
    });
    return answer(mcpDeviceBatchResult(QStringLiteral("device.upload_file"), items,
                                       QStringLiteral("Copying to /sdcard/Download in the background; Korvan shows the "
                                                      "result on each phone.")));
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::setScreenDim(const QJsonObject &arguments) const
{
    const QJsonValue dimmed = arguments.value(QStringLiteral("dimmed"));
    if (!dimmed.isBool())
        return failure(QStringLiteral("dimmed must be true or false."));
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return failure(targets.errorMessage);

    // Brightness goes over adb, so phones that do not mirror are dimmed too.
    QJsonArray items;
    for (Device *device : targets.devices) {
        if (dimmed.toBool())
            device->dimScreen();
        else
            device->restoreScreenBrightness();
        items.append(mcpDeviceResultItem(device, "sent", QString()));
    }
    return answer(mcpDeviceBatchResult(QStringLiteral("device.set_screen_dim"), items,
                                       QStringLiteral("Brightness changes over ADB in the background; group.list "
                                                      "screenDimmed shows the result.")));
}

KorvanMcpToolOutcome KorvanMcpDeviceActionTools::takeScreenshot(const QJsonObject &arguments) const
{
    const KorvanMcpDeviceTargets targets = resolveMcpDeviceTargets(groupManager(), arguments);
    if (!targets.errorMessage.isEmpty())
        return failure(targets.errorMessage);

    const QString folder = AppConfig::instance()->getScreenshotSavePath();
    const QJsonArray items = startOnMirroringPhones(targets.devices, [](Device *device) { device->takeScreenshot(); });
    QJsonObject result = mcpDeviceBatchResult(QStringLiteral("device.take_screenshot"), items, QString());
    result.insert(QStringLiteral("screenshotFolder"), folder);
    return answer(result);
}

} // namespace KorvanZizo
