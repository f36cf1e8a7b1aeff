#pragma once

#include "automation/runner/KorvanZizoDebugRunService.h"
#include "automation/runner/KorvanZizoRunEntries.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>

class Device;
class NavigationMapNavigatorInterface;

// One Zizo profile run on one phone: the interpreter given the phone's action
// executor and the run services, the run clock, and the start and finish
// records. Synchronous on the calling thread; everything it makes lives for
// the call.
namespace KorvanZizo {

// Profile label of an object run without one.
inline constexpr char kPreviewProfileLabel[] = "(preview)";
// Executed nodes the finish record lists in full; longer runs show the first
// and the last kFinishRecordEdgeNodes.
inline constexpr int kFinishRecordAllNodes = 40;
inline constexpr int kFinishRecordEdgeNodes = 20;

// What one run is asked to do; the run entries fill it.
struct KorvanZizoDeviceRunRequest
{
    QPointer<Device> device;
    // The profile file, or for an object run its label.
    QString profilePath;
    QJsonObject profileObject;
    bool useProfileObject = false;
    QString zizoId;
    QJsonObject runtimeInputs;
    bool hasZizoId = false;
    KorvanZizoRunCallbacks callbacks;
};

// Makes the navigator of a run's executor; empty: the executor's own.
using KorvanZizoRunNavigatorFactory = std::function<std::unique_ptr<NavigationMapNavigatorInterface>()>;

KorvanZizoDeviceRunResult runDeviceZizo(const KorvanZizoDeviceRunRequest &request,
                                        const KorvanZizoRunNavigatorFactory &navigator = {});

KorvanZizoDeviceRunResult runDeviceProfile(const QPointer<Device> &device, const QString &profilePath,
                                           const QJsonObject &runtimeInputs, const KorvanZizoRunCallbacks &callbacks);
KorvanZizoDeviceRunResult runDeviceProfile(const QPointer<Device> &device, const QString &profilePath,
                                           const KorvanZizoRunCallbacks &callbacks);
KorvanZizoDeviceRunResult runDeviceProfileZizo(const QPointer<Device> &device, const QString &profilePath,
                                               const QString &zizoId, const QJsonObject &runtimeInputs,
                                               const KorvanZizoRunCallbacks &callbacks);
KorvanZizoDeviceRunResult runDeviceProfileObjectZizo(const QPointer<Device> &device, const QJsonObject &profile,
                                                     const QString &profileLabel, const QString &zizoId,
                                                     const QJsonObject &runtimeInputs,
                                                     const KorvanZizoRunCallbacks &callbacks);

// The finish record's text for a run on `serial` with that frame size.
QString formatDeviceFlowFinishRecord(const QString &serial, const QSize &frameSize, const QString &profilePath,
                                     const KorvanZizoDeviceRunResult &result);

// The device run the debug run service and the phones' own runs use.
class KorvanZizoDeviceFlowRun final : public KorvanZizoDeviceRun
{
public:
    KorvanZizoDeviceRunResult runDeviceProfile(const QPointer<Device> &device, const QString &profilePath,
                                               const KorvanZizoRunCallbacks &callbacks) override;
    KorvanZizoDeviceRunResult runDeviceProfileZizo(const QPointer<Device> &device, const QString &profilePath,
                                                   const QString &zizoId, const QJsonObject &runtimeInputs,
                                                   const KorvanZizoRunCallbacks &callbacks) override;
    KorvanZizoDeviceRunResult runDeviceProfileObjectZizo(const QPointer<Device> &device, const QJsonObject &profile,
                                                         const QString &profileLabel, const QString &zizoId,
                                                         const QJsonObject &runtimeInputs,
                                                         const KorvanZizoRunCallbacks &callbacks) override;
};

// Makes the device flow run the one the debug run service and every phone's
// own run use. Main thread, at start-up.
void installKorvanZizoDeviceFlowRun();

} // namespace KorvanZizo
