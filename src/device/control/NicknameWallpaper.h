#pragma once

#include <QtCore/QString>

class QImage;

// The picture that shows a phone's nickname as its wallpaper: black, the
// nickname in bold yellow 80-point Arial centred near the top.
namespace NicknameWallpaper {

// Top edge of the text.
inline constexpr int kTextTop = 150;

// folder + "/wallpaper_<nickname>.png"; the nickname becomes one safe file-name
// component first, so the file always lands in folder.
QString filePath(const QString &folder, const QString &nickname);
// A width x height picture; null when a side is not positive.
QImage render(const QString &nickname, int width, int height);

} // namespace NicknameWallpaper
