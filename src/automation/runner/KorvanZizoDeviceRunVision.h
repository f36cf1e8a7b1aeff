#pragma once

#include "automation/KorvanZizoServiceRecords.h"
#include "automation/runner/KorvanZizoRunDevice.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// The vision services a Zizo run on a phone hands its interpreter: template
// matching under a process-wide admission limit, object detection filtered
// by target isolation and navigation safety, OCR with its debug crops, and
// the template asset resolver. Each writes its diagnostic records.
namespace KorvanZizo {

class KorvanZizoActionExecutor;
class KorvanZizoTesseractOcr;
class KorvanZizoYoloDetector;

// Template matches running at once in the whole process, over all phones.
inline constexpr int kTemplateMatchMaxConcurrent = 3;

// The template image of an asset: "<templates>/<last part>.png" for kind
// "image"; empty for another kind or a reference without a last part.
QString resolveTemplateAssetPath(const QString &assetReference, const QString &kind);
// "Automation/vision_debug" under the data root.
QString automationVisionDebugDirectoryPath();

// Text for a log line: white space simplified, double quotes made single,
// in double quotes; "-" in double quotes when empty.
QString quoteLogText(const QString &text);

// A region that asks for the whole frame: (0, 0, 1, 1) or one without area.
bool isFullFrameRegion(const QRectF &roi);

KorvanZizoTemplateMatchResult deviceRunTemplateMatch(const KorvanZizoRunFrames &frames, const QString &templatePath,
                                                     double minScore, const QRectF &roi,
                                                     VisionTemplateMatchMode mode);

// Drops the candidates whose centre the executor's navigation safety blocks,
// keeping the first blocking verdict unless the result had one; *blocked
// counts the dropped candidates.
KorvanZizoVisionDetectResult dropUnsafeDetections(const KorvanZizoVisionDetectResult &result,
                                                  const KorvanZizoActionExecutor &executor, int *blocked);

KorvanZizoVisionDetectResult deviceRunDetect(const KorvanZizoRunFrames &frames, KorvanZizoActionExecutor &executor,
                                             const std::function<bool()> &stopRequested,
                                             const KorvanZizoYoloDetector &detector, const QString &modelId,
                                             bool allClasses, const QStringList &classNames, double minScore,
                                             const QRectF &roi);

KorvanZizoVisionOcrResult deviceRunOcr(const KorvanZizoRunFrames &frames, const KorvanZizoTesseractOcr &ocr,
                                       const QRectF &roi, const QString &language, const QString &mode,
                                       const QString &resultLevel);

} // namespace KorvanZizo
