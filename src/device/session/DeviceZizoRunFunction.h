#pragma once

#include "automation/KorvanZizoRunResult.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>

class Device;
class QThreadPool;

// What one Zizo run on a phone came to: the overall success and error text,
// and the interpreter's outcome (flags, counts, executed nodes, step details
// and node outputs).
struct DeviceZizoRunOutcome
{
    bool success = false;
    QString errorMessage;
    KorvanZizo::KorvanZizoRunResult outcome;
};

// Runs the default flow of the profile file on the phone, on the calling
// thread, until it ends: polls stopRequested and tells stepFinished of every
// finished step from that thread. The device flow runner depends on Device,
// so the phone session cannot link it: start-up installs it here.
using DeviceZizoRunFunction = std::function<DeviceZizoRunOutcome(
    Device *device, const QString &profilePath, const QJsonObject &runtimeInputs,
    const std::function<bool()> &stopRequested,
    const std::function<void(const KorvanZizo::KorvanZizoStepDetail &)> &stepFinished)>;

// Replaces the function every later run uses (an empty one: runs fail with
// "Zizo runner is not available"). Main thread only.
void installDeviceZizoRunFunction(DeviceZizoRunFunction function);
DeviceZizoRunFunction deviceZizoRunFunction();

// The threads of phones' Zizo runs. A run holds its thread for as long as it
// goes on (hours for a looping flow), so runs never take the global pool's
// threads from the adb and decoding work.
QThreadPool *deviceZizoRunPool();
