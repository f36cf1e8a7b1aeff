#pragma once

// The device run as the tests fill its seam: the real run entries (one real
// KorvanZizoRunner over the engine's nodes) with the caller's four callbacks
// and no phone services but a scripted UI tree reader, recording which phone
// each run was handed.

#include "automation/runner/KorvanZizoDebugRunService.h"
#include "automation/runner/KorvanZizoRunEntries.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QString>

#include <atomic>

namespace ZizoTest {

class ScriptedDeviceRun final : public KorvanZizo::KorvanZizoDeviceRun
{
public:
    // Steps the runner has reported so far, before they reach the caller.
    std::atomic<qint64> stepsReported{0};
    // The UI tree reader of "ui.*" nodes; set before the run starts.
    KorvanZizo::KorvanZizoRunner::UiParseExecutor uiParse;

    KorvanZizo::KorvanZizoDeviceRunResult runDeviceProfile(const QPointer<Device> &device,
                                                           const QString &profilePath,
                                                           const KorvanZizo::KorvanZizoRunCallbacks &callbacks) override
    {
        record(device);
        return KorvanZizo::runProfileWithServices(profilePath, {}, services(callbacks));
    }
    KorvanZizo::KorvanZizoDeviceRunResult runDeviceProfileZizo(
        const QPointer<Device> &device, const QString &profilePath, const QString &zizoId,
        const QJsonObject &runtimeInputs, const KorvanZizo::KorvanZizoRunCallbacks &callbacks) override
    {
        record(device);
        return KorvanZizo::runProfileZizoWithServices(profilePath, zizoId, runtimeInputs, services(callbacks));
    }
    KorvanZizo::KorvanZizoDeviceRunResult runDeviceProfileObjectZizo(
        const QPointer<Device> &device, const QJsonObject &profile, const QString &profileLabel,
        const QString &zizoId, const QJsonObject &runtimeInputs,
        const KorvanZizo::KorvanZizoRunCallbacks &callbacks) override
    {
        record(device);
        return KorvanZizo::runProfileObjectZizoWithServices(profile, profileLabel, zizoId, runtimeInputs,
                                                            services(callbacks));
    }

    QList<QPointer<Device>> devices() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_devices;
    }

private:
    KorvanZizo::KorvanZizoRunServices services(const KorvanZizo::KorvanZizoRunCallbacks &callbacks)
    {
        KorvanZizo::KorvanZizoRunServices services;
        services.stopRequested = callbacks.stopRequested;
        services.beforeNode = callbacks.beforeNode;
        services.nodeEntered = callbacks.nodeEntered;
        services.uiParse = uiParse;
        if (callbacks.stepFinished) {
            services.stepFinished = [this, sink = callbacks.stepFinished](const KorvanZizo::KorvanZizoStepDetail &step) {
                ++stepsReported;
                sink(step);
            };
        }
        return services;
    }
    void record(const QPointer<Device> &device)
    {
        const QMutexLocker locker(&m_mutex);
        m_devices.append(device);
    }

    mutable QMutex m_mutex;
    QList<QPointer<Device>> m_devices;
};

// A flow "main" whose node "r" repeats the flow "body" (one zizo.wait of
// `waitMs`) `times` times: times + 1 node steps.
inline QJsonObject repeatedWaitProfile(int times, int waitMs = 0)
{
    const QJsonObject body{{"id", "body"},
                           {"name", "body flow"},
                           {"startNodeId", "w"},
                           {"nodes", QJsonArray{QJsonObject{{"id", "w"},
                                                            {"name", "W"},
                                                            {"type", "zizo.wait"},
                                                            {"params", QJsonObject{{"durationMs", waitMs}}}}}}};
    const QJsonObject main{
        {"id", "main"},
        {"name", "main flow"},
        {"startNodeId", "r"},
        {"nodes", QJsonArray{QJsonObject{{"id", "r"},
                                         {"name", "R"},
                                         {"type", "zizo.repeat"},
                                         {"params", QJsonObject{{"zizoId", "body"}, {"times", times}}}}}}};
    return QJsonObject{{"version", 2}, {"name", "loop"}, {"transitionSemanticsVersion", 2},
                       {"flows", QJsonArray{main, body}}};
}

} // namespace ZizoTest
