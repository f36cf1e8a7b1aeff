#include "automation/vision/KorvanZizoVisionService.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/vision/KorvanZizoRatioPixels.h"
#include "automation/vision/KorvanZizoTemplateMatching.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>

#include <cmath>

namespace KorvanZizo {

namespace {

constexpr char kDebugImagesVariable[] = "KORVAN_ZIZO_SAVE_VISION_DEBUG_IMAGES";

QRect wholeFrameRect(const QImage &frame)
{
    return QRect(0, 0, frame.width(), frame.height());
}

// An invalid roi (right left of left, bottom above top) means the whole frame.
QRect searchRectFor(const QImage &frame, const QRect &roi)
{
    if (!roi.isValid())
        return wholeFrameRect(frame);
    return roi.intersected(wholeFrameRect(frame));
}

// What every request records before it searches: the frame's size, the area
// to search and the mode's name.
KorvanZizoTemplateMatchResult requestRecord(const QImage &frame, const QRect &roi, VisionTemplateMatchMode mode)
{
    KorvanZizoTemplateMatchResult result;
    result.visionFrameSize = frame.size();
    result.searchRect = searchRectFor(frame, roi);
    result.matchMode = templateMatchModeName(mode);
    return result;
}

bool debugImagesEnabled()
{
    // Set to anything, the empty text included; read once for the process.
    static const bool enabled = qEnvironmentVariableIsSet(kDebugImagesVariable);
    return enabled;
}

// Beside the documents' Korvan-Veviv folder, whatever the data root is, so the
// images are easy to find while tuning a template.
QString visionDebugDirectoryPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::cleanPath(base + QStringLiteral("/Korvan-Veviv/Automation/vision_debug"));
}

void saveVisionDebugImages(const QImage &frame, const QImage &templateImage, const QString &templatePath,
                           const KorvanZizoTemplateMatchResult &result)
{
    if (!debugImagesEnabled() || frame.isNull() || templateImage.isNull())
        return;
    const QSize size = result.matchSize.width() >= 0 && result.matchSize.height() >= 0 ? result.matchSize
                                                                                        : result.templateSize;
    const QRect matchRect = QRect(result.topLeft, size).intersected(wholeFrameRect(frame));
    if (matchRect.isEmpty())
        return;

    const QString folder = visionDebugDirectoryPath();
    if (!QDir().mkpath(folder)) {
        KV_DEBUG(logAutomation) << "automation vision debug save skipped" << "reason" << "failed to create debug dir"
                                << "dir" << folder;
        return;
    }

    QString baseName = QFileInfo(templatePath).completeBaseName();
    if (baseName.isEmpty())
        baseName = QStringLiteral("template");
    const QString prefix = QStringLiteral("%1-%2-score-%3-x%4-y%5")
                               .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")),
                                    baseName, QString::number(result.score, 'f', 3))
                               .arg(result.topLeft.x())
                               .arg(result.topLeft.y());
    const QString templateFile = QDir(folder).filePath(prefix + QStringLiteral("-template.png"));
    const QString matchFile = QDir(folder).filePath(prefix + QStringLiteral("-match.png"));
    const bool templateSaved = templateImage.save(templateFile, "PNG");
    const bool matchSaved = frame.copy(matchRect).save(matchFile, "PNG");
    KV_DEBUG(logAutomation) << "automation vision debug images" << "templateSaved" << templateSaved
                            << "templatePath" << templateFile << "matchSaved" << matchSaved << "matchPath"
                            << matchFile << "matchRect" << matchRect << "score" << result.score << "scale"
                            << result.scale;
}

} // namespace

KorvanZizoTemplateMatchResult KorvanZizoVisionService::clickTemplateInFrame(const QImage &frame,
                                                                            const QImage &templateImage,
                                                                            double minScore, const TapCallback &tap,
                                                                            const QRect &roi,
                                                                            VisionTemplateMatchMode mode)
{
    QElapsedTimer timer;
    timer.start();
    KorvanZizoTemplateMatchResult result = requestRecord(frame, roi, mode);
    result.templateSize = templateImage.size();
    result.attempts = 1;

    const auto finish = [&](const QString &errorMessage) {
        result.errorMessage = errorMessage;
        result.elapsedMs = timer.elapsed();
        return result;
    };
    if (frame.isNull())
        return finish(QStringLiteral("Frame image is empty"));
    if (templateImage.isNull())
        return finish(QStringLiteral("Template image is empty"));
    if (result.searchRect.isEmpty())
        return finish(QStringLiteral("vision.match search rect is empty"));
    if (templateImage.width() > result.searchRect.width() || templateImage.height() > result.searchRect.height()) {
        return finish(QStringLiteral("Template image (%1x%2) is larger than search rect (%3x%4). Check ROI or "
                                     "mirrored frame resolution.")
                          .arg(templateImage.width())
                          .arg(templateImage.height())
                          .arg(result.searchRect.width())
                          .arg(result.searchRect.height()));
    }

    const TemplateMatchOutcome outcome = findTemplateInFrame(frame, templateImage, minScore, roi, mode);
    result.matched = outcome.matched;
    result.topLeft = outcome.topLeft;
    result.matchSize = outcome.matchSize;
    result.score = outcome.score;
    result.scale = outcome.scale;
    if (outcome.matchSize.width() >= 0 && outcome.matchSize.height() >= 0) {
        result.templateSize = outcome.matchSize;
        result.matchScale = outcome.scale;
    }
    if (!result.matched)
        return finish({});

    result.matchCenter = result.topLeft + QPoint(result.matchSize.width() / 2, result.matchSize.height() / 2);
    result.clicked = true;
    if (tap)
        tap(result.matchCenter, result.visionFrameSize);
    return finish({});
}

KorvanZizoTemplateMatchResult KorvanZizoVisionService::clickTemplateByImagePathInFrame(const QImage &frame,
                                                                                       const QString &templatePath,
                                                                                       double minScore,
                                                                                       const TapCallback &tap,
                                                                                       const QRect &roi,
                                                                                       VisionTemplateMatchMode mode)
{
    QElapsedTimer timer;
    timer.start();
    KorvanZizoTemplateMatchResult result = requestRecord(frame, roi, mode);

    if (templatePath.trimmed().isEmpty()) {
        result.errorMessage = QStringLiteral("Template image path is empty");
        result.elapsedMs = timer.elapsed();
        return result;
    }
    // The path is used as given: a name may really begin or end with spaces.
    const QImage templateImage(templatePath);
    if (templateImage.isNull()) {
        result.errorMessage = QStringLiteral("Failed to load template image: %1").arg(templatePath);
        result.elapsedMs = timer.elapsed();
        return result;
    }

    result = clickTemplateInFrame(frame, templateImage, minScore, tap, roi, mode);
    if (result.templateSize.width() < 0 || result.templateSize.height() < 0)
        result.templateSize = templateImage.size();
    result.matchMode = templateMatchModeName(mode);
    if (result.clicked || result.topLeft != QPoint(0, 0))
        saveVisionDebugImages(frame, templateImage, templatePath, result);
    result.elapsedMs = timer.elapsed();
    return result;
}

KorvanZizoTemplateMatchResult KorvanZizoVisionService::matchTemplateByImagePathInCurrentFrame(
    const FrameProvider &frameProvider, const QString &templatePath, double minScore, const QRectF &roi,
    VisionTemplateMatchMode mode)
{
    QElapsedTimer timer;
    timer.start();
    KorvanZizoTemplateMatchResult result;
    result.matchMode = templateMatchModeName(mode);
    result.attempts = 1;
    if (!frameProvider) {
        result.errorMessage = QStringLiteral("Frame provider is empty");
        result.elapsedMs = timer.elapsed();
        return result;
    }

    const QImage frame = frameProvider();
    const int width = frame.width();
    const int height = frame.height();
    QRect pixelRect;
    if (width > 0 && height > 0 && roi.width() > 0 && roi.height() > 0) {
        const int left = saturatedPixel(std::floor(roi.x() * width));
        const int top = saturatedPixel(std::floor(roi.y() * height));
        const int right = left + saturatedPixel(std::ceil(roi.width() * width)) - 1;
        const int bottom = top + saturatedPixel(std::ceil(roi.height() * height)) - 1;
        pixelRect = QRect(QPoint(left, top), QPoint(right, bottom)).intersected(wholeFrameRect(frame));
    }

    result = clickTemplateByImagePathInFrame(frame, templatePath, minScore, {}, pixelRect, mode);
    result.clicked = false;
    result.attempts = 1;
    result.timedOut = false;
    result.searchRect = pixelRect.isValid() ? pixelRect : wholeFrameRect(frame);
    result.elapsedMs = timer.elapsed();
    return result;
}

} // namespace KorvanZizo
