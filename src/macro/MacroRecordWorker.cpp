#include "macro/MacroRecordWorker.h"

#include "macro/MacroProfileJson.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QtDebug>

MacroRecordWorker::MacroRecordWorker(QObject *parent)
    : QObject(parent)
{
}

void MacroRecordWorker::beginSession(quint64 sessionId)
{
    m_sessionId = sessionId;
    m_events.clear();
}

void MacroRecordWorker::appendEvent(quint64 sessionId, const QVariantMap &eventData)
{
    if (sessionId == m_sessionId)
        m_events.append(eventData);
}

QVariantList MacroRecordWorker::finishSession(quint64 sessionId, bool discardEvents)
{
    if (sessionId != m_sessionId)
        return {};
    QVariantList events = std::exchange(m_events, {});
    return discardEvents ? QVariantList() : events;
}

bool MacroRecordWorker::writeConfigFile(const QString &filePath, const QByteArray &data)
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Failed to open macro config file for writing:" << filePath;
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        file.cancelWriting();
        qWarning() << "Failed to write macro config file:" << filePath;
        return false;
    }
    return true;
}

bool MacroRecordWorker::writeProfileFile(const QString &filePath, const QJsonObject &header,
                                         const QList<QVariantMap> &events)
{
    QJsonObject document = header;
    document.insert(QStringLiteral("events"), MacroProfileJson::eventsToJson(events));
    return writeConfigFile(filePath, QJsonDocument(document).toJson(QJsonDocument::Indented));
}

bool MacroRecordWorker::removeConfigFile(const QString &filePath)
{
    QFile file(filePath);
    return !file.exists() || file.remove();
}
