// Zizo runs on the phone: the selected profile runs on a thread of the Zizo
// run pool with the caller's runtime inputs; each finished step and the
// result come back to the phone's thread as variant maps for the interface.
#include "device/session/Device.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/KorvanZizoLocalStores.h"
#include "automation/KorvanZizoProfileStore.h"
#include "device/control/Controller.h"
#include "device/session/DeviceZizoRunFunction.h"
#include "platform/ThreadHandOver.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QMutexLocker>
#include <QtCore/QWaitCondition>

#include <exception>

namespace {

using KorvanZizo::KorvanZizoStepDetail;

// Step details posted to the phone's thread and not yet delivered. A fast
// looping flow makes tens of thousands a second; past this many the run
// waits for the phone's thread.
constexpr int kMaxUndeliveredSteps = 256;
constexpr int kDeliveryWaitSliceMs = 20;

struct StepDelivery
{
    QMutex mutex;
    QWaitCondition delivered;
    int pending = 0;
};

int rectWidth(const QRect &r)
{
    return r.right() - r.left() + 1;
}

int rectHeight(const QRect &r)
{
    return r.bottom() - r.top() + 1;
}

QVariantMap candidateMap(const KorvanZizo::KorvanZizoStepCandidate &c)
{
    return {{QStringLiteral("assetId"), c.assetId},
            {QStringLiteral("assetName"), c.assetName},
            {QStringLiteral("templatePath"), c.templatePath},
            {QStringLiteral("selected"), c.selected},
            {QStringLiteral("matched"), c.matched},
            {QStringLiteral("matchScore"), c.matchScore},
            {QStringLiteral("matchTopLeftX"), c.matchTopLeft.x()},
            {QStringLiteral("matchTopLeftY"), c.matchTopLeft.y()},
            {QStringLiteral("clickX"), c.click.x()},
            {QStringLiteral("clickY"), c.click.y()},
            {QStringLiteral("frameWidth"), c.frameSize.width()},
            {QStringLiteral("frameHeight"), c.frameSize.height()},
            {QStringLiteral("templateWidth"), c.templateSize.width()},
            {QStringLiteral("templateHeight"), c.templateSize.height()},
            {QStringLiteral("searchRectX"), c.searchRect.left()},
            {QStringLiteral("searchRectY"), c.searchRect.top()},
            {QStringLiteral("searchRectWidth"), rectWidth(c.searchRect)},
            {QStringLiteral("searchRectHeight"), rectHeight(c.searchRect)},
            {QStringLiteral("matchMode"), c.matchMode},
            {QStringLiteral("matchScale"), c.matchScale},
            {QStringLiteral("errorMessage"), c.errorMessage}};
}

QVariantMap stepDetailMap(const KorvanZizoStepDetail &s)
{
    QVariantList ocr;
    for (const auto &o : s.ocrResults)
        ocr.append(QVariantMap{{QStringLiteral("text"), o.text},
                               {QStringLiteral("confidence"), o.confidence},
                               {QStringLiteral("textRectX"), o.rect.left()},
                               {QStringLiteral("textRectY"), o.rect.top()},
                               {QStringLiteral("textRectWidth"), rectWidth(o.rect)},
                               {QStringLiteral("textRectHeight"), rectHeight(o.rect)},
                               {QStringLiteral("centerX"), o.center.x()},
                               {QStringLiteral("centerY"), o.center.y()}});
    QVariantList candidates;
    for (const auto &c : s.candidates)
        candidates.append(candidateMap(c));
    return {{QStringLiteral("nodeId"), s.nodeId},
            {QStringLiteral("stepId"), s.nodeId},
            {QStringLiteral("nodeName"), s.nodeName},
            {QStringLiteral("stepName"), s.nodeName},
            {QStringLiteral("nodeType"), s.nodeType},
            {QStringLiteral("stepType"), s.nodeType},
            {QStringLiteral("success"), s.success},
            {QStringLiteral("clicked"), s.clicked},
            {QStringLiteral("timedOut"), s.timedOut},
            {QStringLiteral("errorMessage"), s.errorMessage},
            {QStringLiteral("startedAtMs"), s.startedAtMs},
            {QStringLiteral("finishedAtMs"), s.finishedAtMs},
            {QStringLiteral("assetId"), s.assetId},
            {QStringLiteral("assetName"), s.assetName},
            {QStringLiteral("templatePath"), s.templatePath},
            {QStringLiteral("matchScore"), s.matchScore},
            {QStringLiteral("matchTopLeftX"), s.matchTopLeft.x()},
            {QStringLiteral("matchTopLeftY"), s.matchTopLeft.y()},
            {QStringLiteral("clickX"), s.click.x()},
            {QStringLiteral("clickY"), s.click.y()},
            {QStringLiteral("frameWidth"), s.frameSize.width()},
            {QStringLiteral("frameHeight"), s.frameSize.height()},
            {QStringLiteral("templateWidth"), s.templateSize.width()},
            {QStringLiteral("templateHeight"), s.templateSize.height()},
            {QStringLiteral("searchRectX"), s.searchRect.left()},
            {QStringLiteral("searchRectY"), s.searchRect.top()},
            {QStringLiteral("searchRectWidth"), rectWidth(s.searchRect)},
            {QStringLiteral("searchRectHeight"), rectHeight(s.searchRect)},
            {QStringLiteral("matchMode"), s.matchMode},
            {QStringLiteral("matchScale"), s.matchScale},
            {QStringLiteral("roiX"), s.roi.x()},
            {QStringLiteral("roiY"), s.roi.y()},
            {QStringLiteral("roiWidth"), s.roi.width()},
            {QStringLiteral("roiHeight"), s.roi.height()},
            {QStringLiteral("positionX"), s.position.x()},
            {QStringLiteral("positionY"), s.position.y()},
            {QStringLiteral("fromX"), s.from.x()},
            {QStringLiteral("fromY"), s.from.y()},
            {QStringLiteral("toX"), s.to.x()},
            {QStringLiteral("toY"), s.to.y()},
            {QStringLiteral("actionSummary"), s.actionSummary},
            {QStringLiteral("actionData"), s.actionData.toVariantMap()},
            {QStringLiteral("runtimeParams"), s.runtimeParams.toVariantMap()},
            {QStringLiteral("runtimeLogLevel"), s.runtimeLogLevel},
            {QStringLiteral("ocrLanguage"), s.ocrLanguage},
            {QStringLiteral("ocrResultLevel"), s.ocrResultLevel},
            {QStringLiteral("ocrResults"), ocr},
            {QStringLiteral("durationMs"), s.durationMs},
            {QStringLiteral("elapsedMs"), s.elapsedMs},
            {QStringLiteral("attempts"), s.attempts},
            {QStringLiteral("candidates"), candidates}};
}

QVariantMap runResultMap(const DeviceZizoRunOutcome &run, const QString &serial, const QString &profilePath)
{
    const KorvanZizo::KorvanZizoRunResult &o = run.outcome;
    QVariantList details;
    details.reserve(o.stepDetails.size());
    for (const KorvanZizoStepDetail &step : o.stepDetails)
        details.append(stepDetailMap(step));
    QVariantMap outputs;
    for (auto it = o.nodeOutputs.cbegin(); it != o.nodeOutputs.cend(); ++it)
        outputs.insert(it.key(), QVariantMap{{QStringLiteral("nodeId"), it->nodeId},
                                             {QStringLiteral("status"), KorvanZizo::stepStatusName(it->status)},
                                             {QStringLiteral("data"), it->data.toVariantMap()},
                                             {QStringLiteral("errorMessage"), it->message}});
    const int completed = int(o.completedNodeCount);
    return {{QStringLiteral("success"), run.success},
            {QStringLiteral("stopped"), o.stopped},
            {QStringLiteral("endAutomationRequested"), o.endAutomationRequested},
            {QStringLiteral("deviceFound"), true},
            {QStringLiteral("deviceSerial"), serial},
            {QStringLiteral("profilePath"), profilePath},
            {QStringLiteral("errorMessage"), run.errorMessage},
            {QStringLiteral("completedNodeCount"), completed},
            {QStringLiteral("completedStepCount"), completed},
            {QStringLiteral("failedNodeId"), o.failedNodeId},
            {QStringLiteral("failedStepId"), o.failedNodeId},
            {QStringLiteral("executedNodes"), o.executedNodes},
            {QStringLiteral("executedSteps"), o.executedNodes},
            {QStringLiteral("nodeDetails"), details},
            {QStringLiteral("stepDetails"), details},
            {QStringLiteral("nodeOutputs"), outputs},
            {QStringLiteral("stepOutputs"), outputs}};
}

DeviceZizoRunOutcome failedRun(const QString &error)
{
    DeviceZizoRunOutcome run;
    run.errorMessage = error;
    return run;
}

} // namespace

bool Device::runCurrentAutomationProfile()
{
    return runCurrentAutomationProfileWithInputs({});
}

bool Device::runCurrentAutomationProfileWithInputs(const QVariantMap &runtimeInputs)
{
    const QString path = m_currentAutomationProfilePath.trimmed();
    if (path.isEmpty()) {
        KV_DEBUG(logAutomation) << "Device::runCurrentAutomationProfile ignored missing profile"
                                << "serial" << m_serial;
        return false;
    }
    if (!m_controller || !running()) {
        KV_DEBUG(logAutomation) << "Device::runCurrentAutomationProfile ignored disconnected device"
                                << "serial" << m_serial << "profilePath" << path;
        return false;
    }
    const QFileInfo file(path);
    if (!file.isFile()) {
        KV_DEBUG(logAutomation) << "Device::runCurrentAutomationProfile ignored missing file"
                                << "serial" << m_serial << "profilePath" << path;
        return false;
    }
    const QString absolutePath = file.absoluteFilePath();
    QString profileId;
    const KorvanZizo::KorvanZizoProfileLoadResult load = KorvanZizo::KorvanZizoProfileStore::loadZizoFromFile(absolutePath);
    if (load.ok)
        profileId = load.profile.value(QStringLiteral("id")).toString().trimmed();

    const auto flag = std::make_shared<std::atomic_bool>(false);
    {
        QMutexLocker lock(&m_automationStopMutex);
        if (m_automationStopFlag)
            m_automationStopFlag->store(true, std::memory_order_relaxed);
        m_automationStopFlag = flag;
    }
    if (!m_automationRunning) {
        m_automationRunning = true;
        Q_EMIT automationRunningChanged();
    }

    const QJsonObject inputs = QJsonObject::fromVariantMap(runtimeInputs);
    if (!profileId.isEmpty() && !KorvanZizo::saveStoredRuntimeInputs(m_serial, profileId, inputs))
        qWarning() << "Failed to persist formal Zizo runtime inputs for device" << m_serial << "Profile" << profileId;
    KV_DEBUG(logAutomation) << "Device::runCurrentAutomationProfile"
                            << "serial" << m_serial << "profilePath" << absolutePath << "runtimeInputCount"
                            << inputs.size();

    auto *watcher = new QFutureWatcher<DeviceZizoRunOutcome>(this);
    const QString serial = m_serial;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, absolutePath, flag] {
        const DeviceZizoRunOutcome run = watcher->result();
        bool current = false;
        {
            QMutexLocker lock(&m_automationStopMutex);
            if (m_automationStopFlag == flag) {
                m_automationStopFlag.reset();
                current = true;
            }
        }
        if (current) {
            if (m_automationRunning) {
                m_automationRunning = false;
                Q_EMIT automationRunningChanged();
            }
            Q_EMIT automationRunFinished(runResultMap(run, serial, absolutePath));
        }
        watcher->deleteLater();
    });

    const DeviceZizoRunFunction runFunction = deviceZizoRunFunction();
    const QPointer<Device> device(this);
    auto task = [device, serial, absolutePath, inputs, flag, runFunction]() -> DeviceZizoRunOutcome {
        if (!device)
            return failedRun(QStringLiteral("Device is no longer available"));
        if (!runFunction)
            return failedRun(QStringLiteral("Zizo runner is not available"));
        const auto delivery = std::make_shared<StepDelivery>();
        auto stopRequested = [flag] { return flag->load(std::memory_order_relaxed); };
        auto stepFinished = [device, serial, absolutePath, flag, delivery](const KorvanZizoStepDetail &step) {
            if (!device)
                return;
            QVariantMap detail = stepDetailMap(step);
            detail.insert(QStringLiteral("deviceSerial"), serial);
            detail.insert(QStringLiteral("profilePath"), absolutePath);
            {
                QMutexLocker lock(&delivery->mutex);
                // A stopped run (or a destroyed phone) no longer waits: it ends soon.
                while (delivery->pending >= kMaxUndeliveredSteps && !flag->load(std::memory_order_relaxed)
                       && device)
                    waitOnCondition(delivery->delivered, delivery->mutex, QDeadlineTimer(kDeliveryWaitSliceMs));
                ++delivery->pending;
            }
            // Posted to the application object: the phone may be gone by the
            // time the call runs, and it is looked up again there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [device, delivery, detail] {
                    {
                        QMutexLocker lock(&delivery->mutex);
                        --delivery->pending;
                    }
                    delivery->delivered.wakeAll();
                    if (device)
                        Q_EMIT device->automationRunNodeFinished(detail);
                },
                Qt::QueuedConnection);
        };
        try {
            return runFunction(device.data(), absolutePath, inputs, stopRequested, stepFinished);
        } catch (const std::exception &e) {
            const QString text = QString::fromUtf8(e.what());
            return failedRun(text.isEmpty() ? QStringLiteral("Zizo run failed") : text);
        } catch (...) {
            return failedRun(QStringLiteral("Zizo run failed"));
        }
    };
    watcher->setFuture(QtConcurrent::run(deviceZizoRunPool(), std::move(task)));
    return true;
}

void Device::stopCurrentAutomationProfile(const QString &source)
{
    std::shared_ptr<std::atomic_bool> flag;
    {
        QMutexLocker lock(&m_automationStopMutex);
        flag = m_automationStopFlag;
    }
    if (!flag)
        return;
    flag->store(true, std::memory_order_relaxed);
    KV_DEBUG(logAutomation) << "Device::stopCurrentAutomationProfile"
                            << "serial" << m_serial << "source" << source;
}
