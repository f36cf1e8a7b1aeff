#include "macro/MacroProfileJson.h"

#include "app/JsonDocumentFile.h"

#include <QtCore/QJsonValue>
#include <QtCore/QRegularExpression>

namespace MacroProfileJson {

RepeatSettings readRepeatSettings(const QJsonObject &object)
{
    RepeatSettings repeat;
    repeat.enabled = object.value(QStringLiteral("repeatEnabled")).toBool(false);
    repeat.intervalMs = object.value(QStringLiteral("repeatIntervalMs")).toInt(0);
    repeat.count = object.value(QStringLiteral("repeatCount")).toInt(1);
    return repeat;
}

QList<QVariantMap> eventsFromJson(const QJsonValue &events)
{
    const QJsonArray array = events.toArray();
    QList<QVariantMap> maps;
    maps.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (value.isObject())
            maps.append(value.toObject().toVariantMap());
    }
    return maps;
}

QJsonArray eventsToJson(const QList<QVariantMap> &events)
{
    QJsonArray array;
    for (const QVariantMap &event : events)
        array.append(QJsonObject::fromVariantMap(event));
    return array;
}

QJsonObject profileHeader(const QString &id, const QString &name, const RepeatSettings &repeat)
{
    return QJsonObject{{QStringLiteral("version"), QLatin1StringView(kProfileVersion)},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("repeatEnabled"), repeat.enabled},
                       {QStringLiteral("repeatIntervalMs"), repeat.intervalMs},
                       {QStringLiteral("repeatCount"), repeat.count}};
}

ObjectFile readObjectFile(const QString &path, bool keepCorrupt, const char *openWarning, const char *parseWarning,
                          bool pathInParseWarning)
{
    ObjectFile result;
    const JsonDocumentFile::ReadResult read = JsonDocumentFile::readObject(
        path, keepCorrupt ? JsonDocumentFile::CorruptFile::Keep : JsonDocumentFile::CorruptFile::MoveAside);
    switch (read.status) {
    case JsonDocumentFile::ReadStatus::Missing:
        break;
    case JsonDocumentFile::ReadStatus::Unreadable:
        qWarning() << openWarning << path;
        break;
    case JsonDocumentFile::ReadStatus::Corrupt:
        result.corrupt = true;
        if (pathInParseWarning)
            qWarning().noquote() << parseWarning << path << read.parseError;
        else
            qWarning().noquote() << parseWarning << read.parseError;
        break;
    case JsonDocumentFile::ReadStatus::Loaded:
        result.loaded = true;
        result.object = read.document.object();
        break;
    }
    return result;
}

QString fileBaseName(const QString &profileName)
{
    static const QRegularExpression refused(QStringLiteral("[\\\\/:*?\"<>|]"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\n\\v\\f\\r]+"));
    QString base = profileName.trimmed();
    base.replace(refused, QStringLiteral("_"));
    base.replace(blanks, QStringLiteral("_"));
    return base.isEmpty() ? QStringLiteral("unnamed_macro") : base;
}

QString plainFileName(const QString &profileName)
{
    return fileBaseName(profileName) + QStringLiteral(".json");
}

QString uniqueFileName(const QString &profileName, QSet<QString> &taken)
{
    QString candidate = plainFileName(profileName);
    if (taken.contains(candidate)) {
        const QString base = fileBaseName(profileName);
        for (int n = 2;; ++n) {
            candidate = QStringLiteral("%1_%2.json").arg(base, QString::number(n));
            if (!taken.contains(candidate))
                break;
        }
    }
    taken.insert(candidate);
    return candidate;
}

bool isSafeProfileFileName(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".json")) && !fileName.contains(u'/') && !fileName.contains(u'\\')
           && !fileName.contains(QChar(0)) && fileName != QStringLiteral("..");
}

} // namespace MacroProfileJson
