#include "automation/mcp/KorvanMcpZizoDeviceWork.h"

#include "automation/KorvanZizoUiHierarchy.h"
#include "automation/mcp/KorvanMcpZizoToolObjects.h"
#include "device/adb/AdbCommandRunner.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KorvanZizo::KorvanMcpZizoDeviceWork {

int wholeNumberArgument(const QJsonObject &arguments, const QString &key, int fallback)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return fallback;
    return int(number);
}

QJsonObject currentUiTree(const QString &serial, const QSize &frameSize, const QJsonObject &arguments)
{
    const KorvanZizoUiParseResult parsed = parseDeviceUi(
        serial, frameSize, [](const QStringList &adbArguments) { return runAdbCommand(adbArguments); });
    const qsizetype parsedCount = parsed.items.size();
    qsizetype count = std::max(wholeNumberArgument(arguments, QStringLiteral("maxItems"), 120), 1);
    count = std::min(count, parsedCount);
    count = std::min<qsizetype>(count, kMaxUiItems);
    return {
        {QStringLiteral("success"), parsed.errorMessage.isEmpty()},
        {QStringLiteral("deviceSerial"), serial},
        {QStringLiteral("frameSize"), sizeObject(frameSize)},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("items"), uiNodesToJson(parsed.items.first(count))},
                     {QStringLiteral("itemCount"), parsedCount},
                     {QStringLiteral("returnedItemCount"), count},
                     {QStringLiteral("itemsTruncated"), count < parsedCount}}},
        {QStringLiteral("errorMessage"), parsed.errorMessage},
    };
}

QJsonObject parseForegroundApp(const QString &dumpsysOutput)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"(mCurrentFocus=Window\{[^\s]+\s+[^\s]+\s+([^\s/}]+)/([^\s}]+))")),
        QRegularExpression(QStringLiteral(R"(mFocusedApp=ActivityRecord\{[^\s]+\s+[^\s]+\s+([^\s/]+)/([^\s\}]+))")),
        QRegularExpression(QStringLiteral(R"(Window\{[^\s]+\s+[^\s]+\s+([^\s/}]+)/([^\s}]+))")),
    };
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(dumpsysOutput);
        const QString packageName = match.captured(1).trimmed();
        const QString matchedActivity = match.captured(2).trimmed();
        if (!match.hasMatch() || packageName.isEmpty() || matchedActivity.isEmpty())
            continue;
        const QString activity =
            matchedActivity.startsWith(QLatin1Char('.')) ? packageName + matchedActivity : matchedActivity;
        return {{QStringLiteral("packageName"), packageName},
                {QStringLiteral("activity"), activity},
                {QStringLiteral("component"), packageName + QLatin1Char('/') + matchedActivity}};
    }
    return {};
}

QJsonObject foregroundApp(const QString &serial)
{
    const QString output = runAdbCommand(
        {QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("dumpsys"), QStringLiteral("window")});
    const QJsonObject app = parseForegroundApp(output);
    if (app.isEmpty()) {
        return {{QStringLiteral("success"), false},
                {QStringLiteral("deviceSerial"), serial},
                {QStringLiteral("errorMessage"), QStringLiteral("Unable to parse foreground app from dumpsys window output")},
                {QStringLiteral("rawOutputSample"), output.left(kRawOutputSampleChars)}};
    }
    return {{QStringLiteral("success"), true}, {QStringLiteral("deviceSerial"), serial}, {QStringLiteral("data"), app}};
}

QJsonObject adbShell(const QString &serial, const QString &command, const QJsonObject &arguments)
{
    const QString output = runAdbCommand({QStringLiteral("-s"), serial, QStringLiteral("shell"), command});
    const int limit = std::clamp(wholeNumberArgument(arguments, QStringLiteral("maxOutputChars"), 12000), 1,
                                 kMaxShellOutputChars);
    const QString shown = output.left(limit);
    const bool failed = output.startsWith(QLatin1String("[error]"), Qt::CaseInsensitive);
    QJsonObject result{
        {QStringLiteral("success"), !failed},
        {QStringLiteral("deviceSerial"), serial},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("command"), command},
                     {QStringLiteral("output"), shown},
                     {QStringLiteral("outputTruncated"), limit < output.size()},
                     {QStringLiteral("outputLength"), output.size()},
                     {QStringLiteral("adbSource"), QStringLiteral("Korvan ADBRunner")},
                     {QStringLiteral("usesHostAdbBinary"), false},
                     {QStringLiteral("sideEffectNotice"),
                      QStringLiteral("This tool runs the Android shell command immediately on the selected device; MCP "
                                     "does not block side effects.")}}},
    };
    if (failed)
        result.insert(QStringLiteral("errorMessage"), shown);
    return result;
}

} // namespace KorvanZizo::KorvanMcpZizoDeviceWork
