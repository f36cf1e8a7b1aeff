#include "app/WindowGeometry.h"

#include <algorithm>

namespace WindowGeometry {

QRect capturedFrame(const QRect &content, const QMargins &frameMargins, const QPoint &framePosition)
{
    const QPoint topLeft = frameMargins.isNull() ? content.topLeft() : framePosition;
    return QRect(topLeft, QSize(content.width() + frameMargins.left() + frameMargins.right(),
                                content.height() + frameMargins.top() + frameMargins.bottom()));
}

int chooseScreen(const QRect &targetFrame, const QList<Screen> &screens, int currentScreen, int primaryScreen)
{
    if (targetFrame.width() >= 1 && targetFrame.height() >= 1) {
        // QRect::center() is the mean of the first and last pixel, rounded toward zero.
        const QPoint centre = targetFrame.center();
        for (int i = 0; i < screens.size(); ++i) {
            if (screens.at(i).geometry.contains(centre))
                return i;
        }
    }
    if (currentScreen >= 0 && currentScreen < screens.size())
        return currentScreen;
    if (primaryScreen >= 0 && primaryScreen < screens.size())
        return primaryScreen;
    return -1;
}

QRect clampToArea(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    int left = std::max(frame.left(), area.left());
    if (left + width > area.left() + area.width())
        left = area.left() + area.width() - width;
    int top = std::max(frame.top(), area.top());
    if (top + height > area.top() + area.height())
        top = area.top() + area.height() - height;
    return QRect(left, top, width, height);
}

RestorePlan planRestore(const QRect &stored, bool storedAsFrame, const QMargins &frameMargins,
                        const QList<Screen> &screens, int currentScreen, int primaryScreen)
{
    const QRect target = storedAsFrame
                             ? stored
                             : QRect(stored.x() - frameMargins.left(), stored.y() - frameMargins.top(),
                                     stored.width() + frameMargins.left() + frameMargins.right(),
                                     stored.height() + frameMargins.top() + frameMargins.bottom());
    RestorePlan plan;
    plan.screen = chooseScreen(target, screens, currentScreen, primaryScreen);
    const QRect frame = plan.screen >= 0 ? clampToArea(target, screens.at(plan.screen).availableArea) : target;
    plan.frameTopLeft = frame.topLeft();
    plan.contentSize = QSize(std::max(frame.width() - frameMargins.left() - frameMargins.right(), 1),
                             std::max(frame.height() - frameMargins.top() - frameMargins.bottom(), 1));
    return plan;
}

CenterPlan planCenter(const QRect &availableArea, const QMargins &frameMargins, const QSize &contentSize)
{
    const int maxWidth = std::max(std::max(availableArea.width(), kCenterFreeSpace + 1) - kCenterFreeSpace
                                      - frameMargins.left() - frameMargins.right(),
                                  1);
    const int maxHeight = std::max(std::max(availableArea.height(), kCenterFreeSpace + 1) - kCenterFreeSpace
                                       - frameMargins.top() - frameMargins.bottom(),
                                   1);
    CenterPlan plan;
    plan.contentSize = QSize(std::min(contentSize.width(), maxWidth), std::min(contentSize.height(), maxHeight));
    const int frameWidth = plan.contentSize.width() + frameMargins.left() + frameMargins.right();
    const int frameHeight = plan.contentSize.height() + frameMargins.top() + frameMargins.bottom();
    plan.frameTopLeft = QPoint(availableArea.left() + (availableArea.width() - frameWidth) / 2,
                               availableArea.top() + (availableArea.height() - frameHeight) / 2);
    return plan;
}

} // namespace WindowGeometry
