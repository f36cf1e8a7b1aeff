#include "macro/MacroProfile.h"

#include <algorithm>

namespace {

QList<QVariantMap> mapsOf(const QVariantList &entries)
{
    QList<QVariantMap> maps;
    maps.reserve(entries.size());
    for (const QVariant &entry : entries) {
        if (entry.canConvert<QVariantMap>())
            maps.append(entry.toMap());
    }
    return maps;
}

} // namespace

MacroProfile::MacroProfile(QObject *parent)
    : QAbstractListModel(parent)
{
}

MacroProfile::MacroProfile(const QString &name, QObject *parent)
    : QAbstractListModel(parent)
    , m_name(name)
{
}

void MacroProfile::setId(const QString &id)
{
    const QString trimmed = id.trimmed();
    if (trimmed == m_id)
        return;
    m_id = trimmed;
    Q_EMIT idChanged();
}

void MacroProfile::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

QVariantList MacroProfile::events() const
{
    QVariantList list;
    list.reserve(m_events.size());
    for (const QVariantMap &event : m_events)
        list.append(event);
    return list;
}

void MacroProfile::clearEvents()
{
    if (m_events.isEmpty())
        return;
    beginResetModel();
    m_events.clear();
    endResetModel();
    Q_EMIT eventsChanged();
}

void MacroProfile::setEvents(const QVariantList &events)
{
    QList<QVariantMap> maps = mapsOf(events);
    if (maps == m_events)
        return;
    beginResetModel();
    m_events = std::move(maps);
    endResetModel();
    Q_EMIT eventsChanged();
}

bool MacroProfile::addEvent(const QVariantMap &eventData)
{
    const int row = eventCount();
    beginInsertRows(QModelIndex(), row, row);
    m_events.append(eventData);
    endInsertRows();
    Q_EMIT eventsChanged();
    return true;
}

bool MacroProfile::appendEvents(const QVariantList &events)
{
    const QList<QVariantMap> maps = mapsOf(events);
    if (maps.isEmpty())
        return true;
    const int first = eventCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(maps.size()) - 1);
    m_events.append(maps);
    endInsertRows();
    Q_EMIT eventsChanged();
    return true;
}

QVariantMap MacroProfile::eventAt(int index) const
{
    if (index < 0 || index >= eventCount())
        return {};
    return m_events.at(index);
}

bool MacroProfile::updateEvent(int index, const QVariantMap &eventData)
{
    if (index < 0 || index >= eventCount())
        return false;
    if (m_events.at(index) == eventData)
        return true;
    m_events[index] = eventData;
    const QModelIndex changed = createIndex(index, 0);
    Q_EMIT dataChanged(changed, changed, {EventDataRole});
    Q_EMIT eventsChanged();
    return true;
}

bool MacroProfile::removeEvent(int index)
{
    if (index < 0 || index >= eventCount())
        return false;
    beginRemoveRows(QModelIndex(), index, index);
    m_events.removeAt(index);
    endRemoveRows();
    Q_EMIT eventsChanged();
    return true;
}

void MacroProfile::setRepeatEnabled(bool enabled)
{
    if (enabled == m_repeatEnabled)
        return;
    m_repeatEnabled = enabled;
    Q_EMIT playbackSettingsChanged();
}

void MacroProfile::setRepeatIntervalMs(int intervalMs)
{
    const int stored = std::max(0, intervalMs);
    if (stored == m_repeatIntervalMs)
        return;
    m_repeatIntervalMs = stored;
    Q_EMIT playbackSettingsChanged();
}

void MacroProfile::setRepeatCount(int count)
{
    const int stored = std::max(0, count);
    if (stored == m_repeatCount)
        return;
    m_repeatCount = stored;
    Q_EMIT playbackSettingsChanged();
}

QHash<int, QByteArray> MacroProfile::roleNames() const
{
    return {{EventDataRole, QByteArrayLiteral("eventData")}};
}

int MacroProfile::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : eventCount();
}

QVariant MacroProfile::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= eventCount() || role != EventDataRole)
        return {};
    return m_events.at(index.row());
}
