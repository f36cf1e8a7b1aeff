#pragma once

#include "automation/KorvanZizoRunResult.h"
#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace KorvanZizo {

class KorvanZizoMonotonicClock;

// Where a run is, as handed to the debug hooks.
struct KorvanZizoDebugNodeLocation
{
    QString zizoId;
    QString zizoName;
    QString nodeId;
    QString nodeName;
    QString nodeType;
    int callDepth = 0;
};

// Phase a debugger reports with a location; the runner never produces it.
enum class KorvanZizoDebugNodePhase { Waiting = 0, Running = 1, Succeeded = 2, NoResult = 3, Failed = 4 };

// Runs one flow of a Zizo profile on the calling thread. Every outside effect
// goes through one of the seventeen services its owner sets; a service that is
// not set fails only the nodes that need it. A plain value: copying copies the
// deadline and every service.
class KorvanZizoRunner
{
public:
    using TemplateMatchExecutor = std::function<KorvanZizoTemplateMatchResult(
        const QString &templatePath, double threshold, const QRectF &searchRegion, VisionTemplateMatchMode mode)>;
    using VisionDetectExecutor = std::function<KorvanZizoVisionDetectResult(
        const QString &modelId, bool allClasses, const QStringList &classNames, double minScore,
        const QRectF &searchRegion)>;
    using VisionOcrExecutor = std::function<KorvanZizoVisionOcrResult(
        const QRectF &region, const QString &language, const QString &pageSegmentationMode, const QString &resultLevel)>;
    using UiParseExecutor = std::function<KorvanZizoUiParseResult()>;
    using AssetPathResolver = std::function<QString(const QString &assetId, const QString &assetKind)>;
    using ArtifactCallback = std::function<KorvanZizoActionResult(const QJsonObject &node)>;
    using StorageCallback = std::function<KorvanZizoActionResult(const KorvanZizoStorageRequest &request)>;
    using LlmAnalyzeCallback = std::function<KorvanZizoActionResult(const KorvanZizoLlmAnalyzeRequest &request)>;
    using SleepExecutor = std::function<void(qint64 durationMs)>;
    using PointerPressExecutor = std::function<KorvanZizoActionResult(const QPointF &position, qint64 pressMs)>;
    using PointerSwipeExecutor = std::function<KorvanZizoActionResult(const QPointF &from, const QPointF &to, qint64 durationMs)>;
    using DeviceCommandExecutor = std::function<KorvanZizoActionResult(const QString &command)>;
    using ActionExecutor = std::function<KorvanZizoActionResult(const KorvanZizoActionRequest &request)>;
    using StopRequested = std::function<bool()>;
    using StepDetailCallback = std::function<void(const KorvanZizoStepDetail &step)>;
    using BeforeNodeCallback = std::function<bool(const KorvanZizoDebugNodeLocation &location, QDeadlineTimer runDeadline)>;
    using NodeStartedCallback = std::function<void(const KorvanZizoDebugNodeLocation &location)>;

    KorvanZizoRunner();

    void setTemplateMatchExecutor(TemplateMatchExecutor service) { m_templateMatchExecutor = std::move(service); }
    void setVisionDetectExecutor(VisionDetectExecutor service) { m_visionDetectExecutor = std::move(service); }
    void setVisionOcrExecutor(VisionOcrExecutor service) { m_visionOcrExecutor = std::move(service); }
    void setUiParseExecutor(UiParseExecutor service) { m_uiParseExecutor = std::move(service); }
    void setAssetPathResolver(AssetPathResolver service) { m_assetPathResolver = std::move(service); }
    void setArtifactCallback(ArtifactCallback service) { m_artifactCallback = std::move(service); }
    void setStorageCallback(StorageCallback service) { m_storageCallback = std::move(service); }
    void setLlmAnalyzeCallback(LlmAnalyzeCallback service) { m_llmAnalyzeCallback = std::move(service); }
    void setSleepExecutor(SleepExecutor service) { m_sleepExecutor = std::move(service); }
    void setPointerPressExecutor(PointerPressExecutor service) { m_pointerPressExecutor = std::move(service); }
    void setPointerSwipeExecutor(PointerSwipeExecutor service) { m_pointerSwipeExecutor = std::move(service); }
    void setDeviceCommandExecutor(DeviceCommandExecutor service) { m_deviceCommandExecutor = std::move(service); }
    void setActionExecutor(ActionExecutor service) { m_actionExecutor = std::move(service); }
    void setStopRequested(StopRequested service) { m_stopRequested = std::move(service); }
    void setStepDetailCallback(StepDetailCallback service) { m_stepDetailCallback = std::move(service); }
    void setBeforeNodeCallback(BeforeNodeCallback service) { m_beforeNodeCallback = std::move(service); }
    void setNodeStartedCallback(NodeStartedCallback service) { m_nodeStartedCallback = std::move(service); }

    const TemplateMatchExecutor &templateMatchExecutor() const { return m_templateMatchExecutor; }
    const VisionDetectExecutor &visionDetectExecutor() const { return m_visionDetectExecutor; }
    const VisionOcrExecutor &visionOcrExecutor() const { return m_visionOcrExecutor; }
    const UiParseExecutor &uiParseExecutor() const { return m_uiParseExecutor; }
    const AssetPathResolver &assetPathResolver() const { return m_assetPathResolver; }
    const ArtifactCallback &artifactCallback() const { return m_artifactCallback; }
    const StorageCallback &storageCallback() const { return m_storageCallback; }
    const LlmAnalyzeCallback &llmAnalyzeCallback() const { return m_llmAnalyzeCallback; }
    const SleepExecutor &sleepExecutor() const { return m_sleepExecutor; }
    const PointerPressExecutor &pointerPressExecutor() const { return m_pointerPressExecutor; }
    const PointerSwipeExecutor &pointerSwipeExecutor() const { return m_pointerSwipeExecutor; }
    const DeviceCommandExecutor &deviceCommandExecutor() const { return m_deviceCommandExecutor; }
    const ActionExecutor &actionExecutor() const { return m_actionExecutor; }
    const StopRequested &stopRequested() const { return m_stopRequested; }
    const StepDetailCallback &stepDetailCallback() const { return m_stepDetailCallback; }
    const BeforeNodeCallback &beforeNodeCallback() const { return m_beforeNodeCallback; }
    const NodeStartedCallback &nodeStartedCallback() const { return m_nodeStartedCallback; }

    QDeadlineTimer runDeadline() const { return m_runDeadline; }

    // Time source for deadlines, elapsed times and pauses; the process's steady
    // clock unless replaced (tests drive time through it). Null restores it.
    void setMonotonicClock(std::shared_ptr<const KorvanZizoMonotonicClock> clock);
    const KorvanZizoMonotonicClock &monotonicClock() const { return *m_clock; }

    // True when the stop predicate is set and answers true.
    bool isStopRequested() const { return m_stopRequested && m_stopRequested(); }
    // Waits in slices of at most 50 ms, asking the stop predicate before each;
    // false when the run was asked to stop.
    bool waitWithStopChecks(qint64 durationMs) const;

    KorvanZizoRunResult run(const QJsonObject &profile, const QJsonObject &runInputs) const;
    KorvanZizoRunResult runZizo(const QJsonObject &profile, const QString &zizoId, const QJsonObject &runInputs) const;
    KorvanZizoRunResult runWithDuration(const QJsonObject &profile, const QJsonObject &zizo,
                                        const QJsonObject &runInputs) const;

    static bool findDefaultZizo(const QJsonObject &profile, QJsonObject *zizo, QString *error);
    static bool findZizoById(const QJsonObject &profile, const QString &zizoId, QJsonObject *zizo, QString *error);
    static bool readDefaultZizoInputs(const QJsonObject &profile, QJsonObject *zizo = nullptr,
                                      QJsonObject *inputs = nullptr, QString *error = nullptr);
    // Milliseconds, 0 meaning no limit; false when the setting is malformed.
    static bool readRunDurationLimit(const QJsonObject &profile, qint64 *limitMs);

private:
    QDeadlineTimer m_runDeadline;
    TemplateMatchExecutor m_templateMatchExecutor;
    VisionDetectExecutor m_visionDetectExecutor;
    VisionOcrExecutor m_visionOcrExecutor;
    UiParseExecutor m_uiParseExecutor;
    AssetPathResolver m_assetPathResolver;
    ArtifactCallback m_artifactCallback;
    StorageCallback m_storageCallback;
    LlmAnalyzeCallback m_llmAnalyzeCallback;
    SleepExecutor m_sleepExecutor;
    PointerPressExecutor m_pointerPressExecutor;
    PointerSwipeExecutor m_pointerSwipeExecutor;
    DeviceCommandExecutor m_deviceCommandExecutor;
    ActionExecutor m_actionExecutor;
    StopRequested m_stopRequested;
    StepDetailCallback m_stepDetailCallback;
    BeforeNodeCallback m_beforeNodeCallback;
    NodeStartedCallback m_nodeStartedCallback;
    std::shared_ptr<const KorvanZizoMonotonicClock> m_clock;
};

} // namespace KorvanZizo
