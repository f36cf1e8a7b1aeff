#include "automation/KorvanZizoFlowReachability.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace KorvanZizo {

bool isZizoCallable(const QJsonObject &zizo)
{
    QHash<QString, QJsonObject> nodes;
    const QJsonArray entries = zizo.value(QStringLiteral("nodes")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject node = entry.toObject();
        const QString id = node.value(QStringLiteral("id")).toString().trimmed();
        if (!id.isEmpty())
            nodes.insert(id, node);
    }
    QSet<QString> visited;
    QStringList pending{zizo.value(QStringLiteral("startNodeId")).toString().trimmed()};
    while (!pending.isEmpty()) {
        const QString id = pending.takeLast();
        const auto found = nodes.constFind(id);
        if (id.isEmpty() || visited.contains(id) || found == nodes.constEnd())
            continue;
        visited.insert(id);
        const QString type = found->value(QStringLiteral("type")).toString().trimmed();
        if (!type.isEmpty() && type != QLatin1String("zizo.input"))
            return true;
        const QJsonObject transitions = found->value(QStringLiteral("transitions")).toObject();
        for (auto it = transitions.constBegin(); it != transitions.constEnd(); ++it) {
            const QString next = it.value().toString().trimmed();
            if (!next.isEmpty() && !visited.contains(next))
                pending.append(next);
        }
    }
    return false;
}

bool isZizoFlowCallType(const QString &type)
{
    return type == QLatin1String("zizo.run") || type == QLatin1String("zizo.repeat")
           || type == QLatin1String("zizo.until") || type == QLatin1String("zizo.forEach");
}

} // namespace KorvanZizo
