#pragma once

#include "automation/KorvanZizoRunner.h"
#include "automation/KorvanZizoStepDetail.h"
#include "automation/runner/KorvanZizoSerialRunGate.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// How the interface receives Zizo runs: the prechecks before a run and the
// maps of a run's nodes, its outcome and a run that could not start. Every
// run-level value sits under a "node" key and an equal "step" key.
namespace KorvanZizo {

// Reads the file and prechecks it; false with the loader's or the check's text.
bool precheckProfileFile(const QString &profilePath, QString *errorMessage);
// Only the callable sub-flow check; false with the first issue's text.
bool precheckProfile(const QJsonObject &profile, QString *errorMessage);

QVariantMap stepDetailMap(const KorvanZizoStepDetail &step);
QVariantMap runSummaryMap(const KorvanZizoDebugRunResult &result);
// A run that could not start: no stop or output keys.
QVariantMap runFailureMap(const QString &deviceSerial, const QString &profilePath, const QString &errorMessage);

// A debug run's node state: the run's serial and path, the location, "phase".
QVariantMap debugNodeStateMap(const KorvanZizoDebugNodeLocation &location, KorvanZizoDebugNodePhase phase,
                              const QString &deviceSerial, const QString &profilePath);
// A debug run's finished node: its step map with the run's serial and path,
// and the flow and call depth of the entered node it belongs to.
QVariantMap debugNodeDetailMap(const KorvanZizoStepDetail &step, const KorvanZizoDebugNodeLocation &entered,
                               const QString &deviceSerial, const QString &profilePath);

} // namespace KorvanZizo
