#include "device/control/NicknameWallpaper.h"

#include "device/record/RecordingFileName.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPen>

namespace NicknameWallpaper {

QString filePath(const QString &folder, const QString &nickname)
{
    return folder + QStringLiteral("/wallpaper_") + RecordingFileName::safeNickname(nickname)
           + QStringLiteral(".png");
}

QImage render(const QString &nickname, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QBrush(Qt::yellow), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QFont font(QStringLiteral("Arial"), 80, QFont::Bold, false);
    painter.setFont(font);
    QRect textRect = image.rect();
    textRect.setTop(kTextTop);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, nickname);
    painter.end();
    return image;
}

} // namespace NicknameWallpaper
