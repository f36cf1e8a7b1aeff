#pragma once

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSize>

#include <functional>

class QImage;

namespace KorvanZizo {

// Turns one template-match request into one filled match record: checks the
// inputs, loads the template, searches, derives the tap point and times the
// request. Stateless; every operation may run on any thread and reports its
// failures in errorMessage. With KORVAN_ZIZO_SAVE_VISION_DEBUG_IMAGES set
// (read once per process) matches by file also leave the template and the
// matched part of the frame in Documents/Korvan-Veviv/Automation/vision_debug.
class KorvanZizoVisionService
{
public:
    // Receives matchCenter and visionFrameSize, frame pixels.
    using TapCallback = std::function<void(const QPoint &tapPoint, const QSize &frameSize)>;
    // Returns the phone's current frame.
    using FrameProvider = std::function<QImage()>;

    KorvanZizoVisionService() = delete;

    // roi is in frame pixels; an invalid rectangle searches the whole frame.
    static KorvanZizoTemplateMatchResult clickTemplateInFrame(const QImage &frame, const QImage &templateImage,
                                                              double minScore, const TapCallback &tap,
                                                              const QRect &roi, VisionTemplateMatchMode mode);
    static KorvanZizoTemplateMatchResult clickTemplateByImagePathInFrame(const QImage &frame,
                                                                         const QString &templatePath,
                                                                         double minScore, const TapCallback &tap,
                                                                         const QRect &roi,
                                                                         VisionTemplateMatchMode mode);
    // roi is in screen ratios; one without area searches the whole frame.
    // Never taps, so clicked stays false.
    static KorvanZizoTemplateMatchResult matchTemplateByImagePathInCurrentFrame(const FrameProvider &frameProvider,
                                                                                const QString &templatePath,
                                                                                double minScore, const QRectF &roi,
                                                                                VisionTemplateMatchMode mode);
};

} // namespace KorvanZizo
