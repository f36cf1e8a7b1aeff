#include "automation/vision/KorvanZizoYoloOutputParser.h"

#include "support/KorvanTestMain.h"

#include <QtTest/QTest>

#include <vector>

using namespace KorvanZizo;

namespace {

using Shape = std::vector<std::int64_t>;

// A whole 640x640 model input mapped one to one onto a 640x640 frame.
YoloOutputParseRequest request(const std::vector<float> &data, const Shape &shape, YoloOutputFormat format,
                               int classCount = -1)
{
    YoloOutputParseRequest parse;
    parse.data = data.data();
    parse.shape = shape;
    parse.format = format;
    parse.classCount = classCount;
    parse.searchRect = QRect(0, 0, 640, 640);
    parse.inputSize = QSize(640, 640);
    return parse;
}

// Attributes-last raw rows: cx, cy, w, h, then one score per class.
std::vector<float> rawRows(const QList<std::vector<float>> &rows)
{
    std::vector<float> data;
    for (const std::vector<float> &row : rows)
        data.insert(data.end(), row.begin(), row.end());
    return data;
}

// A box in model pixels centred at (cx, cy), class `classId` of two scoring `score`.
std::vector<float> twoClassRow2(float cx, float cy, float width, float height, int classId, float score)
{
    std::vector<float> row{cx, cy, width, height, 0.0f, 0.0f};
    row[std::size_t(4 + classId)] = score;
    return row;
}

std::vector<float> twoClassRow(float cx, float cy, float side, int classId, float score)
{
    return twoClassRow2(cx, cy, side, side, classId, score);
}

// The raw row of a box whose first and last frame pixels are given, at
// scale 1 and no padding.
std::vector<float> pixelBoxRow(int left, int top, int right, int bottom, int classId, float score)
{
    return twoClassRow2((left + right) / 2.0f, (top + bottom) / 2.0f, float(right - left), float(bottom - top),
                        classId, score);
}

const QString kSupported = QStringLiteral(
    ". Supported formats: raw_yolo_no_objectness, raw_yolo_with_objectness, postprocessed_xyxy");

} // namespace

class TestZizoYoloOutputParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatNames()
    {
        QCOMPARE(yoloOutputFormatName(YoloOutputFormat::PostprocessedXyxy), QStringLiteral("postprocessed_xyxy"));
        QCOMPARE(yoloOutputFormatName(static_cast<YoloOutputFormat>(9)), QStringLiteral("auto"));
        QCOMPARE(yoloOutputFormatFromName(QStringLiteral(" Raw_YOLO_with_objectness ")),
                 YoloOutputFormat::RawYoloWithObjectness);
        QCOMPARE(yoloOutputFormatFromName(QString()), YoloOutputFormat::Auto);
        QCOMPARE(yoloOutputFormatFromName(QStringLiteral("yolo")), YoloOutputFormat::Auto);
        QCOMPARE(yoloShapeText({1, 84, 8400}), QStringLiteral("[1,84,8400]"));
    }

    void autoChoosesByShape_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("classCount");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("error");
        const int post = int(YoloOutputFormat::PostprocessedXyxy);
        const int rawNo = int(YoloOutputFormat::RawYoloNoObjectness);
        const int rawWith = int(YoloOutputFormat::RawYoloWithObjectness);
        QTest::newRow("[1,300,6]") << Shape{1, 300, 6} << -1 << post << QString();
        QTest::newRow("[300,6]") << Shape{300, 6} << -1 << post << QString();
        QTest::newRow("[1,1001,6] unknown classes")
            << Shape{1, 1001, 6} << -1 << 0
            << QStringLiteral("vision.detect unsupported output shape: [1,1001,6]") + kSupported;
        QTest::newRow("[1,84,8400] 80 classes") << Shape{1, 84, 8400} << 80 << rawNo << QString();
        QTest::newRow("[1,8400,84] 80 classes") << Shape{1, 8400, 84} << 80 << rawNo << QString();
        QTest::newRow("[1,85,8400] 80 classes") << Shape{1, 85, 8400} << 80 << rawWith << QString();
        QTest::newRow("[1,84,8400] unknown classes")
            << Shape{1, 84, 8400} << -1 << 0
            << QStringLiteral("vision.detect unsupported output shape: [1,84,8400]") + kSupported;
    }

    void autoChoosesByShape()
    {
        QFETCH(Shape, shape);
        QFETCH(int, classCount);
        QFETCH(int, format);
        QFETCH(QString, error);
        std::int64_t count = 1;
        for (std::int64_t d : shape)
            count *= d;
        const std::vector<float> zeros(std::size_t(count), 0.0f);
        YoloOutputParseRequest parse = request(zeros, shape, YoloOutputFormat::Auto, classCount);
        parse.minScore = 0.5;
        const YoloOutputParseResult result = parseYoloOutput(parse);
        QCOMPARE(result.error, error);
        QCOMPARE(int(result.format), format);
        QVERIFY(result.detections.isEmpty());
    }

    void refusedRequests_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRect>("searchRect");
        QTest::addColumn<QString>("error");
        const QRect whole(0, 0, 640, 640);
        const QString invalid = QStringLiteral("vision.detect output parser received invalid frame transform");
        // The transform is checked before the shape, which here is wrong too.
        QTest::newRow("scale 0") << Shape{7} << 0 << 0.0 << whole << invalid;
        QTest::newRow("search width -1") << Shape{7} << 0 << 1.0 << QRect(0, 0, -1, 10) << invalid;
        QTest::newRow("raw without classes")
            << Shape{1, 4, 100} << int(YoloOutputFormat::RawYoloNoObjectness) << 1.0 << whole
            << QStringLiteral("vision.detect raw_yolo_no_objectness output has invalid class or box count: [1,4,100]");
        QTest::newRow("raw two dimensions")
            << Shape{4, 100} << int(YoloOutputFormat::RawYoloWithObjectness) << 1.0 << whole
            << QStringLiteral("vision.detect raw_yolo_with_objectness output must have shape [1,attrs,boxes] or "
                              "[1,boxes,attrs]");
        QTest::newRow("post 7 attributes")
            << Shape{1, 2, 7} << int(YoloOutputFormat::PostprocessedXyxy) << 1.0 << whole
            << QStringLiteral("vision.detect postprocessed_xyxy output must have 6 attributes: [1,2,7]");
        QTest::newRow("post four dimensions")
            << Shape{1, 1, 2, 6} << int(YoloOutputFormat::PostprocessedXyxy) << 1.0 << whole
            << QStringLiteral("vision.detect postprocessed_xyxy output must have shape [1,boxes,6] or [boxes,6]");
    }

    void refusedRequests()
    {
        QFETCH(Shape, shape);
        QFETCH(int, format);
        QFETCH(double, scale);
        QFETCH(QRect, searchRect);
        QFETCH(QString, error);
        const std::vector<float> data(4096, 0.0f);
        YoloOutputParseRequest parse = request(data, shape, static_cast<YoloOutputFormat>(format));
        parse.scale = scale;
        parse.searchRect = searchRect;
        const YoloOutputParseResult result = parseYoloOutput(parse);
        QCOMPARE(result.error, error);
        QVERIFY(result.detections.isEmpty());

        parse.data = nullptr;
        QCOMPARE(parseYoloOutput(parse).error, QStringLiteral("vision.detect output tensor has no float data"));
    }

    void letterboxMapsBackToTheFrame()
    {
        // A 1280x720 frame fitted into 640x640: half scale, 140 rows of padding above.
        const std::vector<float> row{100, 240, 200, 340, 0.9f, 0};
        YoloOutputParseRequest parse = request(row, {1, 1, 6}, YoloOutputFormat::PostprocessedXyxy);
        parse.searchRect = QRect(0, 0, 1280, 720);
        parse.scale = 0.5;
        parse.padY = 140;
        const YoloOutputParseResult result = parseYoloOutput(parse);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.detections.size(), 1);
        QCOMPARE(result.detections.first().box, QRect(QPoint(200, 200), QPoint(400, 400)));
        QCOMPARE(result.detections.first().classId, 0);
        QCOMPARE(result.detections.first().score, double(0.9f));

        // The search rectangle offsets and clips the box.
        parse.searchRect = QRect(1000, 0, 280, 720);
        parse.padY = 0;
        QCOMPARE(parseYoloOutput(parse).detections.value(0).box, QRect(QPoint(1200, 480), QPoint(1279, 680)));
    }

    void postprocessedRows()
    {
        // Rows stay in tensor order and overlap freely; class values round half
        // away from zero; tiny, filtered, weak and outside rows go.
        const std::vector<float> data{
            10, 10, 50, 50, 0.4f, 2.5f,     // class 3
            10, 10, 50, 50, 0.9f, -0.5f,    // class -1, same box
            10, 10, 10.4f, 50, 0.9f, 0,     // 1 pixel wide after mapping
            700, 700, 800, 800, 0.9f, 0,    // outside the search area
            10, 10, 50, 50, 0.1f, 0,        // below the minimum score
        };
        YoloOutputParseRequest parse = request(data, {5, 6}, YoloOutputFormat::Auto);
        parse.minScore = 0.3;
        YoloOutputParseResult result = parseYoloOutput(parse);
        QCOMPARE(result.format, YoloOutputFormat::PostprocessedXyxy);
        QCOMPARE(result.detections.size(), 2);
        QCOMPARE(result.detections.at(0).classId, 3);
        QCOMPARE(result.detections.at(1).classId, -1);

        parse.filterClasses = true;
        parse.allowedClassIds = {-1};
        result = parseYoloOutput(parse);
        QCOMPARE(result.detections.size(), 1);
        QCOMPARE(result.detections.first().classId, -1);

        parse.allowedClassIds.clear();
        result = parseYoloOutput(parse);
        QVERIFY(result.error.isEmpty());
        QVERIFY(result.detections.isEmpty());
    }

    void suppression_data()
    {
        QTest::addColumn<int>("secondClass");
        QTest::addColumn<int>("secondLeft");
        QTest::addColumn<int>("secondRight");
        QTest::addColumn<int>("kept");
        // The first box is (100,100)-(199,199) in frame pixels, the second of
        // the same rows. Shifted by 33 pixels they share 6700 of 13300 pixels
        // (0.50); (100,100)-(189,199) inside (100,100)-(299,199) share 9000 of
        // 20000 (exactly 0.45), which keeps both.
        QTest::newRow("same class, 0.5") << 0 << 133 << 232 << 1;
        QTest::newRow("other class, 0.5") << 1 << 133 << 232 << 2;
        QTest::newRow("same class, exactly 0.45") << 0 << 100 << 299 << 2;
    }

    void suppression()
    {
        QFETCH(int, secondClass);
        QFETCH(int, secondLeft);
        QFETCH(int, secondRight);
        QFETCH(int, kept);
        const bool nested = secondLeft == 100;
        const std::vector<float> data = rawRows({
            pixelBoxRow(100, 100, nested ? 189 : 199, 199, 0, 0.8f),
            pixelBoxRow(secondLeft, 100, secondRight, 199, secondClass, 0.9f),
        });
        YoloOutputParseRequest parse = request(data, {1, 2, 6}, YoloOutputFormat::RawYoloNoObjectness, 2);
        parse.minScore = 0.5;
        const YoloOutputParseResult result = parseYoloOutput(parse);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.detections.size(), kept);
        QCOMPARE(result.detections.first().score, double(0.9f));
        QCOMPARE(result.detections.first().box, QRect(QPoint(secondLeft, 100), QPoint(secondRight, 199)));
    }

    void twentyBestOfFifty()
    {
        QList<std::vector<float>> rows;
        for (int i = 0; i < 50; ++i)
            rows.append(twoClassRow(float(20 + (i % 10) * 60), float(20 + (i / 10) * 60), 30, i % 2,
                                    0.5f + float(i) / 100.0f));
        const std::vector<float> data = rawRows(rows);
        // [1,50,6] would read as post-processed rows under Auto.
        YoloOutputParseRequest parse = request(data, {1, 50, 6}, YoloOutputFormat::RawYoloNoObjectness, 2);
        const YoloOutputParseResult result = parseYoloOutput(parse);
        QCOMPARE(result.format, YoloOutputFormat::RawYoloNoObjectness);
        QCOMPARE(result.detections.size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(result.detections.at(i).score, double(0.5f + float(49 - i) / 100.0f));
    }

    void rawLayoutsAndScores()
    {
        // Attributes first, with objectness: two boxes of two classes.
        const std::vector<float> data{
            100, 300,   // cx
            100, 300,   // cy
            40, 40,     // w
            40, 40,     // h
            0.5f, 1.0f, // objectness
            0.9f, 0.2f, // class 0
            0.8f, 0.7f, // class 1
        };
        YoloOutputParseRequest parse = request(data, {1, 7, 2}, YoloOutputFormat::Auto, 2);
        parse.minScore = 0.4;
        YoloOutputParseResult result = parseYoloOutput(parse);
        QCOMPARE(result.format, YoloOutputFormat::RawYoloWithObjectness);
        QCOMPARE(result.detections.size(), 2);
        QCOMPARE(result.detections.at(0).classId, 1);
        QCOMPARE(result.detections.at(0).score, double(0.7f));
        QCOMPARE(result.detections.at(0).box, QRect(QPoint(280, 280), QPoint(320, 320)));
        QCOMPARE(result.detections.at(1).classId, 0);
        QCOMPARE(result.detections.at(1).score, 0.5 * double(0.9f));

        // Only class 1 may win: the first box then scores 0.5 * 0.8.
        parse.filterClasses = true;
        parse.allowedClassIds = {1};
        result = parseYoloOutput(parse);
        QCOMPARE(result.detections.size(), 2);
        QCOMPARE(result.detections.at(1).classId, 1);
        QCOMPARE(result.detections.at(1).score, 0.5 * double(0.8f));
    }

    void equalScoresKeepTheirOrder()
    {
        QList<YoloRawDetection> detections;
        for (int i = 0; i < 5; ++i)
            detections.append({i, 0.7, QRect(i * 100, 0, 50, 50)});
        const QList<YoloRawDetection> kept = applyNms(detections);
        QCOMPARE(kept.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(kept.at(i).classId, i);
    }
};

KORVAN_TEST_MAIN(TestZizoYoloOutputParser)
#include "tst_zizoyolooutputparser.moc"
