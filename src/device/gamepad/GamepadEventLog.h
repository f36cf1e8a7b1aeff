#pragma once

#include <QtCore/QVariantList>

// The inspector's recent controller events, newest first, at most 80. Each
// entry holds the texts "time" (local "HH:mm:ss.zzz"), "type", "name" and "value".
class GamepadEventLog
{
public:
    static constexpr int kCapacity = 80;

    void add(const QString &type, const QString &name, const QString &value);
    void clear();
    QVariantList entries() const { return m_entries; }

private:
    QVariantList m_entries;
};
