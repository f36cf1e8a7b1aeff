#include "device/control/GroupControlReplay.h"

#include "device/control/ControlMsg.h"

#include <algorithm>
#include <cmath>
#include <limits>

int groupReplaySpreadMs(int baseDelayMs)
{
    const qint64 spread = qint64(baseDelayMs * 0.1 + 0.5);
    return int(std::clamp<qint64>(spread, kGroupReplayMinSpreadMs, kGroupReplayMaxSpreadMs));
}

int groupReplayDelayMs(int baseDelayMs, quint32 random32)
{
    if (baseDelayMs < 1)
        return 0;
    const qint64 spread = groupReplaySpreadMs(baseDelayMs);
    const qint64 r = qint64((quint64(random32) * quint64(2 * spread + 1)) >> 32);
    const qint64 delay = qint64(baseDelayMs) - spread + r;
    return int(std::clamp<qint64>(delay, 0, std::numeric_limits<int>::max()));
}

qint32 roundHalfAwayFromZero(double v)
{
    return qint32(std::round(v));
}

ControlMsg groupControlCopyForTarget(const ControlMsg &hostMessage, const QSize &hostFrameSize,
                                     const QSize &targetFrameSize)
{
    ControlMsg copy(hostMessage);
    if (copy.type() != ControlMsgType::InjectTouchEvent || hostFrameSize.width() <= 0
        || hostFrameSize.height() <= 0 || targetFrameSize.width() <= 0 || targetFrameSize.height() <= 0)
        return copy;

    const auto scaleX = [&](double v) {
        return roundHalfAwayFromZero(v * targetFrameSize.width() / hostFrameSize.width());
    };
    const auto scaleY = [&](double v) {
        return roundHalfAwayFromZero(v * targetFrameSize.height() / hostFrameSize.height());
    };
    const QRect &p = hostMessage.position;
    const qint64 frameWidth = qint64(p.right()) - p.left() + 1;
    const qint64 frameHeight = qint64(p.bottom()) - p.top() + 1;
    copy.position = QRect(scaleX(p.left()), scaleY(p.top()), scaleX(double(frameWidth)),
                          scaleY(double(frameHeight)));
    return copy;
}
