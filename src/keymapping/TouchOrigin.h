#pragma once

#include <QtCore/QString>
#include <QtCore/QtTypes>

// Who produced a touch pointer. Kept per pointer id by the touch pointer pool
// and copied into every touch message; never sent to the phone.
enum class TouchOriginKind : qint32 {
    None = 0,
    Mapping = 1,
    DirectPointer = 2,
    Macro = 3,
    Router = 4,
    Zizo = 5,
};

struct TouchOrigin
{
    TouchOriginKind kind = TouchOriginKind::None;
    // Id of the mapping item that owns the touch; empty for every other kind.
    QString mappingId;
    // Layer of that mapping in the current profile; -1 when unknown.
    qint32 layerIndex = -1;

    friend bool operator==(const TouchOrigin &, const TouchOrigin &) = default;
};
