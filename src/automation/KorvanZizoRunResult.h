#pragma once

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace KorvanZizo {

// A looping flow can run for days; the result keeps the most recent step
// details and executed node ids and counts the ones it let go. The step
// callback has already seen every detail as it happened.
inline constexpr qsizetype kMaxRetainedStepDetails = 10000;
inline constexpr qsizetype kMaxRetainedExecutedNodes = 10000;

// The outcome of one run, and of every nested flow call inside it.
struct KorvanZizoRunResult
{
    bool success = false;
    bool stopped = false;
    bool endAutomationRequested = false;
    QString failedNodeId;
    QString errorMessage;
    QStringList executedNodes;
    QList<KorvanZizoStepDetail> stepDetails;
    KorvanZizoNodeOutputTable nodeOutputs;
    QJsonObject outputs;
    qint64 completedNodeCount = 0; // a looping run can go on for days
    // Entries let go from the front of executedNodes and stepDetails.
    qint64 droppedExecutedNodeCount = 0;
    qint64 droppedStepDetailCount = 0;
};

void appendStepDetail(KorvanZizoRunResult &result, const KorvanZizoStepDetail &step);
void appendStepDetails(KorvanZizoRunResult &result, const QList<KorvanZizoStepDetail> &steps, qint64 droppedBefore);
void appendExecutedNode(KorvanZizoRunResult &result, const QString &nodeId);
void appendExecutedNodes(KorvanZizoRunResult &result, const QStringList &nodeIds, qint64 droppedBefore);

// The same caps for collections kept outside a result (a calling node's
// records of its nested runs): `dropped` counts what was let go, including
// what the appended collection had already dropped.
void appendRetainedStepDetails(QList<KorvanZizoStepDetail> &steps, qint64 &dropped,
                               const QList<KorvanZizoStepDetail> &more, qint64 droppedBefore);
void appendRetainedExecutedNodes(QStringList &nodeIds, qint64 &dropped, const QStringList &more, qint64 droppedBefore);

} // namespace KorvanZizo
