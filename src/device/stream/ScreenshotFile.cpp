#include "device/stream/ScreenshotFile.h"

#include "device/stream/FrameImage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

namespace Screenshot {

namespace {

constexpr int kRandomAttempts = 32;

bool isSafeCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
        || c == u'_' || c == u'-';
}

// Creates the file only when no file of that name exists.
bool writeNew(const QImage &image, const QString &path, QString &error, bool &nameTaken)
{
    nameTaken = false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        nameTaken = file.exists();
        error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, QByteArrayLiteral("JPEG"));
    writer.setQuality(kJpegQuality);
    if (!writer.write(image)) {
        error = writer.errorString();
        file.remove();
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        file.remove();
        return false;
    }
    return true;
}

} // namespace

QString safeFileNameComponent(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text)
        safe.append(isSafeCharacter(c) ? c : u'_');
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}

QString fileName(const QString &serial, const QDateTime &localTime, int number)
{
    return QStringLiteral("%1_%2_%3.jpg")
        .arg(safeFileNameComponent(serial), localTime.toString(QStringLiteral("yyyyMMdd_hhmmss")))
        .arg(number);
}

void paintCaption(QImage &image, const QDateTime &localTime)
{
    const QString text =
        QStringLiteral("Korvan Screen Mirroring %1").arg(localTime.toString(QStringLiteral("yyyy/M/d HH:mm:ss")));
    QFont font;
    font.setPointSize(14);
    font.setWeight(QFont::Bold);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    const QFontMetrics metrics(font, &image);
    const int textWidth = metrics.boundingRect(text).width();
    const int ascent = metrics.ascent();
    const int descent = metrics.descent();
    const int width = image.width();
    const int height = image.height();
    painter.fillRect(QRect(width - textWidth - 14, height - descent - ascent - 12, textWidth + 8,
                           metrics.height() + 4),
                     QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    painter.drawText(QPoint(width - textWidth - 10, height - descent - 10), text);
}

SaveResult saveFile(const AVFrame *picture, const QString &serial, const QString &folder,
                    const std::function<int()> &nextNumber)
{
    SaveResult result;
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot create the folder %1").arg(folder);
        return result;
    }
    FrameScaler scaler;
    QImage image = frameToImage(picture, kMaxWidth, scaler);
    if (image.isNull()) {
        result.error = QStringLiteral("the picture cannot be converted");
        return result;
    }
    const QDateTime now = QDateTime::currentDateTime();
    paintCaption(image, now);

    const QDir dir(folder);
    enum class Outcome { Saved, NameTaken, Failed };
    auto tryNumber = [&](int number) {
        const QString path = dir.filePath(fileName(serial, now, number));
        bool nameTaken = false;
        if (writeNew(image, path, result.error, nameTaken)) {
            result.ok = true;
            result.filePath = path;
            result.error.clear();
            return Outcome::Saved;
        }
        return nameTaken ? Outcome::NameTaken : Outcome::Failed;
    };
    QRandomGenerator *random = QRandomGenerator::global();
    for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
        const int number = nextNumber ? nextNumber() : int(random->bounded(kFirstNumber, kLastNumber + 1));
        const Outcome outcome = tryNumber(number);
        if (outcome != Outcome::NameTaken)
            return result;
    }
    // Almost every name of this second is taken: try the rest in order.
    for (int number = kFirstNumber; number <= kLastNumber; ++number) {
        const Outcome outcome = tryNumber(number);
        if (outcome != Outcome::NameTaken)
            return result;
    }
    result.error = QStringLiteral("no free file name");
    return result;
}

} // namespace Screenshot
