#include "app/LogLineFormat.h"

#include <QtCore/QDateTime>

namespace LogLineFormat {

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtWarningMsg:
        return QStringLiteral("WARN");
    case QtCriticalMsg:
        return QStringLiteral("ERROR");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    }
    return QStringLiteral("UNKNOWN");
}

QString linePrefix(const QDateTime &localTime, QtMsgType type, const char *category)
{
    const QString categoryName = (category && *category) ? QString::fromUtf8(category)
                                                         : QStringLiteral("default");
    return QStringLiteral("%1 [%2] [%3] ")
        .arg(localTime.toString(Qt::ISODateWithMs), levelName(type), categoryName);
}

QString startBanner(const QDateTime &localTime, bool diagnosticsEnabled)
{
    return QStringLiteral("\n===== Korvan started %1 diagnostics=%2 =====\n")
        .arg(localTime.toString(Qt::ISODateWithMs),
             diagnosticsEnabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
}

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// An escape is "xHH" or "\xHH". Returns its length (0 when none starts at i).
int escapeAt(const QString &text, qsizetype i, quint8 *byte)
{
    qsizetype x = i;
    if (text.at(i) == u'\\')
        ++x;
    if (x + 2 >= text.size())
        return 0;
    if (text.at(x) != u'x')
        return 0;
    const int high = hexValue(text.at(x + 1));
    const int low = hexValue(text.at(x + 2));
    if (high < 0 || low < 0)
        return 0;
    *byte = quint8(high * 16 + low);
    return int(x + 3 - i);
}

} // namespace

QString restoreEscapedUtf8(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        quint8 byte = 0;
        if (escapeAt(text, i, &byte) > 0) {
            QByteArray bytes;
            bool highByte = false;
            qsizetype j = i;
            int length = 0;
            while (j < text.size() && (length = escapeAt(text, j, &byte)) > 0) {
                bytes.append(char(byte));
                highByte = highByte || byte >= 0x80;
                j += length;
            }
            if (bytes.size() > 1 && highByte) {
                const QString decoded = QString::fromUtf8(bytes);
                if (!decoded.contains(QChar(QChar::ReplacementCharacter))) {
                    out += decoded;
                    i = j;
                    continue;
                }
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

QStringList messageLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    while (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace LogLineFormat
