#pragma once

#include <QtCore/QString>

// FFmpeg's text for an error code, at most 64 bytes.
QString ffmpegErrorText(int errorCode);

// "label=value" for the labelled values of log lines.
inline QString logField(const char *label, const QString &value)
{
    return QLatin1String(label) + value;
}
inline QString logField(const char *label, qint64 value)
{
    return QLatin1String(label) + QString::number(value);
}
