#pragma once

#include "keymapping/TouchOrigin.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <functional>

// Hands out the touch pointer ids 1 to 10 of one phone, round robin, and
// remembers who owns each id. 0 is never handed out and means "no pointer".
// Used only on the thread of its owner; no locks.
class TouchPointerPool
{
public:
    static constexpr quint64 kFirstPointerId = 1;
    static constexpr quint64 kLastPointerId = 10;

    QSet<quint64> inUse;
    QHash<quint64, TouchOrigin> origins;
    // One cached entry answered before the table; senders install it around a
    // single touch call (TouchOriginCacheOverride).
    quint64 cachedPointerId = 0;
    TouchOrigin cachedOrigin;
    // Layer index of a mapping id in the current profile; may be empty.
    std::function<qint32(const QString &)> layerResolver;
    // While not None, every new record and every mapping origin carries this kind.
    TouchOriginKind forcedKind = TouchOriginKind::None;
    quint64 nextId = kFirstPointerId;

    // Takes the next free id and records its owner; 0 when all ten are taken.
    quint64 acquire(const TouchOrigin &origin);
    // Frees an id and drops its record; true when a record was dropped.
    bool release(quint64 id);
    // Frees every id; the cursor, cached entry, forced kind and resolver stay.
    void clear();
    TouchOrigin origin(quint64 id) const;

    TouchOrigin mappingOrigin(const QString &mappingId) const;
    quint64 acquireForMapping(const QString &mappingId) { return acquire(mappingOrigin(mappingId)); }

    // Any mapping item (keyboard, mouse or game controller); only its id is read.
    template<typename MappingItemT>
    TouchOrigin mappingOrigin(const MappingItemT &item) const
    {
        return mappingOrigin(item.id);
    }
    template<typename MappingItemT>
    quint64 acquireForMapping(const MappingItemT &item)
    {
        return acquire(mappingOrigin(item.id));
    }
};

// Installs (pointerId, origin) as the pool's cached entry for one scope and
// puts back the entry it found when the scope ends. Scopes nest.
class TouchOriginCacheOverride
{
public:
    TouchOriginCacheOverride(TouchPointerPool *pool, quint64 pointerId, const TouchOrigin &origin);
    ~TouchOriginCacheOverride();
    TouchOriginCacheOverride(const TouchOriginCacheOverride &) = delete;
    TouchOriginCacheOverride &operator=(const TouchOriginCacheOverride &) = delete;

private:
    TouchPointerPool *m_pool;
    quint64 m_savedPointerId = 0;
    TouchOrigin m_savedOrigin;
};

// Forces the origin kind of every id the pool hands out while the token
// lives; ending it (restore() or destruction) writes the previous kind back.
class TouchOriginKindOverride
{
public:
    TouchOriginKindOverride() = default;
    TouchOriginKindOverride(TouchPointerPool *pool, TouchOriginKind kind);
    ~TouchOriginKindOverride();
    TouchOriginKindOverride(TouchOriginKindOverride &&other) noexcept;
    TouchOriginKindOverride &operator=(TouchOriginKindOverride &&other) noexcept;
    TouchOriginKindOverride(const TouchOriginKindOverride &) = delete;
    TouchOriginKindOverride &operator=(const TouchOriginKindOverride &) = delete;

    void restore();

private:
    TouchPointerPool *m_pool = nullptr;
    TouchOriginKind m_previousKind = TouchOriginKind::None;
};
