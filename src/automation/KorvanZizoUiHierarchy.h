#pragma once

// Reading a phone's Android user-interface tree through uiautomator, and
// selecting elements of it. Positions come out as fractions of the phone
// screen: the dump's pixel bounds are in the current orientation, "wm size"
// gives the natural one, and the hierarchy's rotation says whether to swap.
// Free functions without state; parseDeviceUi blocks on several adb commands
// and retry pauses, so it runs on worker threads only.

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QRegularExpressionMatch;

namespace KorvanZizo {

// Runs one adb invocation (its argument list) and returns its output; a failed
// command is told by the text, as runAdbCommand's "[error] " replies.
using KorvanZizoAdbExecutor = std::function<QString(const QStringList &arguments)>;
// The pause between download attempts; empty means a real sleep.
using KorvanZizoUiRetrySleep = std::function<void(int milliseconds)>;

inline constexpr char kUiDefaultDumpPath[] = "/sdcard/window_dump.xml";
inline constexpr int kUiDumpDownloadAttempts = 15;
inline constexpr int kUiDumpRetryPauseMs = 500;

KorvanZizoUiParseResult parseDeviceUi(const QString &serial, const QSize &frameSize,
                                      const KorvanZizoAdbExecutor &adbExecutor,
                                      const KorvanZizoUiRetrySleep &retrySleep = {});
KorvanZizoUiParseResult parseUiHierarchyXml(const QString &xml, const QSize &frameSize, const QSize &displaySize);
KorvanZizoUiFindResult findUiNodes(const KorvanZizoUiParseResult &parsed,
                                   const QList<KorvanZizoUiSelectorCondition> &conditions);
QJsonObject uiNodeToJson(const KorvanZizoUiNode &node);
QJsonArray uiNodesToJson(const QList<KorvanZizoUiNode> &nodes);

// Steps of parseDeviceUi, open for their own tests.
bool isAdbFailureOutput(const QString &output);
QString uiDumpPathFromOutput(const QString &dumpOutput, const QString &defaultPath);
struct KorvanZizoUiDumpText
{
    QString xml;
    QString errorMessage;
};
KorvanZizoUiDumpText readUiDumpXml(const QString &serial, const QString &remotePath,
                                   const KorvanZizoAdbExecutor &adbExecutor,
                                   const KorvanZizoUiRetrySleep &retrySleep = {});
QSize sizeFromWmSizeMatch(const QRegularExpressionMatch &match);
QString decodeEscapedUtf8Text(const QString &text);

} // namespace KorvanZizo
