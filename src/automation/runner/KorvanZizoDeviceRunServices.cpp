#include "automation/runner/KorvanZizoDeviceRunServices.h"

#include "app/AppConfig.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/AutomationStorageConnection.h"
#include "automation/KorvanZizoArtifact.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoUiHierarchy.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"
#include "automation/runner/KorvanZizoDeviceRunVision.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cmath>

namespace KorvanZizo {

namespace {

const QString kImageAnalyze = QStringLiteral("llm.imageAnalyze");
constexpr qint64 kLlmTimeoutMs = 60000;
constexpr quint32 kLlmMaxOutputTokens = 2000;

KorvanZizoActionResult artifactActionResult(const KorvanZizoArtifact &artifact)
{
    QString error;
    if (!validateArtifactFile(artifact, &error))
        return actionFailure(error);
    KorvanZizoActionResult result;
    result.success = true;
    result.output.insert(QStringLiteral("artifact"), artifactToJson(artifact));
    return result;
}

int roundedPixel(double value)
{
    return int(std::lround(value));
}

KorvanZizoActionResult captureArtifact(const KorvanZizoRunFrames &frames, const QString &nodeId,
                                       const QJsonObject &params)
{
    const QImage frame = frames.image ? frames.image() : QImage();
    if (frame.isNull())
        return actionFailure(QStringLiteral("vision.capture frame is empty"));
    const QJsonObject roi = params.value(QStringLiteral("roi")).toObject();
    const int width = frame.width();
    const int height = frame.height();
    QRect region(0, 0, width, height);
    if (!roi.isEmpty()) {
        const int left = roundedPixel(roi.value(QStringLiteral("x")).toDouble(0.0) * width);
        const int top = roundedPixel(roi.value(QStringLiteral("y")).toDouble(0.0) * height);
        const int w = roundedPixel(roi.value(QStringLiteral("width")).toDouble(1.0) * width);
        const int h = roundedPixel(roi.value(QStringLiteral("height")).toDouble(1.0) * height);
        region = QRect(left, top, w, h).normalized().intersected(QRect(0, 0, width, height));
    }
    if (region.isEmpty())
        return actionFailure(QStringLiteral("vision.capture roi is empty"));
    const QJsonObject source{{QStringLiteral("kind"), QStringLiteral("vision.capture")},
                             {QStringLiteral("nodeId"), nodeId}};
    const QJsonObject metadata{{QStringLiteral("width"), region.width()},
                               {QStringLiteral("height"), region.height()},
                               {QStringLiteral("frameWidth"), width},
                               {QStringLiteral("frameHeight"), height},
                               {QStringLiteral("roi"), roi}};
    const QString fileName =
        QStringLiteral("capture-%1-%2.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")),
                 nodeId.isEmpty() ? QStringLiteral("node") : nodeId);
    return artifactActionResult(artifactFromImage(frame.copy(region).convertToFormat(QImage::Format_RGB888),
                                                  automationRuntimeCapturesDirectoryPath(), fileName, source,
                                                  metadata));
}

QString itemRectText(const KorvanZizoUiNode &node)
{
    if (!(node.width > 0 && node.height > 0))
        return QStringLiteral("-");
    return QStringLiteral("x=%1 y=%2 w=%3 h=%4")
        .arg(node.x, 0, 'f', 4)
        .arg(node.y, 0, 'f', 4)
        .arg(node.width, 0, 'f', 4)
        .arg(node.height, 0, 'f', 4);
}

QString itemCenterText(const KorvanZizoUiNode &node)
{
    if (node.centerX == 0.0 && node.centerY == 0.0)
        return QStringLiteral("-");
    return QStringLiteral("x=%1 y=%2").arg(node.centerX, 0, 'f', 4).arg(node.centerY, 0, 'f', 4);
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString automationRuntimeCapturesDirectoryPath()
{
    return QDir::cleanPath(automationRootDirectoryPath() + QStringLiteral("/runtime_artifacts/vision_capture"));
}

QString automationStorageDatabasePath()
{
    return QDir::cleanPath(automationRootDirectoryPath() + QStringLiteral("/storage/automation.sqlite"));
}

QString deviceRunProfileId(const QJsonObject &profile, const QString &profilePath)
{
    const QString id = profile.value(QStringLiteral("id")).toString().trimmed();
    if (!id.isEmpty())
        return id;
    const QString path = profilePath.trimmed();
    return path.isEmpty() ? QStringLiteral("default") : path;
}

KorvanZizoActionResult deviceRunArtifact(const KorvanZizoRunFrames &frames, const QJsonObject &node)
{
    const QString id = node.value(QStringLiteral("id")).toString().trimmed();
    const QString type = node.value(QStringLiteral("type")).toString().trimmed();
    const QJsonObject params = node.value(QStringLiteral("params")).toObject();
    if (type == QLatin1String("vision.capture"))
        return captureArtifact(frames, id, params);
    if (type == QLatin1String("file.asset")) {
        const QString path = params.value(QStringLiteral("path")).toString().trimmed();
        if (path.isEmpty())
            return actionFailure(QStringLiteral("file.asset path is empty"));
        return artifactActionResult(artifactFromFile(
            path, {{QStringLiteral("kind"), QStringLiteral("file.asset")}, {QStringLiteral("nodeId"), id}},
            artifactMimeTypeForFileName(path)));
    }
    if (type == QLatin1String("asset.template")) {
        const QString assetId = params.value(QStringLiteral("assetId")).toString().trimmed();
        if (assetId.isEmpty())
            return actionFailure(QStringLiteral("asset.template assetId is empty"));
        const QString path = resolveTemplateAssetPath(assetId, QStringLiteral("image"));
        if (path.isEmpty() || !QFileInfo::exists(path))
            return actionFailure(QStringLiteral("asset.template file does not exist: %1").arg(assetId));
        return artifactActionResult(artifactFromFile(path,
                                                     {{QStringLiteral("kind"), QStringLiteral("asset.template")},
                                                      {QStringLiteral("nodeId"), id},
                                                      {QStringLiteral("assetId"), assetId}},
                                                     QStringLiteral("image/png")));
    }
    return actionFailure(QStringLiteral("Unsupported artifact node type: %1").arg(type));
}

KorvanZizoActionResult deviceRunStorage(const KorvanZizoStorageRequest &request, const QString &profileId,
                                        const QString &deviceSerial)
{
    if (request.operation != KorvanZizoStorageRequest::Get && request.operation != KorvanZizoStorageRequest::Set)
        return actionFailure(QStringLiteral("Unsupported storage operation"));
    AutomationStorageConnection connection(automationStorageDatabasePath());
    QString error;
    if (!ensureAutomationStorageDatabase(connection, &error))
        return actionFailure(error);
    KorvanZizoActionResult result;
    if (request.operation == KorvanZizoStorageRequest::Get) {
        QJsonValue value;
        bool found = false;
        if (!readAutomationStorageValue(connection, request.scope, profileId, deviceSerial, request.key, &value,
                                        &found, &error))
            return actionFailure(error);
        result.output = QJsonObject{{QStringLiteral("scope"), request.scope},
                                    {QStringLiteral("key"), request.key},
                                    {QStringLiteral("exists"), found}};
        if (found)
            result.output.insert(QStringLiteral("value"), value);
    } else {
        if (!writeAutomationStorageValue(connection, request.scope, profileId, deviceSerial, request.key,
                                         request.value, &error))
            return actionFailure(error);
        result.output = QJsonObject{{QStringLiteral("scope"), request.scope},
                                    {QStringLiteral("key"), request.key},
                                    {QStringLiteral("stored"), true},
                                    {QStringLiteral("value"), request.value}};
    }
    result.success = true;
    return result;
}

KorvanZizoUiParseResult deviceRunUiParse(const QString &serial, const QSize &frameSize,
                                         const KorvanZizoRunAdbCommand &adb)
{
    KV_DEBUG(logAutomation) << "automation ui.parse begin" << "serial" << serial << "deviceFrameSize"
                            << sizeText(frameSize);
    const KorvanZizoUiParseResult result = parseDeviceUi(serial, frameSize, adb);
    KV_DEBUG(logAutomation) << "automation ui.parse result" << "items" << result.items.size() << "frameSize"
                            << sizeText(result.frameSize) << "coordinateSize" << sizeText(result.coordinateSize)
                            << "error" << result.errorMessage;
    const qsizetype printed = std::min<qsizetype>(result.items.size(), kUiParseLoggedItems);
    for (qsizetype i = 0; i < printed; ++i) {
        const KorvanZizoUiNode &node = result.items.at(i);
        const QStringList parts{
            QStringLiteral("automation ui.parse item"),
            QStringLiteral("index=%1").arg(i),
            QStringLiteral("id=%1").arg(quoteLogText(node.id)),
            QStringLiteral("text=%1").arg(quoteLogText(node.text)),
            QStringLiteral("contentDescription=%1").arg(quoteLogText(node.contentDescription)),
            QStringLiteral("resourceId=%1").arg(quoteLogText(node.resourceId)),
            QStringLiteral("className=%1").arg(quoteLogText(node.className)),
            QStringLiteral("packageName=%1").arg(quoteLogText(node.packageName)),
            QStringLiteral("clickable=%1").arg(flagText(node.clickable)),
            QStringLiteral("enabled=%1").arg(flagText(node.enabled)),
            QStringLiteral("selected=%1").arg(flagText(node.selected)),
            QStringLiteral("focused=%1").arg(flagText(node.focused)),
            QStringLiteral("rect=%1").arg(quoteLogText(itemRectText(node))),
            QStringLiteral("center=%1").arg(quoteLogText(itemCenterText(node))),
        };
        KV_DEBUG(logAutomation).noquote() << parts.join(QLatin1Char(' '));
    }
    if (result.items.size() > kUiParseLoggedItems) {
        KV_DEBUG(logAutomation) << "automation ui.parse items truncated" << "printed" << kUiParseLoggedItems
                                << "total" << result.items.size();
    }
    return result;
}

KorvanZizoLlmRuntimeConfig deviceRunLlmConfig(const QString &nodeType)
{
    const AppConfig *settings = AppConfig::instance();
    KorvanZizoLlmRuntimeConfig config;
    if (nodeType == kImageAnalyze) {
        config.provider = settings->getAutomationRuntimeLlmImageProvider();
        config.model = settings->getAutomationRuntimeLlmImageModel();
        config.apiKey = settings->getAutomationRuntimeLlmImageApiKeyForProvider(config.provider);
    } else {
        config.provider = settings->getAutomationRuntimeLlmTextProvider();
        config.model = settings->getAutomationRuntimeLlmTextModel();
        config.apiKey = settings->getAutomationRuntimeLlmTextApiKeyForProvider(config.provider);
    }
    config.imageInputSupported = settings->automationRuntimeLlmModelSupportsImageInput(config.provider, config.model);
    config.endpointBaseUrl = settings->getAutomationRuntimeLlmBaseUrlForProvider(config.provider);
    config.timeoutMs = kLlmTimeoutMs;
    config.maxOutputTokens = kLlmMaxOutputTokens;
    return config;
}

KorvanZizoActionResult deviceRunLlmAnalyze(const KorvanZizoLlmAnalyzeRequest &request,
                                           const KorvanZizoLlmRuntimeConfig &config)
{
    KV_DEBUG(logAutomation) << "automation llm analyze begin" << "nodeType" << request.mode << "provider"
                            << config.provider << "model" << config.model << "outputFields"
                            << request.outputFields.size() << "imageInputSupported"
                            << (config.imageInputSupported ? "true" : "false");
    return executeLlmAnalyze(request, config);
}

} // namespace KorvanZizo
