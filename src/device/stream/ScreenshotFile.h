#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <functional>

class QImage;
struct AVFrame;

// Screenshots are JPEG files "<serial>_<yyyyMMdd_hhmmss>_<1000..9998>.jpg",
// at most 1920 pixels wide, with a caption burnt into the lower right corner.
namespace Screenshot {

inline constexpr int kMaxWidth = 1920;
inline constexpr int kJpegQuality = 85;
inline constexpr int kFirstNumber = 1000;
inline constexpr int kLastNumber = 9998;

// One safe file-name component for outside text such as an adb serial
// ("192.168.1.5:5555" becomes "192.168.1.5_5555").
QString safeFileNameComponent(const QString &text);

QString fileName(const QString &serial, const QDateTime &localTime, int number);

// "Korvan Screen Mirroring yyyy/M/d HH:mm:ss" on a translucent black box.
void paintCaption(QImage &image, const QDateTime &localTime);

struct SaveResult
{
    bool ok = false;
    QString filePath;
    QString error;
};

// Converts, captions and writes the picture into folder (made when missing)
// under a name no other file has: a name taken by another screenshot of the
// same second is never overwritten. Numbers come from nextNumber when given,
// else uniformly at random. Does not free the picture.
SaveResult saveFile(const AVFrame *picture, const QString &serial, const QString &folder,
                    const std::function<int()> &nextNumber = {});

} // namespace Screenshot
