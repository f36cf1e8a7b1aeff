#include "keymapping/TouchPointerPool.h"

#include <utility>

quint64 TouchPointerPool::acquire(const TouchOrigin &origin)
{
    quint64 candidate = nextId;
    for (quint64 tries = 0; tries < kLastPointerId; ++tries) {
        nextId = candidate >= kLastPointerId ? kFirstPointerId : candidate + 1;
        if (!inUse.contains(candidate)) {
            inUse.insert(candidate);
            origins.insert(candidate,
                           forcedKind != TouchOriginKind::None ? TouchOrigin{forcedKind, QString(), -1}
                                                               : origin);
            return candidate;
        }
        candidate = nextId;
    }
    return 0;
}

bool TouchPointerPool::release(quint64 id)
{
    inUse.remove(id);
    return origins.remove(id);
}

void TouchPointerPool::clear()
{
    inUse.clear();
    origins.clear();
}

TouchOrigin TouchPointerPool::origin(quint64 id) const
{
    if (id != 0 && id == cachedPointerId)
        return cachedOrigin;
    const auto it = origins.constFind(id);
    return it != origins.cend() ? *it : TouchOrigin{};
}

TouchOrigin TouchPointerPool::mappingOrigin(const QString &mappingId) const
{
    if (forcedKind != TouchOriginKind::None)
        return {forcedKind, QString(), -1};
    return {TouchOriginKind::Mapping, mappingId, layerResolver ? layerResolver(mappingId) : -1};
}

TouchOriginCacheOverride::TouchOriginCacheOverride(TouchPointerPool *pool, quint64 pointerId,
                                                   const TouchOrigin &origin)
    : m_pool(pool)
{
    if (!m_pool)
        return;
    m_savedPointerId = m_pool->cachedPointerId;
    m_savedOrigin = m_pool->cachedOrigin;
    m_pool->cachedPointerId = pointerId;
    m_pool->cachedOrigin = origin;
}

TouchOriginCacheOverride::~TouchOriginCacheOverride()
{
    if (!m_pool)
        return;
    m_pool->cachedPointerId = m_savedPointerId;
    m_pool->cachedOrigin = m_savedOrigin;
}

TouchOriginKindOverride::TouchOriginKindOverride(TouchPointerPool *pool, TouchOriginKind kind)
    : m_pool(pool)
{
    if (!m_pool)
        return;
    m_previousKind = m_pool->forcedKind;
    m_pool->forcedKind = kind;
}

TouchOriginKindOverride::~TouchOriginKindOverride()
{
    restore();
}

TouchOriginKindOverride::TouchOriginKindOverride(TouchOriginKindOverride &&other) noexcept
    : m_pool(std::exchange(other.m_pool, nullptr))
    , m_previousKind(other.m_previousKind)
{
}

TouchOriginKindOverride &TouchOriginKindOverride::operator=(TouchOriginKindOverride &&other) noexcept
{
    if (this != &other) {
        restore();
        m_pool = std::exchange(other.m_pool, nullptr);
        m_previousKind = other.m_previousKind;
    }
    return *this;
}

void TouchOriginKindOverride::restore()
{
    if (!m_pool)
        return;
    m_pool->forcedKind = m_previousKind;
    m_pool = nullptr;
}
