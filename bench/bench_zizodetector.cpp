// A warm detect() on a phone-sized frame against a bare ONNX Runtime run of
// the same model on a ready tensor, in the same run, so that what detect adds
// (letterbox into planes, tensor wrapping, output parsing) shows up as a
// ratio. The model is the generated one of realistic cost
// (make_detection_models.py); both sides run on one intra-op thread.
#include "automation/vision/KorvanZizoYoloDetector.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>

#include <memory>
#include <vector>

using namespace KorvanZizo;

namespace {

const QString kModels = QStringLiteral(KORVAN_DETECTION_MODELS);

// The format a phone's latest frame comes in.
QImage noiseFrame()
{
    QImage frame(QSize(1080, 2400), QImage::Format_RGB888);
    QRandomGenerator generator(5);
    for (int y = 0; y < frame.height(); ++y) {
        uchar *line = frame.scanLine(y);
        for (int x = 0; x < frame.width() * 3; ++x)
            line[x] = static_cast<uchar>(generator.bounded(256));
    }
    return frame;
}

struct Library
{
    QTemporaryDir dir;
    KorvanZizoModelAsset model;

    Library()
    {
        const QString folder = dir.filePath(QStringLiteral("models/realistic"));
        QDir().mkpath(folder);
        QFile::copy(kModels + QStringLiteral("/realistic.onnx"), folder + QStringLiteral("/model.onnx"));
        QJsonObject labels;
        for (int i = 0; i < 80; ++i)
            labels.insert(QString::number(i), QStringLiteral("class%1").arg(i));
        QFile config(folder + QStringLiteral("/config.json"));
        config.open(QIODevice::WriteOnly);
        config.write(QJsonDocument(QJsonObject{{QStringLiteral("id2label"), labels},
                                               {QStringLiteral("outputFormat"), QStringLiteral("raw_yolo_no_objectness")}})
                         .toJson());
        config.close();
        model = KorvanZizoYoloDetector::validatedModel(dir.filePath(QStringLiteral("models")), QStringLiteral("realistic"));
    }
};

void BM_DetectWarm(benchmark::State &state)
{
    Library library;
    if (!library.model.compatible) {
        state.SkipWithError(library.model.compatibilityError.toStdString());
        return;
    }
    const QImage frame = noiseFrame();
    const KorvanZizoYoloDetector detector;
    qint64 preprocess = 0;
    qint64 inference = 0;
    qint64 postprocess = 0;
    qint64 runs = 0;
    for (auto _ : state) {
        const KorvanZizoVisionDetectResult result =
            detector.detect(frame, library.model, true, {}, 0.5, QRectF(0, 0, 1, 1));
        if (!result.errorMessage.isEmpty() || !result.sessionCacheHit) {
            state.SkipWithError(result.errorMessage.toStdString());
            return;
        }
        preprocess += result.preprocessMs;
        inference += result.inferenceMs;
        postprocess += result.postprocessMs;
        ++runs;
    }
    state.counters[std::string("preprocessMs")] = double(preprocess) / double(runs);
    state.counters[std::string("inferenceMs")] = double(inference) / double(runs);
    state.counters[std::string("postprocessMs")] = double(postprocess) / double(runs);
}

void BM_BareRun(benchmark::State &state)
{
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "bench");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    const QByteArray path = (kModels + QStringLiteral("/realistic.onnx")).toUtf8();
    Ort::Session session(env, path.constData(), options);
    std::vector<float> input(std::size_t(3) * 640 * 640, 0.5f);
    const std::int64_t shape[4] = {1, 3, 640, 640};
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape, 4);
    const char *inputName = "images";
    const char *outputName = "output0";
    for (auto _ : state) {
        std::vector<Ort::Value> outputs = session.Run(Ort::RunOptions{nullptr}, &inputName, &tensor, 1, &outputName, 1);
        benchmark::DoNotOptimize(outputs.front().GetTensorData<float>());
    }
}

// The first detect of a model file that no call has loaded yet: each round
// runs a fresh copy of it (a new path is a new session key).
void BM_DetectCold(benchmark::State &state)
{
    Library library;
    const QImage frame = noiseFrame();
    const KorvanZizoYoloDetector detector;
    qint64 load = 0;
    qint64 runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KorvanZizoModelAsset fresh = library.model;
        fresh.modelPath = library.dir.filePath(QStringLiteral("models/realistic/copy%1.onnx").arg(runs));
        QFile::copy(library.model.modelPath, fresh.modelPath);
        state.ResumeTiming();
        const KorvanZizoVisionDetectResult result = detector.detect(frame, fresh, true, {}, 0.5, QRectF(0, 0, 1, 1));
        load += result.sessionLoadMs;
        ++runs;
    }
    state.counters[std::string("sessionLoadMs")] = double(load) / double(runs);
}

} // namespace

BENCHMARK(BM_DetectWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_BareRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DetectCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
