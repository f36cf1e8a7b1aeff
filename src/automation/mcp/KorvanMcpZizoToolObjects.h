#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>

// JSON pieces shared by the Zizo flow tools: failure objects, sizes and
// rectangles in frame pixels and in frame ratios, and model descriptions.
class Device;
class DeviceGroupManager;
class QImage;

namespace KorvanZizo {

struct KorvanZizoModelAsset;

// A text argument: a JSON string, trimmed; anything else reads as empty.
QString trimmedTextArgument(const QJsonObject &arguments, const QString &key);

QJsonObject mcpFailureObject(const QString &errorMessage);
QJsonObject mcpDeviceFailureObject(const QString &deviceSerial, const QString &errorMessage);
// The root object of a JSON file; an empty object and, when asked for, the
// reason on failure.
QJsonObject readJsonObjectFile(const QString &path, QString *errorMessage = nullptr);
QJsonObject sizeObject(const QSize &size);
// {"mimeType", "encoding", "width", "height", "base64"}: the image as 24-bit
// RGB PNG, scaled down smoothly to fit a square of the bound when larger. The
// bound is 960 for 0 or less, else maxDimension held to 64..1920.
QJsonObject pngImageObject(const QImage &image, int maxDimension);
int pngImageBound(int maxDimension);
// The trimmed name with every code point other than ASCII letters and
// digits, letters and numbers of other scripts, "_" and "-" made one "_";
// "profile" when nothing is left.
QString sanitizedFileBaseName(const QString &name);

// Main thread. Every phone of every group, each once, by serial
// (case-sensitive); none without a manager.
QList<Device *> allKnownDevices(DeviceGroupManager *manager);
// The phone whose serial equals the trimmed serial exactly; null for a blank
// serial, no manager or no such phone. Mirroring or not.
Device *findDeviceBySerial(DeviceGroupManager *manager, const QString &serial);
// {"x", "y", "width", "height"}, inclusive right and bottom pixels.
QJsonObject pixelRectObject(const QRect &rect);
// An empty object gives the default; a member that is missing or not a
// number takes the default's value. Nothing is clamped.
QRectF ratioRectFromJson(const QJsonObject &object, const QRectF &defaultRect);
// Nearest pixels, halves away from zero, cut to the frame; a ratio without
// width or height is the whole frame; an empty frame gives an empty rectangle.
QRect ocrRegionPixelRect(const QSize &frameSize, const QRectF &roi);
// Ratios of the frame; an empty object when the frame has no area.
QJsonObject frameRatioRectObject(const QRect &rect, const QSize &frameSize);
QJsonObject frameRatioPointObject(const QPoint &point, const QSize &frameSize);
// The model's description with a safe subset of its configuration.
QJsonObject modelInfoObject(const KorvanZizoModelAsset &model);

} // namespace KorvanZizo
