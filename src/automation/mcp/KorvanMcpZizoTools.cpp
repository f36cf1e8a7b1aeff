#include "automation/mcp/KorvanMcpZizoTools.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoProfileStore.h"
#include "automation/KorvanZizoProfileValidator.h"
#include "automation/mcp/KorvanMcpToolRegistry.h"
#include "automation/mcp/KorvanMcpZizoAssets.h"
#include "automation/mcp/KorvanMcpZizoDemonstrations.h"
#include "automation/mcp/KorvanMcpZizoDeviceWork.h"
#include "automation/mcp/KorvanMcpZizoGenerationContext.h"
#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "automation/mcp/KorvanMcpZizoVisionTests.h"
#include "automation/vision/KorvanZizoModelAsset.h"
#include "automation/mcp/McpDeviceTargets.h"
#include "automation/mcp/McpInputSchema.h"
#include "automation/mcp/McpProfileFiles.h"
#include "automation/mcp/McpToolResult.h"
#include "device/group/DeviceGroup.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMetaObject>
#include <QtCore/QSet>
#include <QtGui/QImage>

#include <algorithm>

namespace KorvanZizo {

namespace {

const QString kNodeSchemaResource = QStringLiteral(":/Korvan/src/automation/prompts/korvan_zizo_node_schema.json");
const QString kSerialRequired = QStringLiteral("deviceSerial is required");
const QString kNotConnected = QStringLiteral("Device is not connected in Korvan");
const QString kNotInsideProfiles = QStringLiteral("Profile path is not inside Korvan profiles directory");
const QString kProfileRequired = QStringLiteral("profile object is required");
const QString kSerialDescription = QStringLiteral("Device serial returned by zizo.context.list_devices.");

// A text argument: a JSON string, trimmed; anything else reads as empty.
QString textArgument(const QJsonObject &arguments, const char *key)
{
    return trimmedTextArgument(arguments, QLatin1String(key));
}

QJsonObject mcpZizoProfileSchema(const QString &description)
{
    return {
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("description"), description},
        {QStringLiteral("additionalProperties"), true},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("id"),
              mcpStringSchema(QStringLiteral("Stable Profile machine id. Use profile_<uuid-v4> with underscores when "
                                             "present."))},
             {QStringLiteral("flows"), QJsonObject{{QStringLiteral("type"), QStringLiteral("array")}}},
         }},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("flows")}},
    };
}

KorvanZizoProfileValidationOptions mcpValidationOptions()
{
    KorvanZizoProfileValidationOptions options;
    options.validateConfigNames = true;
    options.validateTransitions = false;
    options.validateCallableSubflows = false;
    options.validateNodeValueTypes = true;
    options.nodeSchema = KorvanMcpZizoTools::nodeSchemaResult().value(QStringLiteral("schema")).toObject();
    return options;
}

// {"success": false, "errorMessage", "validationErrors"} for the first
// problem of the profile as sent, or an empty object when it passes.
QJsonObject validationFailure(const QJsonObject &profile)
{
    const QJsonArray issues = validateKorvanZizoProfile(profile, mcpValidationOptions());
    if (issues.isEmpty())
        return {};
    return {{QStringLiteral("success"), false},
            {QStringLiteral("errorMessage"), firstKorvanZizoProfileValidationError(issues, QString())},
            {QStringLiteral("validationErrors"), issues}};
}

QJsonObject splitResult(const QJsonObject &structured)
{
    return structured.value(QStringLiteral("success")).toBool(false) ? mcpSuccessToolResult(structured)
                                                                      : mcpErrorToolResult(structured);
}

QJsonObject deviceEntry(Device *device)
{
    const DeviceInfo info = device->deviceInfo();
    const DeviceGroup *group = device->deviceGroup();
    return {
        {QStringLiteral("deviceSerial"), device->adbConnectionSerial()},
        {QStringLiteral("displayName"), mcpDeviceDisplayName(device)},
        {QStringLiteral("groupName"), group ? group->name() : QString()},
        {QStringLiteral("running"), device->running()},
        {QStringLiteral("isHostDevice"), device->isHostDevice()},
        {QStringLiteral("connectionType"),
         device->connectionType() == Device::USB ? QStringLiteral("usb") : QStringLiteral("wifi")},
        {QStringLiteral("packageCount"), device->installedPackages().size()},
        {QStringLiteral("deviceInfo"),
         QJsonObject{{QStringLiteral("manufacturer"), info.manufacturer},
                     {QStringLiteral("model"), info.model},
                     {QStringLiteral("androidVersion"), info.build_version},
                     {QStringLiteral("hardwareSerial"), info.hardward_serial},
                     {QStringLiteral("screenSize"), sizeObject(info.screen_size)}}},
    };
}

} // namespace

KorvanMcpZizoTools::KorvanMcpZizoTools(KorvanMcpToolContext context)
    : m_context(std::move(context))
{
}

DeviceGroupManager *KorvanMcpZizoTools::groupManager() const
{
    return qobject_cast<DeviceGroupManager *>(m_context.deviceGroupManager());
}

KorvanMcpZizoTools::CurrentFrame KorvanMcpZizoTools::currentFrame(const QString &serial, bool needImage) const
{
    CurrentFrame current;
    current.device = findDeviceBySerial(groupManager(), serial);
    if (!current.device) {
        current.failure = mcpDeviceFailureObject(serial, kNotConnected);
        return current;
    }
    if (!needImage)
        return current;
    current.frame = current.device->latestFrameImage();
    if (current.frame.isNull())
        current.failure = mcpDeviceFailureObject(serial, QStringLiteral("Current mirrored frame is empty"));
    return current;
}

void KorvanMcpZizoTools::registerTools(KorvanMcpToolRegistry &registry)
{
    // These tools close "tools/list" whatever order the server makes its sets in.
    const KorvanMcpToolRegistry::TrailingTools trailing(registry);

    using Handler = std::function<KorvanMcpToolOutcome(const QJsonObject &)>;
    struct Row
    {
        const char *name;
        QString description;
        QJsonObject inputSchema;
        bool readOnly;
        bool destructive;
        bool idempotent;
        Handler handler;
    };
    const QJsonObject noProperties = mcpObjectSchema({}, {});
    const auto string = [](const char *description) { return mcpStringSchema(QString::fromUtf8(description)); };
    const auto number = [](const char *description) { return mcpNumberSchema(QString::fromUtf8(description)); };
    const auto boolean = [](const char *description) { return mcpBooleanSchema(QString::fromUtf8(description)); };
    using Property = std::pair<const char *, QJsonObject>;
    const auto schemaOf = [](std::initializer_list<Property> properties, std::initializer_list<const char *> required) {
        QJsonObject map;
        for (const Property &property : properties)
            map.insert(QLatin1String(property.first), property.second);
        QJsonArray names;
        for (const char *name : required)
            names.append(QLatin1String(name));
        return mcpObjectSchema(map, names);
    };
    const auto now = [](std::function<QJsonObject(const QJsonObject &)> encode,
                        std::function<QJsonObject(const QJsonObject &)> operation) -> Handler {
        return [encode, operation](const QJsonObject &arguments) {
            return KorvanMcpToolOutcome::immediate(encode(operation(arguments)));
        };
    };
    const auto prepared = [this](KorvanMcpZizoPreparedWork (KorvanMcpZizoTools::*operation)(const QJsonObject &) const)
        -> Handler {
        return [this, operation](const QJsonObject &arguments) { return preparedToolOutcome((this->*operation)(arguments)); };
    };
    // The demonstration handlers hold only their tool name; the worker runs on the pool.
    const auto demonstration = [](const char *name) -> Handler {
        return [toolName = QString::fromLatin1(name)](const QJsonObject &arguments) {
            return KorvanMcpToolOutcome::deferred(
                [toolName, arguments] { return demonstrationToolResult(toolName, arguments); });
        };
    };
    const auto dataImage = [](const QJsonObject &structured) {
        return structured.value(QStringLiteral("success")).toBool(false) ? mcpDataImageToolResult(structured)
                                                                         : mcpErrorToolResult(structured);
    };
    const auto success = &mcpSuccessToolResult;
    const auto bare = &mcpToolResultWithBareError;
    const Property reason{"reason", string("Short reason the client will report to the user after creation.")};
    const Property consent{"userConsentConfirmed",
                           boolean("Must be true only after the user has been told this creates a fixed ROI and agreed.")};
    const QJsonObject profileSchemaValidate = mcpZizoProfileSchema(QStringLiteral("Complete Korvan Automation Profile object."));
    const QJsonObject profileSchemaSave =
        mcpZizoProfileSchema(QStringLiteral("Complete Korvan Automation Profile object to save."));

    const Row rows[] = {
        {"zizo.profile.get_generation_context",
         QStringLiteral("Return Korvan Profile generation context: display language, user-facing naming policy, "
                        "machine-field policy, and source-of-truth rules."),
         noProperties, true, false, true, now(success, [](const QJsonObject &) { return zizoGenerationContext(); })},
        {"zizo.profile.get_node_schema",
         QStringLiteral("Return the Korvan Automation Profile schema and node capability contract used to generate "
                        "profiles."),
         noProperties, true, false, true, now(success, [](const QJsonObject &) { return nodeSchemaResult(); })},
        {"zizo.asset.list",
         QStringLiteral("List reusable Korvan automation assets such as image templates, OCR regions, compatible "
                        "detection models, and AutoJS scripts. Detection models that failed compatibility validation "
                        "are excluded."),
         noProperties, true, false, true, now(success, [](const QJsonObject &) { return listAssets(); })},
        {"zizo.asset.get_template_preview",
         QStringLiteral("Return metadata and an optional PNG preview for one saved image template asset. This is "
                        "read-only and does not write paths into Profiles."),
         schemaOf({{"assetId", string("Template asset id returned by zizo.asset.list.")},
                          {"includeImage", boolean("When true or omitted, return a bounded base64 PNG preview.")},
                          {"maxDimension", number("Maximum preview image width or height in pixels. Default 512.")}},
                         {"assetId"}),
         true, false, true, now(dataImage, &KorvanMcpZizoTools::templatePreview)},
        {"zizo.asset.get_model_info",
         QStringLiteral("Return detailed read-only metadata for one detection model, including compatibility status "
                        "and reason, classes, tensor shapes/types, and safe config fields."),
         schemaOf({{"modelId", string("Detection model id returned by zizo.asset.list.")}}, {"modelId"}),
         true, false, true, now(splitResult, &KorvanMcpZizoTools::modelInfo)},
        {"zizo.asset.get_ocr_region_preview",
         QStringLiteral("Return OCR region metadata and optionally crop the region from the current device frame as a "
                        "PNG preview."),
         schemaOf(
             {{"regionId", string("OCR region id returned by zizo.asset.list.")},
              {"deviceSerial", string("Optional device serial. When provided, the current frame is cropped to the OCR "
                                      "ROI.")},
              {"includeImage", boolean("When true or omitted and deviceSerial is present, return a bounded base64 PNG "
                                       "preview crop.")},
              {"maxDimension", number("Maximum preview image width or height in pixels. Default 512.")}},
             {"regionId"}),
         true, false, true, now(dataImage, [this](const QJsonObject &arguments) { return ocrRegionPreview(arguments); })},
        {"zizo.asset.create_template_from_current_screen",
         QStringLiteral("Create a reusable image template asset from the current mirrored device frame and a "
                        "screen-ratio ROI. The MCP client may use this when it improves Profile reliability, then it "
                        "must tell the user what was created and why."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"name", string("Template asset name. Must follow Korvan configuration name rules.")},
                          {"roi", mcpScreenRectSchema(QStringLiteral("Screen-ratio crop rect used to create the template."))},
                          reason},
                         {"deviceSerial", "name", "roi"}),
         false, false, false, now(splitResult, [this](const QJsonObject &arguments) { return createTemplateFromCurrentScreen(arguments); })},
        {"zizo.asset.create_ocr_region_from_current_screen",
         QStringLiteral("Create a reusable OCR region asset from a screen-ratio ROI. Requires userConsentConfirmed=true "
                        "because fixed ROI can miss targets when their position changes."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"name", string("OCR region asset name. Must follow Korvan configuration name rules.")},
                          {"roi", mcpScreenRectSchema(QStringLiteral("Screen-ratio OCR region to save."))},
                          reason, consent},
                         {"deviceSerial", "name", "roi", "userConsentConfirmed"}),
         false, false, false, now(splitResult, [this](const QJsonObject &arguments) { return createOcrRegionFromCurrentScreen(arguments); })},
        {"zizo.asset.create_template_and_ocr_region_from_current_screen",
         QStringLiteral("Create both an image template and an OCR region from the current mirrored device frame and "
                        "ROI. Requires userConsentConfirmed=true because it saves a fixed OCR ROI."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"name", string("Base asset name. Must follow Korvan configuration name rules.")},
                          {"roi", mcpScreenRectSchema(QStringLiteral("Screen-ratio crop/region rect."))},
                          reason, consent},
                         {"deviceSerial", "name", "roi", "userConsentConfirmed"}),
         false, false, false, now(splitResult, [this](const QJsonObject &arguments) {
             return createTemplateAndOcrRegionFromCurrentScreen(arguments);
         })},
        {"zizo.context.list_devices",
         QStringLiteral("List Android devices currently known by the running Korvan app for Korvan Zizo profile "
                        "generation. This reads context only and does not control a device."),
         noProperties, true, false, true, now(success, [this](const QJsonObject &) { return listDevices(); })},
        {"zizo.context.list_installed_packages",
         QStringLiteral("List installed Android package ids for one Korvan device for Korvan Zizo profile generation. "
                        "Use this before generating app.open nodes so packageName is not guessed."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)}}, {"deviceSerial"}), true,
         false, true, now(bare, [this](const QJsonObject &arguments) { return listInstalledPackages(arguments); })},
        {"zizo.context.get_current_ui_tree",
         QStringLiteral("Read the current Android UIAutomator tree through Korvan and return bounded UI elements. This "
                        "is read-only and does not refresh the UI Elements panel."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"maxItems", number("Maximum UI elements to return. Default 120.")}},
                         {"deviceSerial"}),
         true, false, true, prepared(&KorvanMcpZizoTools::currentUiTree)},
        {"zizo.context.capture_current_screen",
         QStringLiteral("Capture the current mirrored device frame through Korvan and return bounded PNG image data. "
                        "This is read-only and does not save a Profile."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"includeImage", boolean("When true or omitted, return bounded base64 PNG image data.")},
                          {"maxDimension", number("Maximum image width or height in pixels. Default 960.")}},
                         {"deviceSerial"}),
         true, false, true, now(dataImage, [this](const QJsonObject &arguments) { return captureCurrentScreen(arguments); })},
        {"zizo.context.get_foreground_app",
         QStringLiteral("Return the current Android foreground package and activity by using Korvan's ADB runner. This "
                        "is read-only."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)}}, {"deviceSerial"}), true,
         false, true, prepared(&KorvanMcpZizoTools::foregroundApp)},
        {"zizo.demonstration.list",
         QStringLiteral("List the user's local Recognition Training projects and recordings in stable order. Schema v1 "
                        "projects remain visible but unavailable. Each recording reports metadata, interpretation "
                        "availability, and a stable machine reason such as recording_missing_mapping_data. No local "
                        "paths are returned."),
         schemaOf({{"projectId", string("Optional exact project machine identity used to filter the list.")}}, {}),
         true, false, true, demonstration("zizo.demonstration.list")},
        {"zizo.demonstration.get_context",
         QStringLiteral("Return the same bounded demonstrationContext used by Korvan AI Planner for one interpreted "
                        "recording. Action positions and target positions use screen_ratio coordinates."),
         schemaOf({{"projectId", string("Project machine identity returned by zizo.demonstration.list.")},
                          {"demonstrationId", string("Demonstration machine identity returned by "
                                                     "zizo.demonstration.list.")}},
                         {"projectId", "demonstrationId"}),
         true, false, true, demonstration("zizo.demonstration.get_context")},
        {"zizo.demonstration.get_frame",
         QStringLiteral("Return one bounded PNG frame from a local demonstration as MCP image content plus frame index, "
                        "timestamp, and original dimensions. Supply exactly one of frameIndex or atUs; timestamp "
                        "lookup chooses the nearest frame, preferring the earlier index on a tie."),
         [&] {
             QJsonObject schema = schemaOf(
                 {{"projectId", string("Project machine identity returned by zizo.demonstration.list.")},
                  {"demonstrationId", string("Demonstration machine identity returned by zizo.demonstration.list.")},
                  {"frameIndex", mcpIntegerSchema(QStringLiteral("Optional zero-based frame index; mutually exclusive "
                                                                 "with atUs."),
                                                  0, 2147483647)},
                  {"atUs", mcpIntegerSchema(QStringLiteral("Optional recording timestamp in microseconds; mutually "
                                                           "exclusive with frameIndex."),
                                            0, 9007199254740991LL)},
                  {"maxDimension", mcpIntegerSchema(QStringLiteral("Maximum returned PNG width or height. Default 960, "
                                                                   "capped at 1920."),
                                                    64, 1920)},
                  {"maxBytes", mcpIntegerSchema(QStringLiteral("Maximum decoded PNG bytes. Default and cap 524288."),
                                                4096, 524288)}},
                 {"projectId", "demonstrationId"});
             // The other key is forbidden by a false schema; both are declared
             // beside "required", as strict validators want.
             const auto only = [](const char *present, const char *absent) {
                 return QJsonObject{{QStringLiteral("required"), QJsonArray{QLatin1String(present)}},
                                    {QStringLiteral("properties"),
                                     QJsonObject{{QLatin1String(present), true}, {QLatin1String(absent), false}}}};
             };
             schema.insert(QStringLiteral("oneOf"), QJsonArray{only("frameIndex", "atUs"), only("atUs", "frameIndex")});
             return schema;
         }(),
         true, false, true, demonstration("zizo.demonstration.get_frame")},
        {"zizo.adb.shell",
         QStringLiteral("Run an arbitrary Android shell subcommand on a Korvan-managed device through Korvan's internal "
                        "ADBRunner. Use this instead of calling a host adb binary; command side effects are not "
                        "blocked by MCP."),
         schemaOf(
             {{"deviceSerial", mcpStringSchema(kSerialDescription)},
              {"command", string("Android shell subcommand, without the leading adb -s <serial> shell prefix.")},
              {"maxOutputChars", number("Maximum output characters returned to MCP. Default 12000, capped at 50000.")}},
             {"deviceSerial", "command"}),
         false, true, false, prepared(&KorvanMcpZizoTools::adbShell)},
        {"zizo.vision.test_match",
         QStringLiteral("Run one read-only template match probe on the current device frame. It returns data.best and "
                        "data.items-like results and does not click."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"assetIds", mcpArraySchema(QStringLiteral("Template asset ids returned by zizo.asset.list."),
                                                      mcpStringSchema(QStringLiteral("Template asset id.")))},
                          {"minScore", number("Required match confidence threshold. Default 0.82.")},
                          {"matchMode", string("Template match mode: color, gray, edge, or detail. Default color.")},
                          {"roi", mcpScreenRectSchema(QStringLiteral("Screen-ratio search rect. Default full screen."))}},
                         {"deviceSerial", "assetIds"}),
         true, false, true, prepared(&KorvanMcpZizoTools::visionTestMatch)},
        {"zizo.vision.test_detect",
         QStringLiteral("Run one read-only YOLO/ONNX detection probe on the current device frame. Tool success means "
                        "inference executed; inspect data.detected. No match returns data.detected=false, "
                        "data.best=null, and data.items=[] without becoming an error. It does not click."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"modelId", string("Detection model id returned by zizo.asset.list.")},
                          {"className", string("Optional class name. Must come from the selected model classes.")},
                          {"minScore", number("Required detection confidence threshold. Default 0.5.")},
                          {"roi", mcpScreenRectSchema(QStringLiteral("Screen-ratio detection rect. Default full screen."))}},
                         {"deviceSerial", "modelId"}),
         true, false, true, prepared(&KorvanMcpZizoTools::visionTestDetect)},
        {"zizo.vision.test_ocr",
         QStringLiteral("Run one read-only OCR probe on the current device frame. It returns data.results-like output "
                        "and does not click or type."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"language", string("Tesseract language code. Default eng.")},
                          {"pageSegMode", string("Tesseract page segmentation mode. Default auto.")},
                          {"resultLevel", string("OCR result level: block, paragraph, textLine, word, or symbol. Default "
                                                 "textLine.")},
                          {"roi", mcpScreenRectSchema(QStringLiteral("Screen-ratio OCR rect. Default center region."))}},
                         {"deviceSerial"}),
         true, false, true, prepared(&KorvanMcpZizoTools::visionTestOcr)},
        {"zizo.run.get_recent_state",
         QStringLiteral("Return the selected device's latest Korvan Zizo run state in the same sanitized "
                        "recentRunState shape used by the internal AI Planner. Call this only when the user asks to "
                        "inspect, explain, or fix a recent run. This does not return raw console or KV_DIAG logs."),
         schemaOf({{"deviceSerial", mcpStringSchema(kSerialDescription)},
                          {"profilePath", string("Optional current profile path. When present, stale run logs from "
                                                 "other profiles are filtered out.")}},
                         {"deviceSerial"}),
         true, false, true, now(bare, [this](const QJsonObject &arguments) { return recentRunState(arguments); })},
        {"zizo.profile.list", QStringLiteral("List saved Korvan Automation Profiles."), noProperties, true, false, true,
         now(success, [](const QJsonObject &) { return listProfiles(); })},
        {"zizo.profile.get",
         QStringLiteral("Read one saved Korvan Automation Profile by profilePath. Call this before editing an existing "
                        "profile so changes are based on the current saved content."),
         schemaOf({{"profilePath", string("Absolute path returned by zizo.profile.list.")}},
                         {"profilePath"}),
         true, false, true, now(bare, &KorvanMcpZizoTools::getProfile)},
        {"zizo.profile.validate",
         QStringLiteral("Validate the Korvan Automation Profile shape and node-output value types before saving. Call "
                        "this before every zizo.profile.save call."),
         schemaOf({{"profile", profileSchemaValidate}}, {"profile"}), true, false, true,
         now(splitResult, &KorvanMcpZizoTools::validateProfile)},
        {"zizo.profile.save",
         QStringLiteral("Save a complete Korvan Automation Profile into the Korvan profiles directory. Use profilePath "
                        "to update an existing profile. Call this only when the user explicitly asks to save changes "
                        "to Korvan."),
         schemaOf(
             {{"profileName", string("Display name for a new profile. Optional when profile.name is present or "
                                     "profilePath updates an existing file.")},
              {"profilePath", string("Existing profile path to update. Must be inside Korvan Automation profiles "
                                     "directory.")},
              {"profile", profileSchemaSave},
              {"overwrite", boolean("When true, profilePath may replace an existing profile file.")}},
             {"profile"}),
         false, true, true, now(splitResult, [this](const QJsonObject &arguments) { return saveProfile(arguments); })},
    };

    for (const Row &row : rows) {
        registry.registerTool({QLatin1String(row.name), row.description, row.inputSchema, row.readOnly,
                               row.destructive, row.idempotent, row.handler});
    }
}

QJsonObject KorvanMcpZizoTools::nodeSchemaResult()
{
    QString error;
    const QJsonObject schema = readJsonObjectFile(kNodeSchemaResource, &error);
    if (!error.isEmpty())
        return mcpFailureObject(error);
    return {{QStringLiteral("success"), true}, {QStringLiteral("schema"), schema}};
}

QJsonObject KorvanMcpZizoTools::captureCurrentScreen(const QJsonObject &arguments) const
{
    const QString serial = textArgument(arguments, "deviceSerial");
    if (serial.isEmpty())
        return mcpFailureObject(kSerialRequired);
    const CurrentFrame current = currentFrame(serial);
    if (!current.failure.isEmpty())
        return current.failure;
    const QImage &frame = current.frame;

    const QJsonValue includeValue = arguments.value(QStringLiteral("includeImage"));
    const bool includeImage = !includeValue.isBool() || includeValue.toBool();
    const int maxDimension = KorvanMcpZizoDeviceWork::wholeNumberArgument(arguments, QStringLiteral("maxDimension"), 960);
    const QJsonObject frameSize = sizeObject(frame.size());
    QJsonObject data{{QStringLiteral("frameSize"), frameSize},
                     {QStringLiteral("capturedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (includeImage)
        data.insert(QStringLiteral("image"), pngImageObject(frame, maxDimension));
    return {{QStringLiteral("success"), true},
            {QStringLiteral("deviceSerial"), serial},
            {QStringLiteral("frameSize"), frameSize},
            {QStringLiteral("data"), data}};
}

KorvanMcpZizoPreparedWork KorvanMcpZizoTools::currentUiTree(const QJsonObject &arguments) const
{
    const QString serial = textArgument(arguments, "deviceSerial");
    if (serial.isEmpty())
        return {mcpFailureObject(kSerialRequired), {}};
    const Device *device = findDeviceBySerial(groupManager(), serial);
    if (!device)
        return {mcpDeviceFailureObject(serial, kNotConnected), {}};
    const QSize frameSize = device->frameSize();
    return {{}, [serial, frameSize, arguments] {
                return KorvanMcpZizoDeviceWork::currentUiTree(serial, frameSize, arguments);
            }};
}

KorvanMcpZizoPreparedWork KorvanMcpZizoTools::foregroundApp(const QJsonObject &arguments) const
{
    const QString serial = textArgument(arguments, "deviceSerial");
    if (serial.isEmpty())
        return {mcpFailureObject(kSerialRequired), {}};
    if (!findDeviceBySerial(groupManager(), serial))
        return {mcpDeviceFailureObject(serial, kNotConnected), {}};
    return {{}, [serial] { return KorvanMcpZizoDeviceWork::foregroundApp(serial); }};
}

KorvanMcpZizoPreparedWork KorvanMcpZizoTools::adbShell(const QJsonObject &arguments) const
{
    const QString serial = textArgument(arguments, "deviceSerial");
    const QString command = textArgument(arguments, "command");
    if (serial.isEmpty())
        return {mcpFailureObject(kSerialRequired), {}};
    if (command.isEmpty())
        return {mcpFailureObject(QStringLiteral("command is required")), {}};
    if (!findDeviceBySerial(groupManager(), serial))
        return {mcpDeviceFailureObject(serial, kNotConnected), {}};
    return {{}, [serial, command, arguments] { return KorvanMcpZizoDeviceWork::adbShell(serial, command, arguments); }};
}

KorvanMcpZizoPreparedWork KorvanMcpZizoTools::workOnCurrentFrame(const QJsonObject &arguments,
                                                                  const FrameWork &work) const
{
    const QString serial = textArgument(arguments, "deviceSerial");
    if (serial.isEmpty())
        return {mcpFailureObject(kSerialRequired), {}};
    const CurrentFrame current = currentFrame(serial);
    if (!current.failure.isEmpty())
        return {current.failure, {}};
    return {{}, [work, serial, frame = current.frame, arguments] { return work(arguments, serial, frame); }};
}

KorvanMcpZizoPreparedWork KorvanMcpZizoTools::visionTestMatch(const QJsonObject &arguments) const
{
    return workOnCurrentFrame(arguments, [](const QJsonObject &copied, const QString &serial, const QImage &frame) {
        return KorvanMcpZizoVisionTests::visionTestMatch(copied, serial, frame, &findTemplateAsset);
    });
}

KorvanMcpZizoPreparedWork KorvanMcpZizoTools::visionTestDetect(const QJsonObject &arguments) const
{
    const QString serial = textArgument(arguments, "deviceSerial");
    if (serial.isEmpty())
        return {mcpFailureObject(kSerialRequired), {}};
    const QString modelId = textArgument(arguments, "modelId");
    if (modelId.isEmpty())
        return {mcpFailureObject(QStringLiteral("modelId is required")), {}};
    const CurrentFrame phone = currentFrame(serial, false);
    if (!phone.failure.isEmpty())
        return {phone.failure, {}};
    const KorvanZizoModelAsset model = findValidatedModel(modelId);
    if (model.id.isEmpty())
        return {mcpDeviceFailureObject(serial, QStringLiteral("vision.detect model is not found: %1").arg(modelId)), {}};
    const CurrentFrame current = currentFrame(serial);
    if (!current.failure.isEmpty())
        return {current.failure, {}};
    return {{}, [serial, frame = current.frame, arguments, model] {
                return KorvanMcpZizoVisionTests::visionTestDetect(arguments, serial, frame, model);
            }};
}

KorvanMcpZizoPreparedWork KorvanMcpZizoTools::visionTestOcr(const QJsonObject &arguments) const
{
    return workOnCurrentFrame(arguments, &KorvanMcpZizoVisionTests::visionTestOcr);
}

QJsonObject KorvanMcpZizoTools::listDevices() const
{
    QJsonArray devices;
    for (Device *device : allKnownDevices(groupManager())) {
        if (!device->adbConnectionSerial().trimmed().isEmpty())
            devices.append(deviceEntry(device));
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("deviceCount"), devices.size()},
            {QStringLiteral("devices"), devices}};
}

QJsonObject KorvanMcpZizoTools::listInstalledPackages(const QJsonObject &arguments) const
{
    const QString serial = textArgument(arguments, "deviceSerial");
    if (serial.isEmpty())
        return mcpFailureObject(kSerialRequired);
    Device *device = findDeviceBySerial(groupManager(), serial);
    if (!device)
        return mcpDeviceFailureObject(serial, kNotConnected);
    QStringList packages = device->ensureInstalledPackagesLoaded();
    packages.removeDuplicates();
    std::sort(packages.begin(), packages.end());
    return {{QStringLiteral("success"), true},
            {QStringLiteral("deviceSerial"), device->adbConnectionSerial()},
            {QStringLiteral("displayName"), mcpDeviceDisplayName(device)},
            {QStringLiteral("packageCount"), packages.size()},
            {QStringLiteral("packages"), QJsonArray::fromStringList(packages)}};
}

QJsonObject KorvanMcpZizoTools::recentRunState(const QJsonObject &arguments) const
{
    const QString serial = textArgument(arguments, "deviceSerial");
    if (serial.isEmpty())
        return mcpFailureObject(kSerialRequired);
    QObject *provider = m_context.runLogProvider();
    if (!provider)
        return mcpDeviceFailureObject(serial, QStringLiteral("Run log provider is not available"));
    const QString profilePath = textArgument(arguments, "profilePath");
    QVariant reply;
    const bool called = QMetaObject::invokeMethod(provider, "recentRunStateJsonForMcp", Qt::AutoConnection,
                                                  Q_RETURN_ARG(QVariant, reply), Q_ARG(QVariant, QVariant(serial)),
                                                  Q_ARG(QVariant, QVariant(profilePath)));
    if (!called) {
        return mcpDeviceFailureObject(serial,
                                      QStringLiteral("Run log provider does not support recentRunStateJsonForMcp"));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return mcpDeviceFailureObject(serial, QStringLiteral("Run log provider returned invalid JSON"));
    return document.object();
}

QJsonObject KorvanMcpZizoTools::listProfiles()
{
    const QString folderPath = automationProfilesDirectoryPath();
    const QDir folder(folderPath);
    QJsonArray profiles;
    if (folder.exists()) {
        // Name filters ignore letter case; hidden entries and folders stay out.
        const QFileInfoList files =
            folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Time);
        for (const QFileInfo &file : files) {
            profiles.append(QJsonObject{
                {QStringLiteral("name"), zizoProfileDisplayName(file)},
                {QStringLiteral("profilePath"), file.absoluteFilePath()},
                {QStringLiteral("modifiedAt"),
                 file.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
            });
        }
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("profilesDirectory"), folder.absolutePath()},
            {QStringLiteral("profiles"), profiles}};
}

QJsonObject KorvanMcpZizoTools::getProfile(const QJsonObject &arguments)
{
    const QString requested = textArgument(arguments, "profilePath");
    if (requested.isEmpty())
        return mcpFailureObject(QStringLiteral("profilePath is required"));
    const QString path = normalizedAbsolutePath(requested);
    const QDir folder(automationProfilesDirectoryPath());
    // A link inside the folder must not lead out of it either.
    if (!isPathInsideDirectory(path, folder) || !isCanonicallyInsideDirectory(path, folder))
        return mcpFailureObject(kNotInsideProfiles);
    QString error;
    const QJsonObject profile = readJsonObjectFile(path, &error);
    if (!error.isEmpty()) {
        QJsonObject failure = mcpFailureObject(error);
        failure.insert(QStringLiteral("profilePath"), path);
        return failure;
    }
    return {{QStringLiteral("success"), true}, {QStringLiteral("profilePath"), path}, {QStringLiteral("profile"), profile}};
}

QJsonObject KorvanMcpZizoTools::validateProfile(const QJsonObject &arguments)
{
    const QJsonValue profile = arguments.value(QStringLiteral("profile"));
    if (!profile.isObject())
        return mcpFailureObject(kProfileRequired);
    const QJsonObject failure = validationFailure(profile.toObject());
    if (!failure.isEmpty())
        return failure;
    return {{QStringLiteral("success"), true}, {QStringLiteral("errorMessage"), QString()}};
}

QJsonObject KorvanMcpZizoTools::saveProfile(const QJsonObject &arguments) const
{
    const QJsonValue profileValue = arguments.value(QStringLiteral("profile"));
    if (!profileValue.isObject())
        return mcpFailureObject(kProfileRequired);
    QJsonObject profile = profileValue.toObject();
    const QJsonObject invalid = validationFailure(profile);
    if (!invalid.isEmpty())
        return invalid;

    const QDir folder(automationProfilesDirectoryPath());
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath()))
        return mcpFailureObject(QStringLiteral("Failed to create profile directory: %1").arg(folder.absolutePath()));

    const QString requestedPath = textArgument(arguments, "profilePath");
    QString target;
    if (!requestedPath.isEmpty()) {
        target = normalizedAbsolutePath(requestedPath);
        if (!isPathInsideDirectory(target, folder) || !isCanonicallyInsideDirectory(target, folder))
            return mcpFailureObject(kNotInsideProfiles);
        if (QFileInfo(target).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) != 0)
            return mcpFailureObject(QStringLiteral("Profile path must end with .json"));
        const QJsonValue overwrite = arguments.value(QStringLiteral("overwrite"));
        if (QFileInfo::exists(target) && !(overwrite.isBool() && overwrite.toBool())) {
            QJsonObject refusal =
                mcpFailureObject(QStringLiteral("Profile already exists. Pass overwrite=true when updating profilePath."));
            refusal.insert(QStringLiteral("profilePath"), target);
            return refusal;
        }
    } else {
        QString name = textArgument(arguments, "profileName");
        if (name.isEmpty())
            name = textArgument(profile, "name");
        if (name.isEmpty())
            return mcpFailureObject(QStringLiteral("profileName or profile.name is required for a new profile"));
        if (!KorvanZizoAssetNameRules::isValidKorvanZizoAssetName(name))
            return mcpFailureObject(KorvanZizoAssetNameRules::automationAssetNameError(name));
        profile.insert(QStringLiteral("name"), name);
        QString error;
        target = uniqueMcpProfileFilePath(folder.absolutePath(), name, &error);
        if (!error.isEmpty())
            return mcpFailureObject(error);
    }

    const KorvanZizoProfileLoadResult written = KorvanZizoProfileStore::writeZizoToFile(target, profile);
    if (KorvanLogging::diagnosticsEnabled() && logAutomation().isDebugEnabled()) {
        qCDebug(logAutomation) << "automation mcp zizo.profile.save"
                               << "success" << written.ok << "profilePath" << written.path << "error" << written.error;
    }
    if (!written.ok) {
        QJsonObject failure = mcpFailureObject(written.error);
        failure.insert(QStringLiteral("profilePath"), target);
        return failure;
    }
    if (m_context.notifyProfileSaved)
        m_context.notifyProfileSaved(written.path);
    QString readError;
    const QJsonObject stored = readJsonObjectFile(written.path, &readError);
    return {{QStringLiteral("success"), true},
            {QStringLiteral("profilePath"), written.path},
            {QStringLiteral("profile"), readError.isEmpty() ? stored : written.profile}};
}

} // namespace KorvanZizo
