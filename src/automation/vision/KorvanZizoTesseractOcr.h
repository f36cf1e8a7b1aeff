#pragma once

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

class QImage;

namespace KorvanZizo {

// Reads the text of one region of a phone frame with Tesseract. Every call
// starts, uses and ends its own engine (loading the language data each time),
// so calls on several threads at once do not meet. Failures are reported in
// errorMessage.
class KorvanZizoTesseractOcr
{
public:
    // roi is in screen ratios. pageSegMode: "singleBlock", "text",
    // "singleLine", "singleWord", "singleChar", "rawLine", anything else is
    // automatic; resultLevel: "block", "paragraph", "textLine", "word",
    // "symbol", anything else is "textLine". language is Tesseract's
    // ("eng", "eng+deu"), "eng" when blank.
    KorvanZizoVisionOcrResult recognize(const QImage &frame, const QRectF &roi, const QString &language,
                                        const QString &pageSegMode, const QString &resultLevel) const;
};

} // namespace KorvanZizo
