#include "automation/vision/KorvanZizoModelStore.h"
#include "automation/vision/KorvanZizoYoloDetector.h"

#include "support/KorvanTestMain.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace KorvanZizo;

namespace {

// Made by make_detection_models.py at build time.
QString generatedModel(const QString &name)
{
    return QStringLiteral(KORVAN_DETECTION_MODELS) + "/" + name;
}

QJsonObject labels(int count)
{
    QJsonObject id2label;
    for (int i = 0; i < count; ++i)
        id2label.insert(QString::number(i), i == 0 ? QStringLiteral("coin") : QStringLiteral("c%1").arg(i));
    return id2label;
}

QImage filledFrame(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage frame(size, format);
    frame.fill(colour);
    return frame;
}

const QRectF kWholeFrame(0, 0, 1, 1);

} // namespace

class TestZizoYoloDetector : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    int m_packages = 0;

    // A package named after the model file, with `classCount` labels.
    QString addPackage(const QString &modelFile, int classCount, const QString &format = QString(),
                       QJsonObject config = {})
    {
        const QString id = QStringLiteral("m%1").arg(++m_packages);
        const QString folder = m_root + "/" + id;
        QDir().mkpath(folder);
        QFile::copy(generatedModel(modelFile), folder + "/model.onnx");
        if (!config.contains("label2id"))
            config.insert("id2label", labels(classCount));
        if (!format.isEmpty())
            config.insert("outputFormat", format);
        QFile file(folder + "/config.json");
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(config).toJson());
        return id;
    }

    KorvanZizoModelAsset listed(const QString &id) const
    {
        for (const KorvanZizoModelAsset &model : KorvanZizoModelStore::listModels(m_root)) {
            if (model.id == id)
                return model;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.filePath("models");
        QVERIFY2(QFileInfo::exists(generatedModel("models.stamp")), KORVAN_DETECTION_MODELS);
    }

    void validation_data()
    {
        QTest::addColumn<QString>("modelFile");
        QTest::addColumn<int>("classCount");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("tensors");
        QTest::newRow("raw 80 classes auto")
            << "raw_84x8400.onnx" << 80 << "auto" << QString()
            << QStringList{"[1,3,640,640]", "float32", "[1,84,8400]", "float32"};
        QTest::newRow("raw 78 classes") << "raw_84x8400.onnx" << 78 << "auto"
                                        << "unsupported model output shape [1,84,8400] for format auto"
                                        << QStringList();
        QTest::newRow("raw with objectness") << "raw_84x8400.onnx" << 79 << "raw_yolo_with_objectness" << QString()
                                             << QStringList{"[1,3,640,640]", "float32", "[1,84,8400]", "float32"};
        QTest::newRow("raw labels from label2id only")
            << "raw_84x8400.onnx" << -1 << QString()
            << "unsupported model output shape [1,84,8400] for format auto" << QStringList();
        QTest::newRow("dynamic input") << "post_box_dynamic.onnx" << 1 << QString() << QString()
                                       << QStringList{"[-1,3,-1,-1]", "float32", "[1,1,6]", "float32"};
        QTest::newRow("float16") << "post_box_f16.onnx" << 1 << "postprocessed_xyxy" << QString()
                                 << QStringList{"[1,3,640,640]", "float16", "[1,1,6]", "float16"};
        QTest::newRow("one channel") << "post_box_1ch.onnx" << 1 << QString()
                                     << "model input must be NCHW with 3 channels" << QStringList();
        QTest::newRow("two outputs") << "post_box_2out.onnx" << 1 << QString()
                                     << "model must have exactly one input and one output tensor" << QStringList();
    }

    void validation()
    {
        QFETCH(QString, modelFile);
        QFETCH(int, classCount);
        QFETCH(QString, format);
        QFETCH(QString, error);
        QFETCH(QStringList, tensors);
        const QJsonObject config = classCount < 0 ? QJsonObject{{"label2id", QJsonObject{{"coin", 0}}}} : QJsonObject{};
        const QString id = addPackage(modelFile, classCount, format, config);
        const KorvanZizoModelAsset before = listed(id);
        QVERIFY2(before.compatible, qPrintable(before.compatibilityError));

        KorvanZizoModelAsset validated;
        for (const KorvanZizoModelAsset &model : KorvanZizoYoloDetector::validatedModels(m_root)) {
            if (model.id == id)
                validated = model;
        }
        QCOMPARE(validated.compatibilityError, error);
        QCOMPARE(validated.compatible, error.isEmpty());
        if (!tensors.isEmpty()) {
            QCOMPARE(QStringList({validated.inputShape, validated.inputType, validated.outputShape,
                                  validated.outputType}),
                     tensors);
        }
        QCOMPARE(KorvanZizoYoloDetector::validatedModel(m_root, id).compatibilityError, error);

        // Tried anyway with the listing's record, detection meets the same check.
        const KorvanZizoVisionDetectResult result = KorvanZizoYoloDetector().detect(
            filledFrame(QSize(64, 48), Qt::black), before, true, {}, 0.5, kWholeFrame);
        QCOMPARE(result.errorMessage, error.isEmpty() ? QString() : "vision.detect error: " + error);
    }

    void letterboxedBoxBackInTheFrame_data()
    {
        QTest::addColumn<QString>("modelFile");
        QTest::newRow("float32") << "post_box.onnx";
        QTest::newRow("float16") << "post_box_f16.onnx";
        QTest::newRow("dynamic input") << "post_box_dynamic.onnx";
    }

    void letterboxedBoxBackInTheFrame()
    {
        // The model answers the box (100,240)-(200,340) in its 640x640 input; a
        // 1280x720 frame fills it at half scale below 140 rows of padding.
        QFETCH(QString, modelFile);
        const KorvanZizoModelAsset model = KorvanZizoYoloDetector::validatedModel(m_root, addPackage(modelFile, 1));
        QVERIFY2(model.compatible, qPrintable(model.compatibilityError));
        const KorvanZizoVisionDetectResult result = KorvanZizoYoloDetector().detect(
            filledFrame(QSize(1280, 720), Qt::darkGreen), model, false, {" COIN "}, 0.5, kWholeFrame);
        QVERIFY2(result.errorMessage.isEmpty(), qPrintable(result.errorMessage));
        QCOMPARE(result.candidates.size(), 1);
        QVERIFY(result.detected);
        QCOMPARE(result.box, QRect(QPoint(200, 200), QPoint(400, 400)));
        QCOMPARE(result.center, QPoint(300, 300));
        QCOMPARE(result.className, QStringLiteral("coin"));
        QCOMPARE(result.classId, 0);
        // Half precision holds 0.9 as 0.89990234375.
        QVERIFY2(qAbs(result.score - 0.9) < 1e-3, qPrintable(QString::number(result.score)));
        QCOMPARE(result.searchRect, QRect(0, 0, 1280, 720));
        QCOMPARE(result.frameSize, QSize(1280, 720));
        QCOMPARE(result.attempts, 1);
        QVERIFY(result.sessionCacheHit);
        const KorvanZizoVisionDetectionCandidate &best = result.candidates.first();
        QVERIFY(best.selected);
        QCOMPARE(best.modelId, model.id);
        QCOMPARE(best.frameSize, QSize(1280, 720));
    }

    void inputPlanes_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
        QTest::newRow("RGB888") << int(QImage::Format_RGB888);
        QTest::newRow("RGBX8888") << int(QImage::Format_RGBX8888);
        QTest::newRow("premultiplied, converted") << int(QImage::Format_ARGB32_Premultiplied);
    }

    void inputPlanes()
    {
        // The echo model scores six rows with input values: R, G, B of model
        // pixel (0, 0), in the padding, then of (320, 320), inside the frame.
        QFETCH(int, format);
        const KorvanZizoModelAsset model =
            KorvanZizoYoloDetector::validatedModel(m_root, addPackage("echo.onnx", 1, "postprocessed_xyxy"));
        const QImage frame = filledFrame(QSize(1280, 720), QColor(200, 100, 50), QImage::Format(format));
        const KorvanZizoVisionDetectResult result =
            KorvanZizoYoloDetector().detect(frame, model, true, {}, 0.0, kWholeFrame);
        QVERIFY2(result.errorMessage.isEmpty(), qPrintable(result.errorMessage));
        QCOMPARE(result.candidates.size(), 6);
        const float expected[6] = {114, 114, 114, 200, 100, 50};
        for (int row = 0; row < 6; ++row) {
            const KorvanZizoVisionDetectionCandidate &candidate = result.candidates.at(row);
            QCOMPARE(candidate.classId, row);
            QCOMPARE(float(candidate.score), expected[row] / 255.0f);
        }
        QCOMPARE(result.candidates.at(0).className, QStringLiteral("coin"));
        QCOMPARE(result.candidates.at(5).className, QStringLiteral("class_5"));
    }

    void regions()
    {
        const KorvanZizoModelAsset model =
            KorvanZizoYoloDetector::validatedModel(m_root, addPackage("post_box.onnx", 1));
        const KorvanZizoYoloDetector detector;
        const QImage square = filledFrame(QSize(1000, 1000), Qt::gray);
        QCOMPARE(detector.detect(square, model, true, {}, 0.5, QRectF(0.5, 0.5, 0.5, 0.5)).searchRect,
                 QRect(QPoint(500, 500), QPoint(999, 999)));
        QCOMPARE(detector.detect(square, model, true, {}, 0.5, QRectF(0.5, 0.5, 0, 0.5)).searchRect,
                 QRect(0, 0, 1000, 1000));

        // The session is obtained before the region is judged.
        const KorvanZizoModelAsset fresh = listed(addPackage("post_box.onnx", 1));
        const QRectF outside(2, 2, 0.5, 0.5);
        KorvanZizoVisionDetectResult result = detector.detect(square, fresh, true, {}, 0.5, outside);
        QCOMPARE(result.errorMessage, QStringLiteral("vision.detect roi is empty"));
        QVERIFY(!result.sessionCacheHit);
        QCOMPARE(result.preprocessMs, 0);
        QCOMPARE(result.inferenceMs, 0);
        QVERIFY(result.candidates.isEmpty());
        QCOMPARE(result.roi, outside);
        result = detector.detect(square, fresh, true, {}, 0.5, outside);
        QVERIFY(result.sessionCacheHit);
    }

    void classFilterAndRefusals()
    {
        const KorvanZizoModelAsset model =
            KorvanZizoYoloDetector::validatedModel(m_root, addPackage("post_box.onnx", 2));
        const KorvanZizoYoloDetector detector;
        const QImage frame = filledFrame(QSize(640, 640), Qt::gray);
        KorvanZizoVisionDetectResult result = detector.detect(frame, model, false, {"coin", "dragon"}, 0.5, kWholeFrame);
        QCOMPARE(result.errorMessage, "vision.detect class is not defined by model " + model.id + ": dragon");
        result = detector.detect(frame, model, false, {"c1"}, 0.5, kWholeFrame);
        QVERIFY(result.errorMessage.isEmpty());
        QVERIFY(result.candidates.isEmpty());
        result = detector.detect(frame, model, false, {}, 0.5, kWholeFrame);
        QVERIFY(result.errorMessage.isEmpty());
        QVERIFY(result.candidates.isEmpty());
        result = detector.detect(frame, model, true, {"dragon"}, 0.5, kWholeFrame);
        QCOMPARE(result.candidates.size(), 1);
        // Below the minimum score the candidate stays, not detected.
        result = detector.detect(frame, model, true, {}, 0.95, kWholeFrame);
        QVERIFY(result.candidates.isEmpty());

        result = detector.detect(QImage(), model, true, {}, 0.5, kWholeFrame);
        QCOMPARE(result.errorMessage, QStringLiteral("vision.detect frame is empty"));
        result = detector.detect(frame, KorvanZizoYoloDetector::validatedModel(m_root, "absent"), true, {}, 0.5,
                                 kWholeFrame);
        QCOMPARE(result.errorMessage, QStringLiteral("vision.detect model file is missing: "));
        KorvanZizoModelAsset refused = model;
        refused.compatible = false;
        refused.compatibilityError = "broken";
        QCOMPARE(detector.detect(frame, refused, true, {}, 0.5, kWholeFrame).errorMessage,
                 QStringLiteral("vision.detect model is incompatible: broken"));
        QCOMPARE(result.elapsedMs, 0);
    }

    void nothingFound()
    {
        const KorvanZizoModelAsset model =
            KorvanZizoYoloDetector::validatedModel(m_root, addPackage("raw_84x8400.onnx", 80));
        const KorvanZizoVisionDetectResult result = KorvanZizoYoloDetector().detect(
            filledFrame(QSize(720, 1280), Qt::white), model, true, {}, 0.5, kWholeFrame);
        QVERIFY2(result.errorMessage.isEmpty(), qPrintable(result.errorMessage));
        QVERIFY(!result.detected);
        QCOMPARE(result.classId, -1);
        QVERIFY(result.box.isNull());
        QVERIFY(result.candidates.isEmpty());
    }

    void sessionCache()
    {
        const KorvanZizoYoloDetector detector;
        const QImage frame = filledFrame(QSize(320, 240), Qt::gray);
        const QString id = addPackage("post_box.onnx", 1);
        KorvanZizoModelAsset model = KorvanZizoYoloDetector::validatedModel(m_root, id);
        for (int run = 0; run < 5; ++run) {
            const KorvanZizoVisionDetectResult result = detector.detect(frame, model, true, {}, 0.5, kWholeFrame);
            QVERIFY2(result.sessionCacheHit, qPrintable(QString::number(run)));
        }
        QFile file(model.modelPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(!detector.detect(frame, model, true, {}, 0.5, kWholeFrame).sessionCacheHit);
        QVERIFY(detector.detect(frame, model, true, {}, 0.5, kWholeFrame).sessionCacheHit);

        QList<KorvanZizoModelAsset> models{model};
        for (int i = 0; i < 4; ++i)
            models.append(KorvanZizoYoloDetector::validatedModel(m_root, addPackage("post_box.onnx", 1)));
        QVERIFY(!detector.detect(frame, models.first(), true, {}, 0.5, kWholeFrame).sessionCacheHit);
    }

    void concurrentDetectionWithModelChurn()
    {
        // Eight threads over six models keep loading and evicting sessions
        // while others run them; every answer must still be the model's box.
        QList<KorvanZizoModelAsset> models;
        for (int i = 0; i < 6; ++i)
            models.append(listed(addPackage("post_box.onnx", 1)));
        const QImage frame = filledFrame(QSize(1280, 720), Qt::gray);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                const KorvanZizoYoloDetector detector;
                for (int run = 0; run < 6; ++run) {
                    const KorvanZizoModelAsset &model = models.at((t + run) % models.size());
                    const KorvanZizoVisionDetectResult result =
                        detector.detect(frame, model, true, {}, 0.5, kWholeFrame);
                    if (!result.errorMessage.isEmpty() || result.box != QRect(QPoint(200, 200), QPoint(400, 400)))
                        ++wrong;
                    if (run % 2 == 0)
                        KorvanZizoYoloDetector::validateModel(model);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
    }
};

KORVAN_TEST_MAIN(TestZizoYoloDetector)
#include "tst_zizoyolodetector.moc"
