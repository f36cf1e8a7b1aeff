#include "automation/mcp/KorvanMcpZizoToolObjects.h"

#include "automation/KorvanZizoAssetNameRules.h"
#include "automation/vision/KorvanZizoModelAsset.h"
#include "device/group/DeviceGroupManager.h"
#include "device/session/Device.h"
#include "automation/vision/KorvanZizoRatioPixels.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QBuffer>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>

#include <algorithm>

#include <cmath>

namespace KorvanZizo {

QString trimmedTextArgument(const QJsonObject &arguments, const QString &key)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

QJsonObject mcpFailureObject(const QString &errorMessage)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("errorMessage"), errorMessage}};
}

QJsonObject mcpDeviceFailureObject(const QString &deviceSerial, const QString &errorMessage)
{
    QJsonObject failure = mcpFailureObject(errorMessage);
    failure.insert(QStringLiteral("deviceSerial"), deviceSerial);
    return failure;
}

QJsonObject readJsonObjectFile(const QString &path, QString *errorMessage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Failed to open JSON file: %1").arg(file.errorString());
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Invalid JSON: %1").arg(parseError.errorString());
        return {};
    }
    if (!document.isObject()) {
        if (errorMessage)
            *errorMessage = QStringLiteral("JSON root must be an object");
        return {};
    }
    return document.object();
}

QJsonObject sizeObject(const QSize &size)
{
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

int pngImageBound(int maxDimension)
{
    return maxDimension <= 0 ? 960 : std::clamp(maxDimension, 64, 1920);
}

QJsonObject pngImageObject(const QImage &image, int maxDimension)
{
    const int bound = pngImageBound(maxDimension);
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (!rgb.isNull() && (rgb.width() > bound || rgb.height() > bound))
        rgb = rgb.scaled(bound, bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    if (!rgb.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        rgb.save(&buffer, "PNG");
    }
    return {{QStringLiteral("mimeType"), QStringLiteral("image/png")},
            {QStringLiteral("encoding"), QStringLiteral("base64")},
            {QStringLiteral("width"), rgb.width()},
            {QStringLiteral("height"), rgb.height()},
            {QStringLiteral("base64"), QString::fromLatin1(png.toBase64())}};
}

QString sanitizedFileBaseName(const QString &name)
{
    QString result;
    for (const char32_t codePoint : name.trimmed().toUcs4()) {
        if (KorvanZizoAssetNameRules::isPlainNameCodePoint(codePoint))
            result += QString::fromUcs4(&codePoint, 1);
        else
            result += QLatin1Char('_');
    }
    return result.isEmpty() ? QStringLiteral("profile") : result;
}

QList<Device *> allKnownDevices(DeviceGroupManager *manager)
{
    if (!manager)
        return {};
    QList<Device *> devices = manager->allGroupDevices();
    std::stable_sort(devices.begin(), devices.end(), [](const Device *a, const Device *b) {
        return a->adbConnectionSerial() < b->adbConnectionSerial();
    });
    return devices;
}

Device *findDeviceBySerial(DeviceGroupManager *manager, const QString &serial)
{
    const QString wanted = serial.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    for (Device *device : allKnownDevices(manager)) {
        if (device->adbConnectionSerial() == wanted)
            return device;
    }
    return nullptr;
}

QJsonObject pixelRectObject(const QRect &rect)
{
    return {{QStringLiteral("x"), rect.left()},
            {QStringLiteral("y"), rect.top()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

QRectF ratioRectFromJson(const QJsonObject &object, const QRectF &defaultRect)
{
    if (object.isEmpty())
        return defaultRect;
    auto number = [&](const char *key, double fallback) {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isDouble() ? value.toDouble() : fallback;
    };
    return QRectF(number("x", defaultRect.x()), number("y", defaultRect.y()), number("width", defaultRect.width()),
                  number("height", defaultRect.height()));
}

QRect ocrRegionPixelRect(const QSize &frameSize, const QRectF &roi)
{
    if (frameSize.width() <= 0 || frameSize.height() <= 0)
        return {};
    const QRect frame(QPoint(0, 0), frameSize);
    if (!(roi.width() > 0.0 && roi.height() > 0.0))
        return frame;
    const int left = saturatedPixel(std::round(roi.x() * frameSize.width()));
    const int top = saturatedPixel(std::round(roi.y() * frameSize.height()));
    const int width = saturatedPixel(std::round(roi.width() * frameSize.width()));
    const int height = saturatedPixel(std::round(roi.height() * frameSize.height()));
    return QRect(left, top, width, height).normalized().intersected(frame);
}

QJsonObject frameRatioRectObject(const QRect &rect, const QSize &frameSize)
{
    if (frameSize.width() <= 0 || frameSize.height() <= 0)
        return {};
    const double w = frameSize.width();
    const double h = frameSize.height();
    return {{QStringLiteral("x"), rect.left() / w},
            {QStringLiteral("y"), rect.top() / h},
            {QStringLiteral("width"), rect.width() / w},
            {QStringLiteral("height"), rect.height() / h}};
}

QJsonObject frameRatioPointObject(const QPoint &point, const QSize &frameSize)
{
    if (frameSize.width() <= 0 || frameSize.height() <= 0)
        return {};
    return {{QStringLiteral("x"), point.x() / double(frameSize.width())},
            {QStringLiteral("y"), point.y() / double(frameSize.height())}};
}

QJsonObject modelInfoObject(const KorvanZizoModelAsset &model)
{
    QString configError;
    const QJsonObject config = readJsonObjectFile(model.configPath, &configError);
    auto text = [&](const char *key) {
        const QJsonValue value = config.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString();
    };
    const QJsonValue outputFormat = config.value(QStringLiteral("outputFormat"));
    const QJsonObject safeConfig{
        {QStringLiteral("id"), text("id")},
        {QStringLiteral("name"), text("name")},
        {QStringLiteral("type"), text("type")},
        {QStringLiteral("modelFile"), text("modelFile")},
        {QStringLiteral("outputFormat"), outputFormat.isString() ? outputFormat.toString() : QStringLiteral("auto")},
        {QStringLiteral("id2labelCount"), config.value(QStringLiteral("id2label")).toObject().size()},
        {QStringLiteral("label2idCount"), config.value(QStringLiteral("label2id")).toObject().size()},
    };
    return {
        {QStringLiteral("type"), QStringLiteral("model")},
        {QStringLiteral("id"), model.id},
        {QStringLiteral("name"), model.name},
        {QStringLiteral("classes"), QJsonArray::fromStringList(model.classes)},
        {QStringLiteral("classCount"), model.classes.size()},
        {QStringLiteral("modelFileExists"), QFileInfo(model.modelPath).isFile()},
        {QStringLiteral("configValid"), configError.isEmpty() && !config.isEmpty()},
        {QStringLiteral("configError"), configError},
        {QStringLiteral("compatible"), model.compatible},
        {QStringLiteral("compatibilityError"), model.compatibilityError},
        {QStringLiteral("inputShape"), model.inputShape},
        {QStringLiteral("inputType"), model.inputType},
        {QStringLiteral("outputShape"), model.outputShape},
        {QStringLiteral("outputType"), model.outputType},
        {QStringLiteral("modelFileName"), QFileInfo(model.modelPath).fileName()},
        {QStringLiteral("configFileName"), QFileInfo(model.configPath).fileName()},
        {QStringLiteral("config"), safeConfig},
    };
}

} // namespace KorvanZizo
