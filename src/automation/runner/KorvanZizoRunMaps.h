#pragma once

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

} // namespace KorvanZizo
