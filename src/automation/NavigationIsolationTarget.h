#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

// One isolation target of a detection result. The Zizo engine reads modelId,
// className and the screen point, and otherwise carries the record unchanged.
struct NavigationIsolationTarget
{
    QString modelId;
    QString className;
    QPointF screenPoint;
    QRectF screenRect;
    QString coordinateType = QStringLiteral("screen");
    QString mapId;
    QPointF position;
    QPointF positionScale{1.0, 1.0};
};
