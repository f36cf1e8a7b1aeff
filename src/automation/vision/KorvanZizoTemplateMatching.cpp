#include "automation/vision/KorvanZizoTemplateMatching.h"

#include <QtGui/QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace KorvanZizo {

namespace {

// Correlation of a template whose channels all deviate less than this is
// meaningless; such templates are scored by squared difference instead.
constexpr double kMinCorrelationStdDev = 4.0;
// Gradient magnitudes up to this are sensor noise and compression ripple.
constexpr double kDetailGradientFloor = 18.0;
constexpr double kCannyLowThreshold = 50.0;
constexpr double kCannyHighThreshold = 150.0;
// Ranks scales only: a placement at scale s loses 0.01 * |s - 1|.
constexpr double kScalePenaltyPerUnit = 0.01;
constexpr double kUnitScaleTolerance = 0.0001;

constexpr std::array<double, 8> kColorScales{1.0, 0.9, 1.1, 0.8, 1.2, 0.7, 0.6, 0.5};
constexpr std::array<double, 1> kUnitScale{1.0};

// A view of the pixels of *converted (24-bit RGB), which the caller keeps
// alive while the matrix is used. A frame already in RGB888 is shared, not
// copied.
cv::Mat qImageToRgbMat(const QImage &image, QImage *converted)
{
    if (image.isNull())
        return {};
    *converted = image.convertToFormat(QImage::Format_RGB888);
    if (converted->isNull())
        return {};
    return cv::Mat(converted->height(), converted->width(), CV_8UC3, const_cast<uchar *>(converted->constBits()),
                   static_cast<size_t>(converted->bytesPerLine()));
}

cv::Mat greyOf(const cv::Mat &rgb)
{
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

cv::Mat preprocessedForMode(const cv::Mat &image, VisionTemplateMatchMode mode)
{
    if (image.empty())
        return {};
    switch (mode) {
    case VisionTemplateMatchMode::Gray:
        return greyOf(image);
    case VisionTemplateMatchMode::Edge: {
        cv::Mat blurred;
        cv::GaussianBlur(greyOf(image), blurred, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
        cv::Mat edges;
        cv::Canny(blurred, edges, kCannyLowThreshold, kCannyHighThreshold, 3, false);
        return edges;
    }
    case VisionTemplateMatchMode::Color:
    case VisionTemplateMatchMode::Detail:
        break;
    }
    return image;
}

std::vector<double> templateScalesForMode(VisionTemplateMatchMode mode)
{
    if (mode == VisionTemplateMatchMode::Edge || mode == VisionTemplateMatchMode::Detail)
        return {kUnitScale.begin(), kUnitScale.end()};
    return {kColorScales.begin(), kColorScales.end()};
}

cv::Mat detailGradientMat(const cv::Mat &image)
{
    if (image.empty())
        return {};
    cv::Mat blurred;
    cv::GaussianBlur(greyOf(image), blurred, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
    cv::Mat dx;
    cv::Mat dy;
    cv::Sobel(blurred, dx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::Sobel(blurred, dy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_DEFAULT);
    cv::Mat magnitude;
    cv::magnitude(dx, dy, magnitude);
    cv::threshold(magnitude, magnitude, kDetailGradientFloor, 0, cv::THRESH_TOZERO);
    return magnitude;
}

bool hasEnoughVarianceForCorrelation(const cv::Mat &image)
{
    if (image.empty())
        return false;
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(image, mean, deviation);
    double largest = 0.0;
    for (int channel = 0; channel < image.channels(); ++channel)
        largest = std::max(largest, deviation[channel]);
    return largest >= kMinCorrelationStdDev;
}

double absoluteColorSimilarity(const cv::Mat &a, const cv::Mat &b)
{
    if (a.empty() || b.empty() || a.rows != b.rows || a.cols != b.cols || a.type() != b.type())
        return 0.0;
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar channelMeans = cv::mean(difference);
    double sum = 0.0;
    for (int channel = 0; channel < a.channels(); ++channel)
        sum += channelMeans[channel];
    return std::clamp(1.0 - sum / (255.0 * a.channels()), 0.0, 1.0);
}

struct ScaleScore
{
    bool scored = false;
    double score = 0.0;
    cv::Point location;
};

ScaleScore maximumOf(const cv::Mat &map, bool clamp)
{
    double maximum = 0.0;
    cv::Point where;
    cv::minMaxLoc(map, nullptr, &maximum, nullptr, &where);
    return {true, clamp ? std::clamp(maximum, 0.0, 1.0) : maximum, where};
}

ScaleScore scoreScaledTemplate(const cv::Mat &searchRgb, const cv::Mat &searchPrepared, const cv::Mat &scaled,
                               VisionTemplateMatchMode mode)
{
    cv::Mat map;
    switch (mode) {
    case VisionTemplateMatchMode::Detail: {
        const cv::Mat searchGradient = detailGradientMat(searchRgb);
        const cv::Mat templateGradient = detailGradientMat(scaled);
        if (searchGradient.empty() || templateGradient.empty())
            return {};
        cv::matchTemplate(searchGradient, templateGradient, map, cv::TM_CCOEFF_NORMED);
        return maximumOf(map, true);
    }
    case VisionTemplateMatchMode::Edge: {
        const cv::Mat templateEdges = preprocessedForMode(scaled, mode);
        if (templateEdges.empty())
            return {};
        cv::matchTemplate(searchPrepared, templateEdges, map, cv::TM_CCORR_NORMED);
        return maximumOf(map, false);
    }
    case VisionTemplateMatchMode::Color:
    case VisionTemplateMatchMode::Gray:
        break;
    }

    const cv::Mat templatePrepared = preprocessedForMode(scaled, mode);
    if (templatePrepared.empty())
        return {};
    ScaleScore result;
    if (hasEnoughVarianceForCorrelation(templatePrepared)) {
        cv::matchTemplate(searchPrepared, templatePrepared, map, cv::TM_CCOEFF_NORMED);
        result = maximumOf(map, true);
    } else {
        double minimum = 0.0;
        cv::Point where;
        cv::matchTemplate(searchPrepared, templatePrepared, map, cv::TM_SQDIFF_NORMED);
        cv::minMaxLoc(map, &minimum, nullptr, &where, nullptr);
        result = {true, 1.0 - minimum, where};
    }
    if (mode == VisionTemplateMatchMode::Color) {
        // Correlation ignores brightness and colour offsets; the absolute
        // difference keeps a right-shaped, wrong-coloured placement low.
        const cv::Mat patch = searchRgb(cv::Rect(result.location, scaled.size()));
        result.score = std::min(result.score, absoluteColorSimilarity(patch, scaled));
    }
    return result;
}

TemplateMatchOutcome searchTemplate(const QImage &frame, const QImage &templateImage, double minScore,
                                    const QRect &roi, VisionTemplateMatchMode mode)
{
    const QRect frameRect(0, 0, frame.width(), frame.height());
    QRect searchRect = frameRect;
    if (roi.isValid()) {
        searchRect = roi.normalized().intersected(frameRect);
        if (searchRect.isEmpty())
            return {};
    }

    QImage frameRgb;
    QImage templateRgb;
    const cv::Mat frameMat = qImageToRgbMat(frame, &frameRgb);
    const cv::Mat templateMat = qImageToRgbMat(templateImage, &templateRgb);
    if (frameMat.empty() || templateMat.empty())
        return {};

    const cv::Mat searchRgb = frameMat(cv::Rect(searchRect.x(), searchRect.y(), searchRect.width(), searchRect.height()));
    const cv::Mat searchPrepared = preprocessedForMode(searchRgb, mode);
    if (searchPrepared.empty())
        return {};

    bool found = false;
    TemplateMatchOutcome best;
    double bestAdjusted = -std::numeric_limits<double>::infinity();
    for (const double scale : templateScalesForMode(mode)) {
        const double distance = std::abs(scale - 1.0);
        cv::Mat scaled = templateMat;
        if (distance >= kUnitScaleTolerance) {
            const int width = std::max(1, static_cast<int>(std::lround(scale * templateMat.cols)));
            const int height = std::max(1, static_cast<int>(std::lround(scale * templateMat.rows)));
            cv::resize(templateMat, scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        }
        if (scaled.empty() || scaled.cols > searchRect.width() || scaled.rows > searchRect.height())
            continue;

        const ScaleScore scored = scoreScaledTemplate(searchRgb, searchPrepared, scaled, mode);
        if (!scored.scored)
            continue;
        const double adjusted = scored.score - kScalePenaltyPerUnit * distance;
        // Strictly greater: on equal adjusted scores the earlier scale stays.
        if (adjusted > bestAdjusted) {
            bestAdjusted = adjusted;
            found = true;
            best.topLeft = searchRect.topLeft() + QPoint(scored.location.x, scored.location.y);
            best.matchSize = QSize(scaled.cols, scaled.rows);
            best.score = scored.score;
            best.scale = scale;
        }
    }
    if (!found)
        return {};
    best.matched = best.score >= minScore;
    return best;
}

} // namespace

TemplateMatchOutcome findTemplateInFrame(const QImage &frame, const QImage &templateImage, double minScore,
                                         const QRect &roi, VisionTemplateMatchMode mode)
{
    if (frame.isNull() || templateImage.isNull() || minScore > 1.0 || minScore < 0.0)
        return {};
    try {
        return searchTemplate(frame, templateImage, minScore, roi, mode);
    } catch (const cv::Exception &) {
        return {};
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace KorvanZizo
