#pragma once

// Finding a template image in a phone frame: a pure function on the caller's
// thread, with no state and no files.

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>

class QImage;

namespace KorvanZizo {

// The empty outcome (every failure) is matched false, topLeft (0, 0),
// matchSize (-1, -1), score 0 and scale 1.
struct TemplateMatchOutcome
{
    bool matched = false;
    QPoint topLeft;
    QSize matchSize{-1, -1};
    double score = 0.0;
    double scale = 1.0;
};

// Best placement of templateImage inside roi (frame pixels; an invalid
// rectangle means the whole frame). Colour and grey also try the template at
// eight scales between 0.5 and 1.2; score is the unpenalised score of the
// best placement and matched tells whether it reached minScore (0..1).
TemplateMatchOutcome findTemplateInFrame(const QImage &frame, const QImage &templateImage, double minScore,
                                         const QRect &roi, VisionTemplateMatchMode mode);

} // namespace KorvanZizo
