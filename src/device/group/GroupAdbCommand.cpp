#include "device/group/GroupAdbCommand.h"

#include "device/adb/AdbCommandLines.h"

QString adbRunGroupCommandLines(const QStringList &serials, const QString &input)
{
    QString text;
    for (qsizetype i = 0; i < serials.size(); ++i) {
        text += QStringLiteral("Device %1:\n").arg(i + 1);
        text += QString(32, QLatin1Char('-')) + QLatin1Char('\n');
        text += adbRunCommandLines(serials.at(i), input) + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text;
}
