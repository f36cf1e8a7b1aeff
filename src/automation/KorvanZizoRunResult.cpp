#include "automation/KorvanZizoRunResult.h"

#include "app/LogCategories.h"

namespace KorvanZizo {

namespace {

// Drops the oldest entries past the cap; QList lets go of its front without
// moving the rest.
template<typename T>
void trimFront(QList<T> &list, qsizetype cap, qint64 &dropped, const char *what)
{
    const qsizetype excess = list.size() - cap;
    if (excess <= 0)
        return;
    if (dropped == 0)
        qCWarning(logAutomation) << "Zizo run keeps only the most recent" << what << "limit:" << cap;
    list.remove(0, excess);
    dropped += excess;
}

} // namespace

void appendStepDetail(KorvanZizoRunResult &result, const KorvanZizoStepDetail &step)
{
    result.stepDetails.append(step);
    trimFront(result.stepDetails, kMaxRetainedStepDetails, result.droppedStepDetailCount, "step details");
}

void appendStepDetails(KorvanZizoRunResult &result, const QList<KorvanZizoStepDetail> &steps, qint64 droppedBefore)
{
    appendRetainedStepDetails(result.stepDetails, result.droppedStepDetailCount, steps, droppedBefore);
}

void appendRetainedStepDetails(QList<KorvanZizoStepDetail> &steps, qint64 &dropped,
                               const QList<KorvanZizoStepDetail> &more, qint64 droppedBefore)
{
    dropped += droppedBefore;
    steps.append(more);
    trimFront(steps, kMaxRetainedStepDetails, dropped, "step details");
}

void appendExecutedNode(KorvanZizoRunResult &result, const QString &nodeId)
{
    result.executedNodes.append(nodeId);
    trimFront(result.executedNodes, kMaxRetainedExecutedNodes, result.droppedExecutedNodeCount, "executed node ids");
}

void appendExecutedNodes(KorvanZizoRunResult &result, const QStringList &nodeIds, qint64 droppedBefore)
{
    appendRetainedExecutedNodes(result.executedNodes, result.droppedExecutedNodeCount, nodeIds, droppedBefore);
}

void appendRetainedExecutedNodes(QStringList &nodeIds, qint64 &dropped, const QStringList &more, qint64 droppedBefore)
{
    dropped += droppedBefore;
    nodeIds.append(more);
    trimFront(nodeIds, kMaxRetainedExecutedNodes, dropped, "executed node ids");
}

} // namespace KorvanZizo
