#include "device/adb/AdbCommandLines.h"

#include "device/adb/AdbCommandRunner.h"

#include <QtCore/QStringList>

QString adbRunCommandLines(const QString &serial, const QString &input)
{
    QString result;
    const QStringList lines = input.split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        QStringList arguments{QStringLiteral("-s"), serial};
        arguments += line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        result += runAdbCommand(arguments);
        if (!result.endsWith(QLatin1Char('\n')))
            result += QLatin1Char('\n');
    }
    return result;
}
