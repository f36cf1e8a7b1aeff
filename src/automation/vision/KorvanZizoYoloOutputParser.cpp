#include "automation/vision/KorvanZizoYoloOutputParser.h"

#include "automation/vision/KorvanZizoRatioPixels.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace KorvanZizo {

namespace {

constexpr double kNmsOverlap = 0.45;
constexpr int kMaxRawDetections = 20;
constexpr std::int64_t kMaxPostprocessedRows = 1000;

QString unsupportedShape(const std::vector<std::int64_t> &shape)
{
    return QStringLiteral("vision.detect unsupported output shape: %1. Supported formats: raw_yolo_no_objectness, "
                          "raw_yolo_with_objectness, postprocessed_xyxy")
        .arg(yoloShapeText(shape));
}

int roundedPixel(double value)
{
    return saturatedPixel(std::round(value));
}

// Maps a model-input box to the frame and clips it; false when what is left
// is narrower or lower than 2 pixels.
bool mapBox(const YoloOutputParseRequest &request, double left, double top, double right, double bottom, QRect *box)
{
    const int x1 = roundedPixel((left - request.padX) / request.scale + request.searchRect.left());
    const int y1 = roundedPixel((top - request.padY) / request.scale + request.searchRect.top());
    const int x2 = roundedPixel((right - request.padX) / request.scale + request.searchRect.left());
    const int y2 = roundedPixel((bottom - request.padY) / request.scale + request.searchRect.top());
    const QRect clipped = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized().intersected(request.searchRect);
    if (clipped.isEmpty() || clipped.width() < 2 || clipped.height() < 2)
        return false;
    *box = clipped;
    return true;
}

qint64 pixelArea(const QRect &rect)
{
    return qint64(rect.width()) * qint64(rect.height());
}

double overlapRatio(const QRect &a, const QRect &b)
{
    const QRect intersection = a.intersected(b);
    if (intersection.isEmpty())
        return 0.0;
    const qint64 shared = pixelArea(intersection);
    const qint64 unionArea = pixelArea(a) + pixelArea(b) - shared;
    if (unionArea <= 0)
        return 0.0;
    return double(shared) / double(unionArea);
}

YoloOutputParseResult parsePostprocessed(const YoloOutputParseRequest &request)
{
    YoloOutputParseResult result;
    result.format = YoloOutputFormat::PostprocessedXyxy;
    const std::vector<std::int64_t> &shape = request.shape;
    std::int64_t rows = 0;
    std::int64_t attributes = 0;
    if (shape.size() == 2) {
        rows = shape[0];
        attributes = shape[1];
    } else if (shape.size() == 3 && shape[0] == 1) {
        rows = shape[1];
        attributes = shape[2];
    } else {
        result.error = QStringLiteral("vision.detect postprocessed_xyxy output must have shape [1,boxes,6] or [boxes,6]");
        return result;
    }
    if (attributes != 6 || rows < 1) {
        result.error = QStringLiteral("vision.detect postprocessed_xyxy output must have 6 attributes: %1")
                           .arg(yoloShapeText(shape));
        return result;
    }
    for (std::int64_t row = 0; row < rows; ++row) {
        const float *values = request.data + row * 6;
        const int classId = static_cast<int>(std::round(values[5]));
        if (request.filterClasses && !request.allowedClassIds.contains(classId))
            continue;
        const double score = values[4];
        if (score < request.minScore)
            continue;
        QRect box;
        if (!mapBox(request, values[0], values[1], values[2], values[3], &box))
            continue;
        result.detections.append({classId, score, box});
    }
    return result;
}

YoloOutputParseResult parseRawYolo(const YoloOutputParseRequest &request, bool withObjectness)
{
    YoloOutputParseResult result;
    result.format = withObjectness ? YoloOutputFormat::RawYoloWithObjectness : YoloOutputFormat::RawYoloNoObjectness;
    const QString layout = yoloOutputFormatName(result.format);
    const std::vector<std::int64_t> &shape = request.shape;
    if (shape.size() != 3 || shape[0] != 1) {
        result.error =
            QStringLiteral("vision.detect %1 output must have shape [1,attrs,boxes] or [1,boxes,attrs]").arg(layout);
        return result;
    }
    const std::int64_t extra = withObjectness ? 5 : 4;
    const bool attributesFirst = request.classCount >= 1 ? shape[1] == request.classCount + extra
                                                         : shape[1] < shape[2];
    const std::int64_t attributes = attributesFirst ? shape[1] : shape[2];
    const std::int64_t boxes = attributesFirst ? shape[2] : shape[1];
    const std::int64_t classes = attributes - extra;
    if (boxes < 1 || classes < 1) {
        result.error = QStringLiteral("vision.detect %1 output has invalid class or box count: %2")
                           .arg(layout, yoloShapeText(shape));
        return result;
    }
    const float *data = request.data;
    for (std::int64_t i = 0; i < boxes; ++i) {
        auto value = [&](std::int64_t k) {
            return attributesFirst ? data[k * boxes + i] : data[i * attributes + k];
        };
        int bestClass = -1;
        float bestValue = 0.0f;
        for (std::int64_t j = 0; j < classes; ++j) {
            const int classId = static_cast<int>(j);
            if (request.filterClasses && !request.allowedClassIds.contains(classId))
                continue;
            const float candidate = value(extra + j);
            if (std::isnan(candidate))
                continue;
            if (bestClass < 0 || candidate > bestValue) {
                bestClass = classId;
                bestValue = candidate;
            }
        }
        if (bestClass < 0)
            continue;
        const double objectness = withObjectness ? double(value(4)) : 1.0;
        const double score = objectness * double(bestValue);
        if (score < request.minScore)
            continue;
        const double cx = value(0);
        const double cy = value(1);
        const double halfW = double(value(2)) / 2.0;
        const double halfH = double(value(3)) / 2.0;
        QRect box;
        if (!mapBox(request, cx - halfW, cy - halfH, cx + halfW, cy + halfH, &box))
            continue;
        result.detections.append({bestClass, score, box});
    }
    result.detections = applyNms(std::move(result.detections));
    return result;
}

} // namespace

QString yoloOutputFormatName(YoloOutputFormat format)
{
    switch (format) {
    case YoloOutputFormat::RawYoloNoObjectness:
        return QStringLiteral("raw_yolo_no_objectness");
    case YoloOutputFormat::RawYoloWithObjectness:
        return QStringLiteral("raw_yolo_with_objectness");
    case YoloOutputFormat::PostprocessedXyxy:
        return QStringLiteral("postprocessed_xyxy");
    case YoloOutputFormat::Auto:
        break;
    }
    return QStringLiteral("auto");
}

YoloOutputFormat yoloOutputFormatFromName(const QString &text)
{
    const QString name = text.trimmed().toLower();
    for (YoloOutputFormat format : {YoloOutputFormat::RawYoloNoObjectness, YoloOutputFormat::RawYoloWithObjectness,
                                    YoloOutputFormat::PostprocessedXyxy}) {
        if (name == yoloOutputFormatName(format))
            return format;
    }
    return YoloOutputFormat::Auto;
}

QString yoloShapeText(const std::vector<std::int64_t> &shape)
{
    QStringList dimensions;
    for (std::int64_t dimension : shape)
        dimensions.append(QString::number(dimension));
    return QStringLiteral("[%1]").arg(dimensions.join(QLatin1Char(',')));
}

QList<YoloRawDetection> applyNms(QList<YoloRawDetection> detections)
{
    std::stable_sort(detections.begin(), detections.end(),
                     [](const YoloRawDetection &a, const YoloRawDetection &b) { return a.score > b.score; });
    QList<YoloRawDetection> kept;
    for (const YoloRawDetection &detection : std::as_const(detections)) {
        const bool suppressed = std::any_of(kept.cbegin(), kept.cend(), [&](const YoloRawDetection &other) {
            return other.classId == detection.classId && overlapRatio(other.box, detection.box) > kNmsOverlap;
        });
        if (suppressed)
            continue;
        kept.append(detection);
        if (kept.size() >= kMaxRawDetections)
            break;
    }
    return kept;
}

YoloOutputParseResult parseYoloOutput(const YoloOutputParseRequest &request)
{
    YoloOutputParseResult result;
    if (!request.data) {
        result.error = QStringLiteral("vision.detect output tensor has no float data");
        return result;
    }
    const QRect &search = request.searchRect;
    if (search.right() < search.left() || search.bottom() < search.top() || !(request.scale > 0.0)) {
        result.error = QStringLiteral("vision.detect output parser received invalid frame transform");
        return result;
    }
    switch (request.format) {
    case YoloOutputFormat::RawYoloNoObjectness:
        return parseRawYolo(request, false);
    case YoloOutputFormat::RawYoloWithObjectness:
        return parseRawYolo(request, true);
    case YoloOutputFormat::PostprocessedXyxy:
        return parsePostprocessed(request);
    case YoloOutputFormat::Auto:
        break;
    default:
        result.error = unsupportedShape(request.shape);
        return result;
    }
    const std::vector<std::int64_t> &shape = request.shape;
    auto rowsFit = [](std::int64_t n) { return n >= 1 && n <= kMaxPostprocessedRows; };
    if ((shape.size() == 2 && shape[1] == 6 && rowsFit(shape[0]))
        || (shape.size() == 3 && shape[0] == 1 && shape[2] == 6 && rowsFit(shape[1])))
        return parsePostprocessed(request);
    if (shape.size() == 3 && shape[0] == 1 && request.classCount >= 1) {
        const std::int64_t classCount = request.classCount;
        if (shape[1] == classCount + 4 || shape[2] == classCount + 4)
            return parseRawYolo(request, false);
        if (shape[1] == classCount + 5 || shape[2] == classCount + 5)
            return parseRawYolo(request, true);
    }
    result.error = unsupportedShape(shape);
    return result;
}

} // namespace KorvanZizo
