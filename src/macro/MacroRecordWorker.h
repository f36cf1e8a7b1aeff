#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <utility>

// Lives on the macro library's own thread: collects the events of the running
// recording session and writes the library's files, so the interface never
// waits for the disk. Reached only through queued calls that carry their own
// copies of the data; it touches no state of the manager.
class MacroRecordWorker : public QObject
{
    Q_OBJECT

public:
    explicit MacroRecordWorker(QObject *parent = nullptr);

public Q_SLOTS:
    void beginSession(quint64 sessionId);
    void appendEvent(quint64 sessionId, const QVariantMap &eventData);
    QVariantList finishSession(quint64 sessionId, bool discardEvents);
    // Replaces the file as a whole: readers see the old or the new content.
    bool writeConfigFile(const QString &filePath, const QByteArray &data);

public:
    // A profile file from its header fields and its events. The events are
    // turned into JSON here rather than on the interface thread.
    bool writeProfileFile(const QString &filePath, const QJsonObject &header, const QList<QVariantMap> &events);
    // True when no file is left at the path.
    static bool removeConfigFile(const QString &filePath);

private:
    quint64 m_sessionId = 0;
    QVariantList m_events;
};
