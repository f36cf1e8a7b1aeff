#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <utility>

// One named macro: the recorded event maps of one phone, in order, and how
// often playback repeats them. The profile stores whatever maps it is given;
// the device session interprets them. Lives on the main thread.
class MacroProfile : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int eventCount READ eventCount NOTIFY eventsChanged)
    Q_PROPERTY(QVariantList events READ events NOTIFY eventsChanged)
    Q_PROPERTY(bool repeatEnabled READ repeatEnabled WRITE setRepeatEnabled NOTIFY playbackSettingsChanged)
    Q_PROPERTY(int repeatIntervalMs READ repeatIntervalMs WRITE setRepeatIntervalMs NOTIFY playbackSettingsChanged)
    Q_PROPERTY(int repeatCount READ repeatCount WRITE setRepeatCount NOTIFY playbackSettingsChanged)

public:
    static constexpr int EventDataRole = Qt::UserRole + 1;

    explicit MacroProfile(QObject *parent = nullptr);
    MacroProfile(const QString &name, QObject *parent);

    QString id() const { return m_id; }
    void setId(const QString &id);
    QString name() const { return m_name; }
    void setName(const QString &name);

    Q_INVOKABLE QVariantList events() const;
    Q_INVOKABLE int eventCount() const { return static_cast<int>(m_events.size()); }
    Q_INVOKABLE void clearEvents();
    Q_INVOKABLE void setEvents(const QVariantList &events);
    Q_INVOKABLE bool addEvent(const QVariantMap &eventData);
    Q_INVOKABLE bool appendEvents(const QVariantList &events);
    Q_INVOKABLE QVariantMap eventAt(int index) const;
    Q_INVOKABLE bool updateEvent(int index, const QVariantMap &eventData);
    Q_INVOKABLE bool removeEvent(int index);
    Q_INVOKABLE bool repeatEnabled() const { return m_repeatEnabled; }
    Q_INVOKABLE int repeatIntervalMs() const { return m_repeatIntervalMs; }
    Q_INVOKABLE int repeatCount() const { return m_repeatCount; }
    Q_INVOKABLE void setRepeatEnabled(bool enabled);
    Q_INVOKABLE void setRepeatIntervalMs(int intervalMs);
    Q_INVOKABLE void setRepeatCount(int count);

    // The stored maps, shared (no copy). For loaders and the library's save.
    const QList<QVariantMap> &eventList() const { return m_events; }
    // Fills a profile nobody observes yet: no notification.
    void loadEvents(QList<QVariantMap> events) { m_events = std::move(events); }

    QHash<int, QByteArray> roleNames() const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    void idChanged();
    void nameChanged();
    void eventsChanged();
    void playbackSettingsChanged();

private:
    QString m_id;
    QString m_name;
    QList<QVariantMap> m_events;
    bool m_repeatEnabled = false;
    int m_repeatIntervalMs = 0;
    int m_repeatCount = 1;
};
