#include "qml/DownloadTargets.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

namespace {

// "a.txt" -> "a (n).txt"; a name without an extension or a hidden file's
// name takes the number at its end.
QString numbered(const QString &name, int number)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

} // namespace

DownloadTargets::DownloadTargets(QObject *parent) : QObject(parent) {}

QStringList DownloadTargets::plan(const QString &folder, const QStringList &names) const
{
    return plan(folder, names, [](const QString &path) { return QFileInfo::exists(path); });
}

QStringList DownloadTargets::plan(const QString &folder, const QStringList &names, const ExistsFunction &exists)
{
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QSet<QString> taken;
    QStringList targets;
    targets.reserve(names.size());
    for (const QString &name : names) {
        const QString safe = safeFileName(name);
        QString candidate = safe;
        for (int number = 2; taken.contains(candidate) || exists(dir.filePath(candidate)); ++number)
            candidate = numbered(safe, number);
        taken.insert(candidate);
        targets.append(dir.filePath(candidate));
    }
    return targets;
}

QString DownloadTargets::safeFileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool separator = c == u'/' || c == u'\\';
        safe.append(separator || c.category() == QChar::Other_Control ? u'_' : c);
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}
