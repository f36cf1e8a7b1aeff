#pragma once

#include "automation/KorvanZizoServiceRecords.h"
#include "automation/vision/KorvanZizoModelAsset.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QImage;

namespace KorvanZizo {

// Runs a detection model of the model library on one frame with ONNX
// Runtime. Loaded sessions live in one process-wide cache of four, keyed by
// the model file's path, size and modification time, and are shared with the
// callers that use them, so an evicted session lives on until its last run
// ends. Every operation may run on any thread; nothing throws out of it.
class KorvanZizoYoloDetector
{
public:
    // The listing, with every compatible model loaded and checked.
    static QList<KorvanZizoModelAsset> validatedModels(const QString &libraryRoot);
    // Loads the session of a compatible model and fills the tensor texts, or
    // turns the record incompatible with the reason.
    static KorvanZizoModelAsset validateModel(const KorvanZizoModelAsset &model);
    // A default record (empty id) when the id is blank or not listed.
    static KorvanZizoModelAsset validatedModel(const QString &libraryRoot, const QString &modelId);

    // roi in fractions of the frame; one without area searches the whole frame.
    // An empty classNames without allClasses lets no box through.
    KorvanZizoVisionDetectResult detect(const QImage &frame, const KorvanZizoModelAsset &model, bool allClasses,
                                        const QStringList &classNames, double minScore, const QRectF &roi) const;
};

} // namespace KorvanZizo
