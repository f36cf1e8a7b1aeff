#pragma once

#include <QtCore/QPointF>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <functional>

class KeyMappingProfile;

// Event types of a mapped touch: Qt's mouse event numbers.
inline constexpr int kMappingTouchPress = 2;
inline constexpr int kMappingTouchRelease = 3;
inline constexpr int kMappingTouchMove = 5;

// What the key-mapping run time asks of its owner. Touches are (pointer id,
// Qt event type: 2 press, 5 move, 3 release, x, y) in pixels of the phone's
// on-screen view; only the owner scales them to the phone.
using MappingTouchCallback = std::function<void(quint64 pointerId, int eventType, double x, double y)>;
// Size of the phone's on-screen view; below 1 on a side means there is none.
using MappingViewSizeCallback = std::function<QSize()>;
// The phone's current profile, or null; borrowed for one call.
using MappingProfileCallback = std::function<KeyMappingProfile *()>;
// Told of every touch after it was sent, with the mapper's track number.
using MappingTouchRecordCallback = std::function<void(int trackId, int eventType, double x, double y)>;
using MappingPlayMacroCallback =
    std::function<void(const QString &macroProfileId, const QString &macroProfileName, bool startOnly,
                       bool atCursor, double xRatio, double yRatio)>;
using MappingRunZizoCallback =
    std::function<void(const QString &zizoProfileId, const QString &zizoProfileName, bool startOnly)>;
// The desktop pointer over the phone view, in ratios of the view.
using MappingCursorPositionCallback = std::function<QPointF()>;
