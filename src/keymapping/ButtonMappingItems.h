#pragma once

#include "keymapping/TouchOrigin.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <algorithm>
#include <optional>
#include <utility>

// The running or held items of a button mapper are copies of their mappings,
// in start order, found by mapping id.
template<typename Item>
const Item *findButtonItem(const QList<Item> &items, const QString &mappingId)
{
    const auto it = std::find_if(items.cbegin(), items.cend(),
                                 [&mappingId](const Item &item) { return item.id == mappingId; });
    return it != items.cend() ? &*it : nullptr;
}

// A Swipe-Once swipe ended by itself: its item leaves the running items.
// When the swipe was pressed again while it ran, the one queued re-run (the
// item and the origin of the latest press) leaves the queue and is answered.
template<typename Item>
std::optional<std::pair<Item, TouchOrigin>> takeSwipeRerun(QList<Item> &items, QMap<QString, TouchOrigin> &pending,
                                                           const QString &mappingId)
{
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&mappingId](const Item &item) { return item.id == mappingId; });
    if (it == items.end())
        return std::nullopt;
    const Item item = *it;
    items.erase(it);
    const auto queued = pending.constFind(mappingId);
    if (queued == pending.cend())
        return std::nullopt;
    const TouchOrigin origin = *queued;
    pending.erase(queued);
    return std::make_pair(item, origin);
}
