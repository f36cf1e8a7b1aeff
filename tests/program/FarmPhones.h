#pragma once

// What the program tests read of the stand-in phones: where a phone's picture
// shows on a screen grab, and the touches its server received.
#include "../device/video/VideoTestFrames.h"
#include "support/fake_scrcpy_server/FakeScrcpyPhone.h"

#include <QtCore/QJsonObject>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <vector>

namespace FarmPhones {

// The bounding box of the pixels within `tolerance` of `colour`; empty when
// there are fewer than a thousand of them.
inline QRect areaOf(const QImage &image, const QColor &colour, int tolerance = 12)
{
    QRect box;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (colourDistance(image.pixelColor(x, y), colour) <= tolerance) {
                box |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    return count >= 1000 ? box : QRect();
}

inline int readU32(const QByteArray &bytes, int offset)
{
    return int((quint32(quint8(bytes[offset])) << 24) | (quint32(quint8(bytes[offset + 1])) << 16)
               | (quint32(quint8(bytes[offset + 2])) << 8) | quint32(quint8(bytes[offset + 3])));
}

inline int readU16(const QByteArray &bytes, int offset)
{
    return int((quint32(quint8(bytes[offset])) << 8) | quint32(quint8(bytes[offset + 1])));
}

// A touch the phone received: action (0 down, 1 up, 2 move), position and
// the frame size it refers to, and when it arrived (monotonic milliseconds).
struct Touch
{
    int action, x, y, width, height;
    qint64 atMs = 0;
};

inline std::vector<Touch> touchesOf(const FakeScrcpyPhone &phone)
{
    std::vector<Touch> touches;
    for (const QJsonObject &message : phone.controlMessages()) {
        const QByteArray bytes = QByteArray::fromHex(message.value("hex").toString().toLatin1());
        // Inject touch: type 2, action, pointer id (8), x, y (4 each), width, height (2 each), ...
        if (bytes.size() >= 22 && bytes[0] == 2)
            touches.push_back({int(bytes[1]), readU32(bytes, 10), readU32(bytes, 14), readU16(bytes, 18),
                               readU16(bytes, 20), message.value("atMs").toInteger()});
    }
    return touches;
}

} // namespace FarmPhones
