#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

class QImage;

// The work of the tools "zizo.vision.test_match", "zizo.vision.test_detect"
// and "zizo.vision.test_ocr": one recognition on a copy of a phone's current
// frame, answered as {"success", "deviceSerial", "frameSize", "data",
// "errorMessage"}. Each runs on a pool thread with its own copies; none taps
// or changes anything.
namespace KorvanZizo {

struct KorvanZizoModelAsset;

namespace KorvanMcpZizoVisionTests {

// Given a template asset id, its description ({"id", "name", "path", ...}),
// or an empty object.
using TemplateAssetLookup = std::function<QJsonObject(const QString &assetId)>;

QJsonObject visionTestMatch(const QJsonObject &arguments, const QString &deviceSerial, const QImage &frame,
                            const TemplateAssetLookup &findTemplateAsset);
QJsonObject visionTestDetect(const QJsonObject &arguments, const QString &deviceSerial, const QImage &frame,
                             const KorvanZizoModelAsset &model);
QJsonObject visionTestOcr(const QJsonObject &arguments, const QString &deviceSerial, const QImage &frame);

} // namespace KorvanMcpZizoVisionTests
} // namespace KorvanZizo
