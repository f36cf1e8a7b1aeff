#include "automation/runner/KorvanZizoDeviceRunVision.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoAutomationPaths.h"
#include "automation/KorvanZizoDetectionFilter.h"
#include "automation/KorvanZizoStepDetail.h"
#include "automation/runner/KorvanZizoActionExecutor.h"
#include "automation/vision/KorvanZizoTesseractOcr.h"
#include "automation/vision/KorvanZizoVisionService.h"
#include "automation/vision/KorvanZizoYoloDetector.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QSemaphore>

#include <cmath>

namespace KorvanZizo {

namespace {

// A wait for a permit longer than this is worth a record.
constexpr qint64 kThrottleRecordMs = 25;
constexpr double kRegionTolerance = 1e-12;

QSemaphore &templateMatchPermits()
{
    static QSemaphore permits(kTemplateMatchMaxConcurrent);
    return permits;
}

// Gives the permit back however the match ends.
class PermitHold
{
public:
    PermitHold() { templateMatchPermits().acquire(); }
    ~PermitHold() { templateMatchPermits().release(); }
    PermitHold(const PermitHold &) = delete;
    PermitHold &operator=(const PermitHold &) = delete;
};

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString pointText(const QPoint &point)
{
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("x=%1 y=%2 w=%3 h=%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString ratioRectText(const QRectF &rect)
{
    return QStringLiteral("x=%1 y=%2 w=%3 h=%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

bool nearlyEqual(double a, double b)
{
    const double difference = std::abs(a - b);
    if (a == 0.0 || b == 0.0)
        return difference <= kRegionTolerance;
    return difference <= kRegionTolerance * std::max(std::abs(a), std::abs(b));
}

QSize frameSizeOf(const KorvanZizoRunFrames &frames)
{
    return frames.frameSize ? frames.frameSize() : QSize(-1, -1);
}

QImage frameImageOf(const KorvanZizoRunFrames &frames)
{
    return frames.image ? frames.image() : QImage();
}

void saveOcrDebugImage(const QImage &image, const KorvanZizoVisionOcrResult &result)
{
    const QRect crop = result.searchRect.intersected(image.rect());
    if (crop.isEmpty())
        return;
    const QString folder = automationVisionDebugDirectoryPath();
    if (!QDir().mkpath(folder)) {
        KV_DEBUG(logAutomation) << "automation vision.ocr debug image skipped" << "reason"
                                << "failed to create debug dir" << "dir" << folder;
        return;
    }
    const QString name = QStringLiteral("%1-ocr-roi-x%2-y%3-w%4-h%5.png")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")))
                             .arg(crop.x())
                             .arg(crop.y())
                             .arg(crop.width())
                             .arg(crop.height());
    const QString path = QDir(folder).filePath(name);
    const bool saved = image.copy(crop).save(path, "PNG");
    KV_DEBUG(logAutomation) << "automation vision.ocr debug image" << "saved" << boolText(saved) << "path" << path
                            << "rect" << rectText(crop) << "frameSize" << sizeText(image.size()) << "recognized"
                            << boolText(result.recognized) << "results" << result.results.size() << "language"
                            << result.language << "mode" << result.pageSegMode << "resultLevel"
                            << result.resultLevel;
}

} // namespace

QString resolveTemplateAssetPath(const QString &assetReference, const QString &kind)
{
    if (kind != QLatin1String("image"))
        return {};
    const QString fileName = QFileInfo(assetReference.trimmed()).fileName();
    if (fileName.isEmpty())
        return {};
    return QDir::cleanPath(automationTemplatesDirectoryPath() + QLatin1Char('/') + fileName + QStringLiteral(".png"));
}

QString automationVisionDebugDirectoryPath()
{
    return QDir::cleanPath(automationRootDirectoryPath() + QStringLiteral("/vision_debug"));
}

QString quoteLogText(const QString &text)
{
    QString simplified = text.simplified();
    if (simplified.isEmpty())
        simplified = QStringLiteral("-");
    simplified.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QLatin1Char('"') + simplified + QLatin1Char('"');
}

bool isFullFrameRegion(const QRectF &roi)
{
    if (roi.width() <= 0.0 || roi.height() <= 0.0)
        return true;
    return nearlyEqual(roi.x(), 0.0) && nearlyEqual(roi.y(), 0.0) && nearlyEqual(roi.width(), 1.0)
        && nearlyEqual(roi.height(), 1.0);
}

KorvanZizoTemplateMatchResult deviceRunTemplateMatch(const KorvanZizoRunFrames &frames, const QString &templatePath,
                                                     double minScore, const QRectF &roi,
                                                     VisionTemplateMatchMode mode)
{
    KV_DEBUG(logAutomation) << "automation vision.match begin" << "templatePath" << templatePath << "minScore"
                            << minScore << "roi" << ratioRectText(roi) << "matchMode" << templateMatchModeName(mode)
                            << "deviceFrameSize" << sizeText(frameSizeOf(frames));
    QElapsedTimer waited;
    waited.start();
    const PermitHold permit;
    const qint64 waitMs = waited.elapsed();
    if (waitMs > kThrottleRecordMs) {
        KV_DEBUG(logAutomation) << "automation vision.match throttled" << "waitMs" << waitMs << "maxConcurrent"
                                << kTemplateMatchMaxConcurrent;
    }
    const KorvanZizoTemplateMatchResult result = KorvanZizoVisionService::matchTemplateByImagePathInCurrentFrame(
        [&frames] { return frameImageOf(frames); }, templatePath, minScore, roi, mode);
    KV_DEBUG(logAutomation) << "automation vision.match result" << "matched" << boolText(result.matched) << "score"
                            << result.score << "topLeft" << pointText(result.topLeft) << "matchSize"
                            << sizeText(result.matchSize) << "matchScale" << result.matchScale << "searchRect"
                            << rectText(result.searchRect) << "matchMode" << result.matchMode << "matchCenter"
                            << pointText(result.matchCenter) << "visionFrameSize" << sizeText(result.visionFrameSize)
                            << "attempts" << result.attempts << "error" << result.errorMessage;
    return result;
}

KorvanZizoVisionDetectResult dropUnsafeDetections(const KorvanZizoVisionDetectResult &result,
                                                  const KorvanZizoActionExecutor &executor, int *blocked)
{
    int dropped = 0;
    KorvanZizoNavigationSafety verdict = result.navigationSafety;
    KorvanZizoVisionDetectResult kept =
        filterDetectionCandidates(result, [&](const KorvanZizoVisionDetectionCandidate &candidate) {
            const double width = candidate.frameSize.width();
            const double height = candidate.frameSize.height();
            if (width < 1 || height < 1)
                return true;
            const QPointF ratio(candidate.center.x() / width, candidate.center.y() / height);
            const NavigationSafetyResult safety = executor.checkNavigationSafety(ratio);
            if (safety.allowed)
                return true;
            ++dropped;
            KorvanZizoNavigationSafety blockedVerdict;
            blockedVerdict.blocked = true;
            blockedVerdict.reason = safety.reason;
            blockedVerdict.projectedMapPosition = safety.projectedMapPosition;
            blockedVerdict.projectedMapPositionValid = safety.projectedMapPositionValid;
            KV_DEBUG(logAutomation) << "automation vision.detect candidate blocked" << "screenRatio"
                                    << QStringLiteral("%1,%2").arg(ratio.x()).arg(ratio.y()) << "reason"
                                    << navigationSafetyObject(blockedVerdict).value(QStringLiteral("reason")).toString();
            if (!verdict.blocked)
                verdict = blockedVerdict;
            return false;
        });
    kept.navigationSafety = verdict;
    if (blocked)
        *blocked = dropped;
    return kept;
}

KorvanZizoVisionDetectResult deviceRunDetect(const KorvanZizoRunFrames &frames, KorvanZizoActionExecutor &executor,
                                             const std::function<bool()> &stopRequested,
                                             const KorvanZizoYoloDetector &detector, const QString &modelId,
                                             bool allClasses, const QStringList &classNames, double minScore,
                                             const QRectF &roi)
{
    const QString modelsDir = automationModelsDirectoryPath();
    KV_DEBUG(logAutomation) << "automation vision.detect begin" << "modelId" << modelId << "allClasses"
                            << boolText(allClasses) << "classNames" << classNames.join(QLatin1Char(',')) << "minScore"
                            << minScore << "roi" << ratioRectText(roi) << "modelsDir" << modelsDir
                            << "deviceFrameSize" << sizeText(frameSizeOf(frames));
    const KorvanZizoModelAsset model = KorvanZizoYoloDetector::validatedModel(modelsDir, modelId);
    if (model.id.isEmpty()) {
        KorvanZizoVisionDetectResult missing;
        missing.modelId = modelId;
        missing.roi = roi;
        missing.frameSize = frameSizeOf(frames);
        missing.errorMessage = QStringLiteral("vision.detect model is not found: %1").arg(modelId);
        return missing;
    }
    qint64 stamp = 0;
    const QImage image = frames.snapshot ? frames.snapshot(&stamp) : QImage();
    KorvanZizoVisionDetectResult result = detector.detect(image, model, allClasses, classNames, minScore, roi);
    if (stopRequested && stopRequested())
        executor.resetTargetIsolation();
    else
        result = executor.filterTargetIsolation(result, modelId, allClasses, classNames, stamp > 0, stamp,
                                                isFullFrameRegion(roi));
    int blocked = 0;
    result = dropUnsafeDetections(result, executor, &blocked);
    KV_DEBUG(logAutomation) << "automation vision.detect result" << "detected" << boolText(result.detected)
                            << "modelId" << result.modelId << "className" << result.className << "classId"
                            << result.classId << "score" << result.score << "box" << rectText(result.box) << "center"
                            << pointText(result.center) << "frameSize" << sizeText(result.frameSize) << "searchRect"
                            << rectText(result.searchRect) << "detections" << result.candidates.size()
                            << "blockedDetections" << blocked << "elapsedMs" << result.elapsedMs << "sessionLoadMs"
                            << result.sessionLoadMs << "preprocessMs" << result.preprocessMs << "inferenceMs"
                            << result.inferenceMs << "postprocessMs" << result.postprocessMs << "sessionCacheHit"
                            << boolText(result.sessionCacheHit) << "error" << result.errorMessage;
    return result;
}

KorvanZizoVisionOcrResult deviceRunOcr(const KorvanZizoRunFrames &frames, const KorvanZizoTesseractOcr &ocr,
                                       const QRectF &roi, const QString &language, const QString &mode,
                                       const QString &resultLevel)
{
    KV_DEBUG(logAutomation) << "automation vision.ocr begin" << "language" << language << "mode" << mode
                            << "resultLevel" << resultLevel << "roi" << ratioRectText(roi) << "deviceFrameSize"
                            << sizeText(frameSizeOf(frames));
    const QImage image = frameImageOf(frames);
    const KorvanZizoVisionOcrResult result = ocr.recognize(image, roi, language, mode, resultLevel);
    if (KorvanLogging::diagnosticsEnabled() && !image.isNull())
        saveOcrDebugImage(image, result);
    KV_DEBUG(logAutomation) << "automation vision.ocr result" << "backend" << "tesseract" << "recognized"
                            << boolText(result.recognized) << "results" << result.results.size() << "language"
                            << result.language << "mode" << result.pageSegMode << "resultLevel" << result.resultLevel
                            << "searchRect" << rectText(result.searchRect) << "textRect" << rectText(result.textRect)
                            << "frameSize" << sizeText(result.frameSize) << "elapsedMs" << result.elapsedMs << "error"
                            << result.errorMessage;
    for (qsizetype i = 0; i < result.results.size(); ++i) {
        const KorvanZizoVisionOcrTextResult &item = result.results.at(i);
        const QStringList parts{
            QStringLiteral("automation vision.ocr item"),
            QStringLiteral("index=%1").arg(i),
            QStringLiteral("text=%1").arg(quoteLogText(item.text)),
            QStringLiteral("confidence=%1").arg(item.confidence, 0, 'f', 3),
            QStringLiteral("rect=%1").arg(item.rect.isValid() ? rectText(item.rect) : QStringLiteral("-")),
            QStringLiteral("center=%1,%2").arg(item.center.x()).arg(item.center.y()),
        };
        KV_DEBUG(logAutomation).noquote() << parts.join(QLatin1Char(' '));
    }
    return result;
}

} // namespace KorvanZizo
