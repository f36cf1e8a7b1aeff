#pragma once

// Runs a few nodes of the standard node families as one flow, each node's
// success leading to the next, and reports what the last node left.

#include "automation/KorvanZizoInterpreter.h"
#include "automation/KorvanZizoRunner.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

namespace ZizoTest {

struct NodeRun
{
    KorvanZizo::KorvanZizoRunResult result;
    bool success = false;
    QString error;
    QJsonObject data;
    QString summary;
};

// nodes: a JSON array of {"id"?, "type", "params"}, or one such object.
inline NodeRun runNodes(const QByteArray &nodesJson, const KorvanZizo::KorvanZizoRunner &runner = {})
{
    const QJsonDocument document = QJsonDocument::fromJson(nodesJson);
    const QJsonArray given = document.isArray() ? document.array() : QJsonArray{document.object()};
    QJsonArray nodes;
    for (qsizetype i = 0; i < given.size(); ++i) {
        QJsonObject node = given.at(i).toObject();
        if (!node.contains(QStringLiteral("id")))
            node.insert(QStringLiteral("id"), QStringLiteral("n%1").arg(i));
        if (i + 1 < given.size()) {
            const QJsonValue next = given.at(i + 1).toObject().value(QStringLiteral("id"));
            QJsonObject transitions = node.value(QStringLiteral("transitions")).toObject();
            if (!transitions.contains(QStringLiteral("success")))
                transitions.insert(QStringLiteral("success"),
                                   next.isString() ? next.toString() : QStringLiteral("n%1").arg(i + 1));
            node.insert(QStringLiteral("transitions"), transitions);
        }
        nodes.append(node);
    }
    const QString startId = nodes.first().toObject().value(QStringLiteral("id")).toString();
    const QJsonObject flow{{"id", "f"}, {"name", "F"}, {"startNodeId", startId}, {"nodes", nodes}};
    const QJsonObject profile{{"version", 2}, {"transitionSemanticsVersion", 2}, {"name", "test"},
                              {"flows", QJsonArray{flow}}};
    NodeRun run;
    run.result = KorvanZizo::interpretZizo(runner, profile, flow, 0, {});
    const QString lastId = nodes.last().toObject().value(QStringLiteral("id")).toString();
    for (const KorvanZizo::KorvanZizoStepDetail &step : std::as_const(run.result.stepDetails)) {
        if (step.nodeId != lastId)
            continue;
        run.success = step.success;
        run.error = step.errorMessage;
        run.data = step.actionData;
        run.summary = step.actionSummary;
    }
    return run;
}

// Compares a run with {"data", "summary"} or {"error"}.
inline void compareNodeRun(const NodeRun &run, const QByteArray &expectedJson)
{
    const QJsonObject expected = QJsonDocument::fromJson(expectedJson).object();
    QVERIFY2(!expected.isEmpty(), expectedJson.constData());
    if (expected.contains(QStringLiteral("error"))) {
        QCOMPARE(run.error, expected.value(QStringLiteral("error")).toString());
        QVERIFY(!run.success);
        return;
    }
    QVERIFY2(run.success, qPrintable(run.error));
    if (expected.contains(QStringLiteral("data"))) {
        QCOMPARE(QJsonDocument(run.data).toJson(QJsonDocument::Compact),
                 QJsonDocument(expected.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact));
    }
    if (expected.contains(QStringLiteral("summary")))
        QCOMPARE(run.summary, expected.value(QStringLiteral("summary")).toString());
}

} // namespace ZizoTest
