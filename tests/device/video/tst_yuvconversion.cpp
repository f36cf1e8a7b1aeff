// The frame copy, the software I420 conversion and the display adjustments
// of the three video items; no rendering.
#include "VideoTestFrames.h"
#include "device/video/I420Image.h"
#include "device/video/YuvFboItem.h"
#include "device/video/YuvFrameCopy.h"
#include "device/video/YuvPaintedItem.h"
#include "device/video/YuvRhiItem.h"
#include "support/KorvanGuiTestMain.h"

#include <QtTest/QSignalSpy>

#include <memory>

class TestYuvConversion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameCopyPacksRows_data();
    void frameCopyPacksRows();
    void frameCopyRefusesMissingInput();
    void frameCopyWithZeroStrideRepeatsFirstRow();

    void convertsSamples_data();
    void convertsSamples();
    void readsChromaOfPixelPairs();
    void refusesInvalidInput_data();
    void refusesInvalidInput();

    void adjustmentsClampAndSignalOnChange_data();
    void adjustmentsClampAndSignalOnChange();
};

void TestYuvConversion::frameCopyPacksRows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("chromaWidth");
    QTest::addColumn<int>("chromaHeight");
    QTest::newRow("1x1") << 1 << 1 << 0 << 1 << 1;
    QTest::newRow("odd 1279x719") << 1279 << 719 << 0 << 640 << 360;
    QTest::newRow("padded rows") << 64 << 48 << 37 << 32 << 24;
    QTest::newRow("odd padded 5x3") << 5 << 3 << 3 << 3 << 2;
}

void TestYuvConversion::frameCopyPacksRows()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, padding);
    QFETCH(int, chromaWidth);
    QFETCH(int, chromaHeight);

    TestFrame source = quadrantFrame(width, height, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}},
                                     padding);
    const YuvFrameCopy copy = YuvFrameCopy::copy(width, height, source.yData(), source.yStride, source.uData(),
                                                 source.uStride, source.vData(), source.vStride);
    QVERIFY(copy.isValid());
    QCOMPARE(copy.width, width);
    QCOMPARE(copy.height, height);
    QCOMPARE(copy.yStride, width);
    QCOMPARE(copy.uStride, chromaWidth);
    QCOMPARE(copy.vStride, chromaWidth);
    QCOMPARE(copy.Y.size(), qsizetype(width) * height);
    QCOMPARE(copy.U.size(), qsizetype(chromaWidth) * chromaHeight);
    QCOMPARE(copy.V.size(), qsizetype(chromaWidth) * chromaHeight);
    // The padding bytes (0xEE) never reach the copy.
    QVERIFY(!copy.Y.contains(char(0xEE)));
    QVERIFY(!copy.U.contains(char(0xEE)));
    QVERIFY(!copy.V.contains(char(0xEE)));
    for (int r = 0; r < height; ++r)
        QCOMPARE(copy.Y.mid(r * width, width), source.y.mid(r * source.yStride, width));
    for (int r = 0; r < chromaHeight; ++r) {
        QCOMPARE(copy.U.mid(r * chromaWidth, chromaWidth), source.u.mid(r * source.uStride, chromaWidth));
        QCOMPARE(copy.V.mid(r * chromaWidth, chromaWidth), source.v.mid(r * source.vStride, chromaWidth));
    }

    // The copy owns its bytes: changing the source afterwards changes nothing.
    const QByteArray before = copy.Y;
    source.y.fill(char(1));
    QCOMPARE(copy.Y, before);
}

void TestYuvConversion::frameCopyRefusesMissingInput()
{
    const TestFrame f = solidFrame(4, 4, {100, 128, 128});
    QVERIFY(!YuvFrameCopy::copy(0, 4, f.yData(), 4, f.uData(), 2, f.vData(), 2).isValid());
    QVERIFY(!YuvFrameCopy::copy(4, 0, f.yData(), 4, f.uData(), 2, f.vData(), 2).isValid());
    QVERIFY(!YuvFrameCopy::copy(4, 4, f.yData(), 4, f.uData(), 2, nullptr, 2).isValid());
    QCOMPARE(YuvFrameCopy::copy(4, 4, nullptr, 4, f.uData(), 2, f.vData(), 2).width, 0);
}

void TestYuvConversion::frameCopyWithZeroStrideRepeatsFirstRow()
{
    // The OpenGL item accepts any stride; 0 reads the first row again and again.
    TestFrame f = solidFrame(4, 4, {100, 128, 128});
    f.y[1] = char(7);
    const YuvFrameCopy copy = YuvFrameCopy::copy(4, 4, f.yData(), 0, f.uData(), 0, f.vData(), 0);
    QVERIFY(copy.isValid());
    for (int r = 0; r < 4; ++r)
        QCOMPARE(copy.Y.at(r * 4 + 1), char(7));
}

void TestYuvConversion::convertsSamples_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<double>("saturation");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("neutral grey") << 128 << 128 << 128 << 0.0 << 1.0 << QColor(130, 130, 130);
    QTest::newRow("luma 0 is black") << 0 << 128 << 128 << 0.0 << 1.0 << QColor(0, 0, 0);
    QTest::newRow("luma 255 is white") << 255 << 128 << 128 << 0.0 << 1.0 << QColor(255, 255, 255);
    QTest::newRow("limited-range red") << 81 << 90 << 240 << 0.0 << 1.0 << QColor(255, 0, 0);
    // Offset 64 (brightness 1.0 is clamped to 0.25): L = 164, C = 44232.
    QTest::newRow("brightness clamps to +64") << 100 << 128 << 128 << 1.0 << 1.0 << QColor(172, 172, 172);
    QTest::newRow("tiny brightness rounds to 0") << 128 << 128 << 128 << -0.001 << 1.0 << QColor(130, 130, 130);
    QTest::newRow("saturation 0 is grey") << 81 << 90 << 240 << 0.0 << 0.0 << QColor(76, 76, 76);
    QTest::newRow("saturation clamps to 2") << 128 << 138 << 128 << 0.0 << 5.0 << limitedRangeColour({128, 148, 128});
    QTest::newRow("darker, half colour") << 150 << 60 << 200 << -0.1 << 0.5 << limitedRangeColour({150, 60, 200}, -0.1, 0.5);
}

void TestYuvConversion::convertsSamples()
{
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    QFETCH(double, brightness);
    QFETCH(double, saturation);
    QFETCH(QColor, expected);

    const TestFrame f = solidFrame(4, 2, {y, u, v}, 3);
    const QImage image =
        i420ToImage(f.width, f.height, f.yData(), f.yStride, f.uData(), f.uStride, f.vData(), f.vStride,
                    brightness, saturation);
    QCOMPARE(image.size(), QSize(4, 2));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c)
            QCOMPARE(image.pixel(c, r), expected.rgb());
    }
}

void TestYuvConversion::readsChromaOfPixelPairs()
{
    // 3 x 3 frame with 2 x 2 chroma: rows and columns 0, 0, 1 of the chroma.
    const uchar luma[9] = {128, 128, 128, 128, 128, 128, 128, 128, 128};
    const uchar u[4] = {128, 160, 96, 200};
    const uchar v[4] = {128, 128, 128, 128};
    const QImage image = i420ToImage(3, 3, luma, 3, u, 2, v, 2, 0.0, 1.0);
    QCOMPARE(image.size(), QSize(3, 3));
    const int expectedIndex[3][3] = {{0, 0, 1}, {0, 0, 1}, {2, 2, 3}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QColor expected = limitedRangeColour({128, u[expectedIndex[r][c]], 128});
            QCOMPARE(QColor(image.pixel(c, r)), expected);
        }
    }
}

void TestYuvConversion::refusesInvalidInput_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("yStride");
    QTest::addColumn<int>("uStride");
    QTest::addColumn<int>("vStride");
    QTest::addColumn<bool>("nullPlane");
    QTest::newRow("width 0") << 0 << 2 << 4 << 2 << 2 << false;
    QTest::newRow("height 0") << 4 << 0 << 4 << 2 << 2 << false;
    QTest::newRow("y stride 0") << 4 << 2 << 0 << 2 << 2 << false;
    QTest::newRow("u stride 0") << 4 << 2 << 4 << 0 << 2 << false;
    QTest::newRow("v stride negative") << 4 << 2 << 4 << 2 << -2 << false;
    QTest::newRow("null plane") << 4 << 2 << 4 << 2 << 2 << true;
}

void TestYuvConversion::refusesInvalidInput()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, yStride);
    QFETCH(int, uStride);
    QFETCH(int, vStride);
    QFETCH(bool, nullPlane);
    const TestFrame f = solidFrame(4, 2, {128, 128, 128});
    QVERIFY(i420ToImage(width, height, f.yData(), yStride, f.uData(), uStride, nullPlane ? nullptr : f.vData(),
                        vStride, 0.0, 1.0)
                .isNull());
}

void TestYuvConversion::adjustmentsClampAndSignalOnChange_data()
{
    QTest::addColumn<QString>("itemType");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("signalled");
    for (const char *type : {"rhi", "fbo", "painted"}) {
        const QString t = QString::fromLatin1(type);
        QTest::addRow("%s brightness 0.4", type) << t << QByteArray("brightness") << 0.4 << 0.25 << true;
        QTest::addRow("%s brightness -1", type) << t << QByteArray("brightness") << -1.0 << -0.25 << true;
        QTest::addRow("%s brightness unchanged", type) << t << QByteArray("brightness") << 0.0 << 0.0 << false;
        QTest::addRow("%s saturation 5", type) << t << QByteArray("saturation") << 5.0 << 2.0 << true;
        QTest::addRow("%s saturation -0.5", type) << t << QByteArray("saturation") << -0.5 << 0.0 << true;
        QTest::addRow("%s saturation unchanged", type) << t << QByteArray("saturation") << 1.0 << 1.0 << false;
        QTest::addRow("%s saturation fuzzy same", type)
            << t << QByteArray("saturation") << 1.0 + 1e-14 << 1.0 << false;
    }
}

void TestYuvConversion::adjustmentsClampAndSignalOnChange()
{
    QFETCH(QString, itemType);
    QFETCH(QByteArray, property);
    QFETCH(double, value);
    QFETCH(double, stored);
    QFETCH(bool, signalled);

    std::unique_ptr<QQuickItem> item;
    if (itemType == "rhi")
        item = std::make_unique<YuvRhiItem>();
    else if (itemType == "fbo")
        item = std::make_unique<YuvFboItem>();
    else
        item = std::make_unique<YuvPaintedItem>();
    QSignalSpy spy(item.get(), QByteArray("2" + property + "Changed()").constData());
    QVERIFY(item->setProperty(property.constData(), value));
    QCOMPARE(item->property(property.constData()).toDouble(), stored);
    QCOMPARE(spy.count(), signalled ? 1 : 0);
    // Setting the stored value again changes nothing.
    QVERIFY(item->setProperty(property.constData(), stored));
    QCOMPARE(spy.count(), signalled ? 1 : 0);
}

KORVAN_GUI_TEST_MAIN(TestYuvConversion)
#include "tst_yuvconversion.moc"
