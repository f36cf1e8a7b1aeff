#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

class QImage;

namespace KorvanZizo {

// The automation assets the interface lists, cuts from captured frames and
// deletes: template images, OCR regions, models (listing only) and the
// temporary frame captures. Every call reads the folders afresh on the
// calling thread and keeps no state.
class KorvanZizoAssetLibrary
{
public:
    KorvanZizoAssetLibrary() = delete;

    static QVariantList templateAssets();
    static QVariantList ocrRegionAssets();
    static QVariantList modelAssets();

    // "frame_<safe serial>_<UTC time>.png" in the captures folder; the frame
    // is the phone's current one (null when it has none).
    static QVariantMap captureFrame(const QString &deviceSerial, const QImage &frame);
    static QVariantMap clearTemporaryCapturedFrames();
    static QVariantMap createTemplateFromCapturedFrame(const QString &deviceSerial, const QString &frameImagePath,
                                                       const QRectF &cropRect);
    static QVariantMap createTemplateAssetFromCapturedFrame(const QString &deviceSerial,
                                                            const QString &frameImagePath, const QRectF &cropRect,
                                                            const QString &templateName);
    static QVariantMap createOcrRegionAssetFromCapturedFrame(const QString &deviceSerial,
                                                             const QString &frameImagePath, const QRectF &roi,
                                                             const QString &regionName);
    static QVariantMap deleteTemplateAsset(const QString &templatePath);
    static QVariantMap deleteOcrRegionAsset(const QString &regionId);

    // The current UTC time as generated names and ids carry it.
    static QString fileTimeStamp();
};

} // namespace KorvanZizo
