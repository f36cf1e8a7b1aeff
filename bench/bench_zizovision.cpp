// Template matching and text recognition against the same library calls
// written out bare, in the same run, so that the wrapping (image views,
// checks, scale loop, PNG hand-over to Leptonica) shows up as a ratio.
#include "automation/vision/KorvanZizoTemplateMatching.h"
#include "automation/vision/KorvanZizoTesseractOcr.h"

#include <QtCore/QRandomGenerator>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace KorvanZizo;

namespace {

const QSize kFrameSize(1080, 2400);
const QSize kTemplateSize(120, 60);
const QPoint kTemplateAt(480, 1700);
const QRectF kTextRoi(0.1, 0.1, 0.8, 0.1);

// The format a phone's latest frame comes in.
QImage noiseFrame()
{
    QImage frame(kFrameSize, QImage::Format_RGB888);
    QRandomGenerator generator(11);
    for (int y = 0; y < frame.height(); ++y) {
        uchar *line = frame.scanLine(y);
        for (int x = 0; x < frame.width() * 3; ++x)
            line[x] = static_cast<uchar>(generator.bounded(256));
    }
    return frame;
}

QImage texturedTemplate()
{
    QImage patch(kTemplateSize, QImage::Format_RGB888);
    for (int y = 0; y < patch.height(); ++y) {
        for (int x = 0; x < patch.width(); ++x) {
            // Shading for the correlation, sharp blocks for the edge map.
            const double block = (x / 7 + y / 5) % 2 == 0 ? 60.0 : 0.0;
            for (int c = 0; c < 3; ++c)
                patch.scanLine(y)[x * 3 + c] = static_cast<uchar>(
                    std::lround(72.0 + 70.0 * std::sin(x * 0.21 + c) * std::cos(y * 0.17 + 2.0 * c) + block));
        }
    }
    return patch;
}

struct MatchImages
{
    QImage frame;
    QImage templateImage;
};

const MatchImages &matchImages()
{
    static const MatchImages images = [] {
        MatchImages made{noiseFrame(), texturedTemplate()};
        for (int y = 0; y < kTemplateSize.height(); ++y)
            std::copy_n(made.templateImage.constScanLine(y), kTemplateSize.width() * 3,
                        made.frame.scanLine(kTemplateAt.y() + y) + kTemplateAt.x() * 3);
        return made;
    }();
    return images;
}

// Text needs fonts, and fonts need a graphical application object.
const QImage &textFrame()
{
    static const QImage frame = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_zizovision";
        static char *argv[] = {name, nullptr};
        static QGuiApplication application(argc, argv);
        QImage image(kFrameSize, QImage::Format_RGB888);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(48);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(200, 380), QStringLiteral("HELLO WORLD"));
        return image;
    }();
    return frame;
}

cv::Mat matOf(const QImage &rgb)
{
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                   static_cast<size_t>(rgb.bytesPerLine()));
}

VisionTemplateMatchMode modeOf(const benchmark::State &state)
{
    return static_cast<VisionTemplateMatchMode>(state.range(0));
}

void BM_FindTemplateInFrame(benchmark::State &state)
{
    const MatchImages &images = matchImages();
    const VisionTemplateMatchMode mode = modeOf(state);
    for (auto _ : state) {
        TemplateMatchOutcome outcome = findTemplateInFrame(images.frame, images.templateImage, 0.8, QRect(), mode);
        benchmark::DoNotOptimize(outcome);
        if (outcome.topLeft != kTemplateAt)
            state.SkipWithError("template not found");
    }
    state.SetLabel(templateMatchModeName(mode).toStdString());
}

cv::Mat bareGradient(const cv::Mat &rgb)
{
    cv::Mat grey;
    cv::Mat blurred;
    cv::Mat dx;
    cv::Mat dy;
    cv::Mat magnitude;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::GaussianBlur(grey, blurred, cv::Size(3, 3), 0, 0);
    cv::Sobel(blurred, dx, CV_32F, 1, 0, 3);
    cv::Sobel(blurred, dy, CV_32F, 0, 1, 3);
    cv::magnitude(dx, dy, magnitude);
    cv::threshold(magnitude, magnitude, 18, 0, cv::THRESH_TOZERO);
    return magnitude;
}

cv::Mat barePrepared(const cv::Mat &rgb, VisionTemplateMatchMode mode)
{
    if (mode == VisionTemplateMatchMode::Color || mode == VisionTemplateMatchMode::Detail)
        return rgb;
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    if (mode == VisionTemplateMatchMode::Gray)
        return grey;
    cv::Mat blurred;
    cv::Mat edges;
    cv::GaussianBlur(grey, blurred, cv::Size(3, 3), 0, 0);
    cv::Canny(blurred, edges, 50, 150, 3, false);
    return edges;
}

// The same library calls on cv::Mat, with none of the checks around them.
void BM_BareOpenCv(benchmark::State &state)
{
    const MatchImages &images = matchImages();
    const cv::Mat frame = matOf(images.frame);
    const cv::Mat templ = matOf(images.templateImage);
    const VisionTemplateMatchMode mode = modeOf(state);
    const bool unitOnly = mode == VisionTemplateMatchMode::Edge || mode == VisionTemplateMatchMode::Detail;
    const std::vector<double> scales = unitOnly ? std::vector<double>{1.0}
                                                : std::vector<double>{1.0, 0.9, 1.1, 0.8, 1.2, 0.7, 0.6, 0.5};
    for (auto _ : state) {
        const cv::Mat search = barePrepared(frame, mode);
        double best = -1.0;
        cv::Point bestAt;
        for (const double scale : scales) {
            cv::Mat scaled = templ;
            if (scale != 1.0)
                cv::resize(templ, scaled, cv::Size(int(std::lround(scale * templ.cols)), int(std::lround(scale * templ.rows))),
                           0, 0, cv::INTER_AREA);
            cv::Mat map;
            double maximum = 0.0;
            cv::Point at;
            if (mode == VisionTemplateMatchMode::Detail) {
                cv::matchTemplate(bareGradient(frame), bareGradient(scaled), map, cv::TM_CCOEFF_NORMED);
            } else if (mode == VisionTemplateMatchMode::Edge) {
                cv::matchTemplate(search, barePrepared(scaled, mode), map, cv::TM_CCORR_NORMED);
            } else {
                cv::matchTemplate(search, barePrepared(scaled, mode), map, cv::TM_CCOEFF_NORMED);
            }
            cv::minMaxLoc(map, nullptr, &maximum, nullptr, &at);
            if (mode == VisionTemplateMatchMode::Color) {
                cv::Mat difference;
                cv::absdiff(frame(cv::Rect(at, scaled.size())), scaled, difference);
                const cv::Scalar means = cv::mean(difference);
                maximum = std::min(maximum, 1.0 - (means[0] + means[1] + means[2]) / 765.0);
            }
            if (maximum - 0.01 * std::abs(scale - 1.0) > best) {
                best = maximum - 0.01 * std::abs(scale - 1.0);
                bestAt = at;
            }
        }
        benchmark::DoNotOptimize(best);
        if (bestAt != cv::Point(kTemplateAt.x(), kTemplateAt.y()))
            state.SkipWithError("template not found");
    }
    state.SetLabel(templateMatchModeName(mode).toStdString());
}

QRect textRegion()
{
    return QRect(QPoint(108, 240), QPoint(971, 479));
}

void BM_Recognize(benchmark::State &state)
{
    const QImage &frame = textFrame();
    const KorvanZizoTesseractOcr ocr;
    for (auto _ : state) {
        KorvanZizoVisionOcrResult result = ocr.recognize(frame, kTextRoi, QStringLiteral("eng"),
                                                               QStringLiteral("auto"), QStringLiteral("textLine"));
        if (result.searchRect != textRegion() || result.results.size() != 1)
            state.SkipWithError("text not read");
        benchmark::DoNotOptimize(result);
    }
}

// Init, SetImage, Recognize, the iterator walk and End on the same region.
void BM_BareTesseract(benchmark::State &state)
{
    const QImage region = textFrame().copy(textRegion());
    for (auto _ : state) {
        tesseract::TessBaseAPI engine;
        if (engine.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0) {
            state.SkipWithError("no eng data");
            break;
        }
        engine.SetPageSegMode(tesseract::PSM_AUTO);
        engine.SetImage(region.constBits(), region.width(), region.height(), 3, int(region.bytesPerLine()));
        engine.Recognize(nullptr);
        int lines = 0;
        {
            const std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
            if (iterator) {
                do {
                    const std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    int left = 0;
                    int top = 0;
                    int right = 0;
                    int bottom = 0;
                    if (text && iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                        ++lines;
                    float confidence = iterator->Confidence(tesseract::RIL_TEXTLINE);
                    benchmark::DoNotOptimize(confidence);
                } while (iterator->Next(tesseract::RIL_TEXTLINE));
            }
        }
        engine.End();
        if (lines != 1)
            state.SkipWithError("text not read");
    }
}

// Loading the language data, which every recognition pays.
void BM_TesseractInitialisation(benchmark::State &state)
{
    for (auto _ : state) {
        tesseract::TessBaseAPI engine;
        if (engine.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0) {
            state.SkipWithError("no eng data");
            break;
        }
        engine.End();
    }
}

} // namespace

BENCHMARK(BM_FindTemplateInFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpenCv)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recognize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTesseract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TesseractInitialisation)->Unit(benchmark::kMillisecond);
