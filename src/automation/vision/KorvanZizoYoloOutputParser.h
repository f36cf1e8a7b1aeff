#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace KorvanZizo {

// Output layouts of YOLO-family detection models. Raw layouts carry one
// centre/size box and per-class scores per anchor (optionally an objectness
// value first); the post-processed one carries finished boxes.
enum class YoloOutputFormat { Auto = 0, RawYoloNoObjectness = 1, RawYoloWithObjectness = 2, PostprocessedXyxy = 3 };

struct YoloOutputParseRequest
{
    const float *data = nullptr;
    std::vector<std::int64_t> shape;
    YoloOutputFormat format = YoloOutputFormat::Auto;
    int classCount = -1;
    bool filterClasses = false;
    QSet<int> allowedClassIds;
    double minScore = 0.0;
    // Frame pixels, both corners inside; boxes are clipped to it.
    QRect searchRect;
    QSize inputSize;
    // Letterbox transform: model pixels per frame pixel and the padding.
    double scale = 1.0;
    double padX = 0.0;
    double padY = 0.0;
};

struct YoloRawDetection
{
    int classId = -1;
    double score = 0.0;
    QRect box;
};

struct YoloOutputParseResult
{
    YoloOutputFormat format = YoloOutputFormat::Auto;
    QList<YoloRawDetection> detections;
    QString error;
};

QString yoloOutputFormatName(YoloOutputFormat format);
YoloOutputFormat yoloOutputFormatFromName(const QString &text);
// "[1,84,8400]".
QString yoloShapeText(const std::vector<std::int64_t> &shape);
// Pure; errors are returned with no detections.
YoloOutputParseResult parseYoloOutput(const YoloOutputParseRequest &request);
// Highest score first (equal scores keep their order), same-class overlap
// above 0.45 suppressed, at most 20 kept.
QList<YoloRawDetection> applyNms(QList<YoloRawDetection> detections);

} // namespace KorvanZizo
