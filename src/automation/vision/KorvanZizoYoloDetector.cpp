#include "automation/vision/KorvanZizoYoloDetector.h"

#include "automation/vision/KorvanZizoModelStore.h"
#include "automation/vision/KorvanZizoRatioPixels.h"
#include "automation/vision/KorvanZizoYoloOutputParser.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFloat16>
#include <QtCore/QHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtGui/QImage>

#include <onnxruntime_cxx_api.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace KorvanZizo {

namespace {

constexpr int kMaxCachedSessions = 4;
constexpr int kDefaultInputSide = 640;
constexpr float kPadValue = 114.0f / 255.0f;

struct LabelConfig
{
    QHash<int, QString> id2label;
    QHash<QString, int> label2id;
};

struct CachedYoloSession
{
    QString key;
    std::unique_ptr<Ort::Session> session;
    std::string inputName;
    std::string outputName;
    std::vector<std::int64_t> inputShape;
    std::vector<std::int64_t> outputShape;
    int inputType = 0;
    int outputType = 0;
    QSize inputSize;
};

struct YoloSessionCache
{
    QMutex mutex;
    QHash<QString, std::shared_ptr<CachedYoloSession>> sessions;
    QList<QString> order;
};

YoloSessionCache &sessionCache()
{
    static YoloSessionCache cache;
    return cache;
}

// Created once and never destroyed: cached sessions are released at exit
// after function-local statics made later, and must still find it alive.
Ort::Env &environment()
{
    static Ort::Env *env = new Ort::Env(ORT_LOGGING_LEVEL_WARNING, "korvan-automation-yolo");
    return *env;
}

QJsonObject readJsonObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

LabelConfig readLabelConfig(const QString &configPath)
{
    LabelConfig labels;
    const QJsonObject config = readJsonObject(configPath);
    const QJsonObject id2label = config.value(QStringLiteral("id2label")).toObject();
    for (auto it = id2label.constBegin(); it != id2label.constEnd(); ++it) {
        bool ok = false;
        const int id = it.key().toInt(&ok, 10);
        if (!ok)
            continue;
        const QString label = it.value().toString().trimmed();
        labels.id2label.insert(id, label);
        labels.label2id.insert(label.toLower(), id);
    }
    const QJsonObject label2id = config.value(QStringLiteral("label2id")).toObject();
    for (auto it = label2id.constBegin(); it != label2id.constEnd(); ++it)
        labels.label2id.insert(it.key().trimmed().toLower(), it.value().toInt(0));
    return labels;
}

int classCountFromLabels(const LabelConfig &labels)
{
    if (labels.id2label.isEmpty())
        return -1;
    int highest = -1;
    for (auto it = labels.id2label.constBegin(); it != labels.id2label.constEnd(); ++it)
        highest = std::max(highest, it.key());
    return highest + 1;
}

QString tensorTypeText(int type)
{
    if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        return QStringLiteral("float32");
    if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16)
        return QStringLiteral("float16");
    return QStringLiteral("unsupported(%1)").arg(type);
}

bool isFloatType(int type)
{
    return type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16;
}

bool outputShapeFits(const std::vector<std::int64_t> &shape, YoloOutputFormat format, int classCount)
{
    const bool allKnown = std::all_of(shape.cbegin(), shape.cend(), [](std::int64_t d) { return d >= 1; });
    const bool post = format == YoloOutputFormat::PostprocessedXyxy || format == YoloOutputFormat::Auto;
    const bool rawNo = format == YoloOutputFormat::RawYoloNoObjectness || format == YoloOutputFormat::Auto;
    const bool rawWith = format == YoloOutputFormat::RawYoloWithObjectness || format == YoloOutputFormat::Auto;
    if (allKnown) {
        if (post && ((shape.size() == 3 && shape[0] == 1 && shape[2] == 6) || (shape.size() == 2 && shape[1] == 6)))
            return true;
        auto rawFits = [&](int extra) {
            return shape.size() == 3 && shape[0] == 1 && classCount >= 1
                && (shape[1] == classCount + extra || shape[2] == classCount + extra);
        };
        return (rawNo && rawFits(4)) || (rawWith && rawFits(5));
    }
    if (post) {
        const bool lastFits = !shape.empty() && (shape.back() < 1 || shape.back() == 6);
        if (lastFits && (shape.size() == 2 || (shape.size() == 3 && shape[0] <= 1)))
            return true;
    }
    return (rawNo || rawWith) && shape.size() == 3 && shape[0] <= 1;
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

std::shared_ptr<CachedYoloSession> loadSession(const QString &key, const QString &path,
                                               const KorvanZizoModelAsset &model)
{
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    auto entry = std::make_shared<CachedYoloSession>();
    entry->key = key;
    entry->session = std::make_unique<Ort::Session>(environment(), path.toUtf8().constData(), options);
    Ort::Session &session = *entry->session;
    if (session.GetInputCount() != 1 || session.GetOutputCount() != 1)
        fail(QStringLiteral("model must have exactly one input and one output tensor"));

    Ort::AllocatorWithDefaultOptions allocator;
    entry->inputName = session.GetInputNameAllocated(0, allocator).get();
    entry->outputName = session.GetOutputNameAllocated(0, allocator).get();
    // The shape views borrow from their type information, which must outlive them.
    const Ort::TypeInfo inputTypeInfo = session.GetInputTypeInfo(0);
    const auto inputInfo = inputTypeInfo.GetTensorTypeAndShapeInfo();
    entry->inputShape = inputInfo.GetShape();
    entry->inputType = inputInfo.GetElementType();
    const std::vector<std::int64_t> &in = entry->inputShape;
    if (in.size() != 4 || in[0] > 1 || (in[1] >= 1 && in[1] != 3))
        fail(QStringLiteral("model input must be NCHW with 3 channels"));
    if (!isFloatType(entry->inputType))
        fail(QStringLiteral("model input type must be float32 or float16"));
    entry->inputSize = QSize(in[3] > 0 ? int(in[3]) : kDefaultInputSide, in[2] > 0 ? int(in[2]) : kDefaultInputSide);

    const Ort::TypeInfo outputTypeInfo = session.GetOutputTypeInfo(0);
    const auto outputInfo = outputTypeInfo.GetTensorTypeAndShapeInfo();
    entry->outputShape = outputInfo.GetShape();
    entry->outputType = outputInfo.GetElementType();
    if (!isFloatType(entry->outputType))
        fail(QStringLiteral("model output type must be float32 or float16"));
    const YoloOutputFormat format = yoloOutputFormatFromName(model.outputFormat);
    if (!outputShapeFits(entry->outputShape, format, classCountFromLabels(readLabelConfig(model.configPath))))
        fail(QStringLiteral("unsupported model output shape %1 for format %2")
                 .arg(yoloShapeText(entry->outputShape), yoloOutputFormatName(format)));
    return entry;
}

void touch(YoloSessionCache &cache, const QString &key)
{
    cache.order.removeAll(key);
    cache.order.append(key);
}

std::shared_ptr<CachedYoloSession> cachedSession(const KorvanZizoModelAsset &model, bool *cacheHit, qint64 *loadMs)
{
    QElapsedTimer timer;
    timer.start();
    const QFileInfo file(model.modelPath);
    const QString path = file.canonicalFilePath();
    if (path.isEmpty())
        fail(QStringLiteral("model file is missing"));
    const QString key = QStringLiteral("%1:%2:%3")
                            .arg(path)
                            .arg(file.size())
                            .arg(file.lastModified(QTimeZone::UTC).toMSecsSinceEpoch());
    YoloSessionCache &cache = sessionCache();
    {
        QMutexLocker lock(&cache.mutex);
        const std::shared_ptr<CachedYoloSession> found = cache.sessions.value(key);
        if (found && found->key == key) {
            touch(cache, key);
            if (cacheHit)
                *cacheHit = true;
            if (loadMs)
                *loadMs = timer.elapsed();
            return found;
        }
    }
    std::shared_ptr<CachedYoloSession> entry = loadSession(key, path, model);
    {
        QMutexLocker lock(&cache.mutex);
        cache.sessions.insert(key, entry);
        touch(cache, key);
        while (cache.order.size() > kMaxCachedSessions)
            cache.sessions.remove(cache.order.takeFirst());
    }
    if (cacheHit)
        *cacheHit = false;
    if (loadMs)
        *loadMs = timer.elapsed();
    return entry;
}

// Only the searched part of the frame is read, straight from the frame's
// memory for the common 8-bit layouts.
struct Letterbox
{
    // The calling thread's buffer, reused from call to call: a fresh
    // 640x640x3 float block costs page faults on every call.
    std::vector<float> &planes;
    double scale = 1.0;
    double padX = 0.0;
    double padY = 0.0;
};

Letterbox letterbox(const QImage &frame, const QRect &search, const QSize &target)
{
    thread_local std::vector<float> buffer;
    Letterbox box{buffer};
    const int tw = target.width();
    const int th = target.height();
    const std::size_t planeSize = std::size_t(tw) * std::size_t(th);
    box.planes.assign(planeSize * 3, kPadValue);

    const int cw = search.width();
    const int ch = search.height();
    int fw = int(qint64(th) * cw / ch);
    int fh = th;
    if (fw > tw) {
        fw = tw;
        fh = int(qint64(tw) * ch / cw);
    }
    box.scale = fw >= 1 ? double(fw) / double(cw) : 1.0;
    box.padX = (tw - fw) / 2.0;
    box.padY = (th - fh) / 2.0;
    if (fw < 1 || fh < 1)
        return box;

    QImage converted;
    cv::Mat source;
    int red = 0;
    int green = 1;
    int blue = 2;
    switch (frame.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        // 0xAARRGGBB words: B, G, R, A in memory on little-endian machines.
        source = cv::Mat(frame.height(), frame.width(), CV_8UC4, const_cast<uchar *>(frame.constBits()),
                         std::size_t(frame.bytesPerLine()));
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            red = 2;
            blue = 0;
        } else {
            red = 1;
            green = 2;
            blue = 3;
        }
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        source = cv::Mat(frame.height(), frame.width(), CV_8UC4, const_cast<uchar *>(frame.constBits()),
                         std::size_t(frame.bytesPerLine()));
        break;
    case QImage::Format_RGB888:
        source = cv::Mat(frame.height(), frame.width(), CV_8UC3, const_cast<uchar *>(frame.constBits()),
                         std::size_t(frame.bytesPerLine()));
        break;
    default:
        converted = frame.copy(search).convertToFormat(QImage::Format_RGB888);
        source = cv::Mat(converted.height(), converted.width(), CV_8UC3, converted.bits(),
                         std::size_t(converted.bytesPerLine()));
        break;
    }
    const cv::Mat crop = converted.isNull()
        ? source(cv::Rect(search.x(), search.y(), search.width(), search.height()))
        : source;
    cv::Mat scaled;
    cv::resize(crop, scaled, cv::Size(fw, fh), 0, 0, cv::INTER_LINEAR);

    const int left = int(std::round(box.padX));
    const int top = int(std::round(box.padY));
    const int channels = scaled.channels();
    float *r = box.planes.data();
    float *g = r + planeSize;
    float *b = g + planeSize;
    for (int y = 0; y < fh && top + y < th; ++y) {
        const uchar *row = scaled.ptr<uchar>(y);
        const std::size_t offset = std::size_t(top + y) * std::size_t(tw) + std::size_t(left);
        for (int x = 0; x < fw && left + x < tw; ++x) {
            const uchar *pixel = row + x * channels;
            r[offset + x] = pixel[red] / 255.0f;
            g[offset + x] = pixel[green] / 255.0f;
            b[offset + x] = pixel[blue] / 255.0f;
        }
    }
    return box;
}

QRect searchRectFor(const QSize &frameSize, const QRectF &roi)
{
    const QRect frameRect(QPoint(0, 0), frameSize);
    if (!(roi.width() > 0.0 && roi.height() > 0.0))
        return frameRect;
    const int left = saturatedPixel(std::round(roi.x() * frameSize.width()));
    const int top = saturatedPixel(std::round(roi.y() * frameSize.height()));
    const int width = saturatedPixel(std::round(roi.width() * frameSize.width()));
    const int height = saturatedPixel(std::round(roi.height() * frameSize.height()));
    if (width < 1 || height < 1)
        return {};
    return QRect(left, top, width, height).intersected(frameRect);
}

} // namespace

QList<KorvanZizoModelAsset> KorvanZizoYoloDetector::validatedModels(const QString &libraryRoot)
{
    QList<KorvanZizoModelAsset> models = KorvanZizoModelStore::listModels(libraryRoot);
    for (KorvanZizoModelAsset &model : models)
        model = validateModel(model);
    return models;
}

KorvanZizoModelAsset KorvanZizoYoloDetector::validateModel(const KorvanZizoModelAsset &model)
{
    KorvanZizoModelAsset validated = model;
    if (!validated.compatible)
        return validated;
    try {
        const std::shared_ptr<CachedYoloSession> session = cachedSession(model, nullptr, nullptr);
        validated.inputShape = yoloShapeText(session->inputShape);
        validated.outputShape = yoloShapeText(session->outputShape);
        validated.inputType = tensorTypeText(session->inputType);
        validated.outputType = tensorTypeText(session->outputType);
    } catch (const std::exception &error) {
        validated.compatible = false;
        validated.compatibilityError = QString::fromUtf8(error.what());
    }
    return validated;
}

KorvanZizoModelAsset KorvanZizoYoloDetector::validatedModel(const QString &libraryRoot, const QString &modelId)
{
    if (modelId.trimmed().isEmpty())
        return {};
    for (const KorvanZizoModelAsset &model : KorvanZizoModelStore::listModels(libraryRoot)) {
        if (model.id == modelId)
            return validateModel(model);
    }
    return {};
}

KorvanZizoVisionDetectResult KorvanZizoYoloDetector::detect(const QImage &frame, const KorvanZizoModelAsset &model,
                                                           bool allClasses, const QStringList &classNames,
                                                           double minScore, const QRectF &roi) const
{
    QElapsedTimer overall;
    overall.start();
    KorvanZizoVisionDetectResult result;
    result.modelId = model.id;
    result.roi = roi;
    result.frameSize = frame.size();
    result.attempts = 1;
    if (frame.isNull() || frame.width() < 1 || frame.height() < 1) {
        result.errorMessage = QStringLiteral("vision.detect frame is empty");
        return result;
    }
    if (model.modelPath.trimmed().isEmpty()) {
        result.errorMessage = QStringLiteral("vision.detect model file is missing: %1").arg(model.id);
        return result;
    }
    if (!model.compatible) {
        result.errorMessage = QStringLiteral("vision.detect model is incompatible: %1").arg(model.compatibilityError);
        return result;
    }
    try {
        const LabelConfig labels = readLabelConfig(model.configPath);
        QSet<int> allowed;
        if (!allClasses) {
            for (const QString &name : classNames) {
                const QString key = name.trimmed().toLower();
                const auto found = labels.label2id.constFind(key);
                if (key.isEmpty() || found == labels.label2id.constEnd()) {
                    result.errorMessage =
                        QStringLiteral("vision.detect class is not defined by model %1: %2").arg(model.id, name);
                    result.elapsedMs = overall.elapsed();
                    return result;
                }
                allowed.insert(found.value());
            }
        }
        const std::shared_ptr<CachedYoloSession> session =
            cachedSession(model, &result.sessionCacheHit, &result.sessionLoadMs);

        QElapsedTimer stage;
        stage.start();
        const QSize target = session->inputSize.isValid() ? session->inputSize
                                                           : QSize(kDefaultInputSide, kDefaultInputSide);
        result.searchRect = searchRectFor(frame.size(), roi);
        if (result.searchRect.isEmpty()) {
            result.errorMessage = QStringLiteral("vision.detect roi is empty");
            result.elapsedMs = overall.elapsed();
            return result;
        }
        const Letterbox input = letterbox(frame, result.searchRect, target);
        result.preprocessMs = stage.elapsed();

        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::int64_t shape[4] = {1, 3, target.height(), target.width()};
        std::vector<qfloat16> halfInput;
        Ort::Value tensor{nullptr};
        if (session->inputType == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16) {
            halfInput.resize(input.planes.size());
            qFloatToFloat16(halfInput.data(), input.planes.data(), qsizetype(input.planes.size()));
            tensor = Ort::Value::CreateTensor(memory, halfInput.data(), halfInput.size() * sizeof(qfloat16), shape, 4,
                                              ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16);
        } else {
            tensor = Ort::Value::CreateTensor<float>(memory, const_cast<float *>(input.planes.data()),
                                                     input.planes.size(), shape, 4);
        }

        stage.restart();
        const char *inputName = session->inputName.c_str();
        const char *outputName = session->outputName.c_str();
        std::vector<Ort::Value> outputs =
            session->session->Run(Ort::RunOptions{nullptr}, &inputName, &tensor, 1, &outputName, 1);
        result.inferenceMs = stage.elapsed();

        stage.restart();
        if (outputs.empty() || !outputs.front().IsTensor()) {
            result.errorMessage = QStringLiteral("vision.detect model returned no output");
            result.elapsedMs = overall.elapsed();
            return result;
        }
        const auto outputInfo = outputs.front().GetTensorTypeAndShapeInfo();
        const int outputType = outputInfo.GetElementType();
        if (!isFloatType(outputType)) {
            result.errorMessage = QStringLiteral("vision.detect output tensor type is unsupported");
            result.elapsedMs = overall.elapsed();
            return result;
        }
        std::vector<float> widened;
        const float *values = nullptr;
        if (outputType == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16) {
            widened.resize(outputInfo.GetElementCount());
            qFloatFromFloat16(widened.data(), outputs.front().GetTensorData<qfloat16>(), qsizetype(widened.size()));
            values = widened.data();
        } else {
            values = outputs.front().GetTensorData<float>();
        }

        YoloOutputParseRequest request;
        request.data = values;
        request.shape = outputInfo.GetShape();
        request.format = yoloOutputFormatFromName(
            readJsonObject(model.configPath).value(QStringLiteral("outputFormat")).toString());
        request.classCount = classCountFromLabels(labels);
        request.filterClasses = !allClasses;
        request.allowedClassIds = allowed;
        request.minScore = minScore;
        request.searchRect = result.searchRect;
        request.inputSize = target;
        request.scale = input.scale;
        request.padX = input.padX;
        request.padY = input.padY;
        const YoloOutputParseResult parsed = parseYoloOutput(request);
        if (!parsed.error.isEmpty()) {
            result.errorMessage = parsed.error;
            result.elapsedMs = overall.elapsed();
            return result;
        }
        for (const YoloRawDetection &detection : parsed.detections) {
            KorvanZizoVisionDetectionCandidate candidate;
            candidate.modelId = model.id;
            const QString label = labels.id2label.value(detection.classId);
            candidate.className = label.isEmpty() ? QStringLiteral("class_%1").arg(detection.classId) : label;
            candidate.classId = detection.classId;
            candidate.selected = result.candidates.isEmpty();
            candidate.detected = minScore <= detection.score;
            candidate.score = detection.score;
            candidate.box = detection.box;
            candidate.center = QPoint((detection.box.left() + detection.box.right()) / 2,
                                      (detection.box.top() + detection.box.bottom()) / 2);
            candidate.frameSize = frame.size();
            result.candidates.append(candidate);
        }
        if (!result.candidates.isEmpty()) {
            const KorvanZizoVisionDetectionCandidate &best = result.candidates.constFirst();
            result.detected = best.detected;
            result.className = best.className;
            result.classId = best.classId;
            result.score = best.score;
            result.box = best.box;
            result.center = best.center;
        }
        result.postprocessMs = stage.elapsed();
        result.elapsedMs = overall.elapsed();
    } catch (const Ort::Exception &error) {
        result.errorMessage = QStringLiteral("vision.detect ONNX Runtime error: %1").arg(QString::fromUtf8(error.what()));
        result.elapsedMs = overall.elapsed();
    } catch (const std::exception &error) {
        result.errorMessage = QStringLiteral("vision.detect error: %1").arg(QString::fromUtf8(error.what()));
        result.elapsedMs = overall.elapsed();
    }
    return result;
}

} // namespace KorvanZizo
