#include "NumberedName.h"

#include <QtCore/QRegularExpression>

QString numberedFreeName(const QString &takenName, const std::function<bool(const QString &)> &isTaken)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*)\\s\\((\\d+)\\)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString stem = takenName;
    qint64 number = 1;
    const QRegularExpressionMatch match = numbered.match(takenName);
    if (match.hasMatch()) {
        stem = match.captured(1).trimmed();
        bool ok = false;
        const int value = match.captured(2).toInt(&ok);
        number = (ok ? value : 0) + qint64(1);
    }
    if (stem.isEmpty())
        stem = takenName;
    for (;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(stem, QString::number(number));
        if (!isTaken(candidate))
            return candidate;
    }
}
