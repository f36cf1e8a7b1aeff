#pragma once

// Recording fakes of every runner service a device or service node calls,
// answering with what the test scripted, and a way to run a few nodes.

#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoRunner.h"

#include "app/KorvanLogging.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>

#include <functional>

namespace ZizoTest {

inline QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

inline QStringList &capturedDiagnostics()
{
    static QStringList messages;
    return messages;
}

inline void captureDiagnostic(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedDiagnostics().append(message);
}

// Runs work with diagnostic logging on; what it logged, one message a line.
inline QString diagnosticsDuring(const std::function<void()> &work)
{
    capturedDiagnostics().clear();
    KorvanLogging::setDiagnosticsEnabled(true);
    const QtMessageHandler previous = qInstallMessageHandler(captureDiagnostic);
    work();
    qInstallMessageHandler(previous);
    KorvanLogging::setDiagnosticsEnabled(false);
    return capturedDiagnostics().join(QLatin1Char('\n'));
}

struct MatchCall
{
    QString templatePath;
    double minScore = 0.0;
    QRectF roi;
    KorvanZizo::VisionTemplateMatchMode mode = KorvanZizo::VisionTemplateMatchMode::Color;
};

struct DetectCall
{
    QString modelId;
    bool allClasses = false;
    QStringList classNames;
    double minScore = 0.0;
    QRectF roi;
};

struct OcrCall
{
    QRectF roi;
    QString language;
    QString pageSegMode;
    QString resultLevel;
};

struct PointerCall
{
    QPointF from;
    QPointF to;
    qint64 ms = 0;
};

struct ServiceFakes
{
    // Template path -> result; an unlisted template is not matched.
    QHash<QString, KorvanZizo::KorvanZizoTemplateMatchResult> matchResults;
    QList<MatchCall> matchCalls;
    KorvanZizo::KorvanZizoVisionDetectResult detectResult;
    QList<DetectCall> detectCalls;
    KorvanZizo::KorvanZizoVisionOcrResult ocrResult;
    QList<OcrCall> ocrCalls;
    KorvanZizo::KorvanZizoUiParseResult uiResult;
    int uiParseCalls = 0;
    QHash<QString, QString> assetPaths;
    QStringList assetPathCalls;
    KorvanZizo::KorvanZizoActionResult artifactResult;
    QList<QJsonObject> artifactCalls;
    KorvanZizo::KorvanZizoActionResult llmResult;
    QList<KorvanZizo::KorvanZizoLlmAnalyzeRequest> llmCalls;
    // Succeeds unless the test answers otherwise.
    std::function<KorvanZizo::KorvanZizoActionResult(const KorvanZizo::KorvanZizoActionRequest &)> actionAnswer;
    QList<KorvanZizo::KorvanZizoActionRequest> actionCalls;
    QList<PointerCall> pressCalls;
    QList<PointerCall> swipeCalls;
    QStringList deviceCommands;

    static KorvanZizo::KorvanZizoActionResult succeeded(const QJsonObject &output = {})
    {
        KorvanZizo::KorvanZizoActionResult result;
        result.success = true;
        result.output = output;
        return result;
    }

    int serviceCalls() const
    {
        return int(matchCalls.size() + detectCalls.size() + ocrCalls.size() + uiParseCalls + artifactCalls.size()
                   + llmCalls.size() + actionCalls.size() + pressCalls.size() + swipeCalls.size()
                   + deviceCommands.size());
    }

    // Sets every service of the runner to this recorder.
    void install(KorvanZizo::KorvanZizoRunner &runner)
    {
        using namespace KorvanZizo;
        runner.setTemplateMatchExecutor(
            [this](const QString &path, double minScore, const QRectF &roi, VisionTemplateMatchMode mode) {
                matchCalls.append({path, minScore, roi, mode});
                return matchResults.value(path);
            });
        runner.setVisionDetectExecutor(
            [this](const QString &modelId, bool all, const QStringList &classes, double minScore, const QRectF &roi) {
                detectCalls.append({modelId, all, classes, minScore, roi});
                return detectResult;
            });
        runner.setVisionOcrExecutor(
            [this](const QRectF &roi, const QString &language, const QString &mode, const QString &level) {
                ocrCalls.append({roi, language, mode, level});
                return ocrResult;
            });
        runner.setUiParseExecutor([this] {
            ++uiParseCalls;
            return uiResult;
        });
        runner.setAssetPathResolver([this](const QString &assetId, const QString &kind) {
            assetPathCalls.append(assetId + QLatin1Char('/') + kind);
            return assetPaths.value(assetId);
        });
        runner.setArtifactCallback([this](const QJsonObject &node) {
            artifactCalls.append(node);
            return artifactResult;
        });
        runner.setLlmAnalyzeCallback([this](const KorvanZizoLlmAnalyzeRequest &request) {
            llmCalls.append(request);
            return llmResult;
        });
        runner.setActionExecutor([this](const KorvanZizoActionRequest &request) {
            actionCalls.append(request);
            return actionAnswer ? actionAnswer(request) : succeeded();
        });
        runner.setPointerPressExecutor([this](const QPointF &position, qint64 pressMs) {
            pressCalls.append({position, position, pressMs});
            return succeeded();
        });
        runner.setPointerSwipeExecutor([this](const QPointF &from, const QPointF &to, qint64 durationMs) {
            swipeCalls.append({from, to, durationMs});
            return succeeded();
        });
        runner.setDeviceCommandExecutor([this](const QString &command) {
            deviceCommands.append(command);
            return succeeded();
        });
    }
};

// Runs the nodes as one flow starting at the first; nodes without an id get
// "n0", "n1", ... and each node's success leads to the next unless it has
// transitions of its own.
inline KorvanZizo::KorvanZizoRunResult runChain(const KorvanZizo::KorvanZizoRunner &runner, QJsonArray nodes,
                                                const QJsonObject &profileExtras = {})
{
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        QJsonObject node = nodes.at(i).toObject();
        if (!node.contains(QStringLiteral("id")))
            node.insert(QStringLiteral("id"), QStringLiteral("n%1").arg(i));
        nodes[i] = node;
    }
    for (qsizetype i = 0; i + 1 < nodes.size(); ++i) {
        QJsonObject node = nodes.at(i).toObject();
        if (!node.contains(QStringLiteral("transitions")))
            node.insert(QStringLiteral("transitions"),
                        QJsonObject{{QStringLiteral("success"), nodes.at(i + 1).toObject().value(QStringLiteral("id"))}});
        nodes[i] = node;
    }
    const QJsonObject flow{{"id", "f"}, {"name", "F"}, {"startNodeId", nodes.first().toObject().value("id")},
                           {"nodes", nodes}};
    QJsonObject profile{{"version", 2}, {"transitionSemanticsVersion", 2}, {"name", "test"},
                        {"flows", QJsonArray{flow}}};
    for (auto it = profileExtras.constBegin(); it != profileExtras.constEnd(); ++it)
        profile.insert(it.key(), it.value());
    return KorvanZizo::interpretZizo(runner, profile, flow, 0, {});
}

inline QJsonObject typedNode(const QString &type, const QJsonObject &params, const QString &id = {})
{
    QJsonObject node{{"type", type}, {"name", type}, {"params", params}};
    if (!id.isEmpty())
        node.insert("id", id);
    return node;
}

// The step the flow's last node left (the run records one per node).
inline KorvanZizo::KorvanZizoStepDetail lastStep(const KorvanZizo::KorvanZizoRunResult &result)
{
    return result.stepDetails.isEmpty() ? KorvanZizo::KorvanZizoStepDetail() : result.stepDetails.last();
}

} // namespace ZizoTest
