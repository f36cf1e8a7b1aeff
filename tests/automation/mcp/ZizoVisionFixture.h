#pragma once

// What the asset and vision tool tests share: the still picture a stand-in
// phone shows (1080 x 2400, white, "HELLO 42" in large black letters inside
// the default text band, 25 to 45 % of the height and the middle half of the
// width, and a block of coloured shapes lower down that a template cut from
// it finds again), model packages made of the generated detection models
// (KORVAN_DETECTION_MODELS), and screen-ratio rectangles.

#include "automation/KorvanZizoAutomationPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace McpDeviceTest {

inline const QSize kScreenSize(1080, 2400);
// Where the shapes are, in phone pixels: a template cut here is unique.
inline const QRect kShapesRect(108, 1560, 324, 240);

// Writes the picture as a PNG; false when the font or the file fails.
inline bool writeHelloScreen(const QString &path)
{
    const int font = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    if (font < 0)
        return false;
    QFont bold(QFontDatabase::applicationFontFamilies(font).value(0));
    bold.setPixelSize(96);

    QImage screen(kScreenSize, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(QRect(270, 600, 540, 480), Qt::AlignCenter, QStringLiteral("HELLO 42"));
    // Large flat shapes with hard edges survive the video encoder.
    painter.fillRect(kShapesRect, QColor(20, 40, 160));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 200, 0));
    painter.drawEllipse(kShapesRect.adjusted(24, 24, -180, -24));
    painter.setBrush(QColor(200, 30, 30));
    painter.drawRect(kShapesRect.adjusted(180, 40, -30, -120));
    painter.setBrush(Qt::white);
    painter.drawRect(kShapesRect.adjusted(200, 150, -60, -30));
    painter.end();
    return screen.save(path, "PNG");
}

inline QString generatedModel(const QString &name)
{
    return QStringLiteral(KORVAN_DETECTION_MODELS) + "/" + name;
}

// Writes the file, making its folder.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A package of the model library: a generated model file and its config.
inline bool addModel(const QString &folderName, const QString &modelFile, const QJsonObject &config)
{
    const QString folder = KorvanZizo::automationModelsDirectoryPath() + "/" + folderName;
    QDir().mkpath(folder);
    return QFile::copy(generatedModel(modelFile), folder + "/model.onnx")
        && writeFile(folder + "/config.json", QJsonDocument(config).toJson());
}

inline QJsonObject roi(double x, double y, double width, double height)
{
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

} // namespace McpDeviceTest
