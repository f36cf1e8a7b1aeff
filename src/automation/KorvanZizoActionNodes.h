#pragma once

#include "automation/KorvanZizoServiceRecords.h"
#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace KorvanZizo {

class KorvanZizoNodeHandlers;
struct KorvanZizoRunSettings;

// The nodes that act on the phone (and http.request): each fills one action
// request, hands it to the runner's action executor (or an older pointer or
// device-command service) and turns the result into its outcome.
void addActionNodes(KorvanZizoNodeHandlers &table);

// 1..22 for an action node type (compared exactly), 0 for any other.
int actionKindForNodeType(const QString &nodeType);
// "home", "back", ... for the device.* node types; empty for any other.
QString deviceCommandWord(const QString &nodeType);

// Sets kind, node and the run's visual-feedback fields.
void initActionRequest(KorvanZizoActionRequest &request, int kind, const QJsonObject &node,
                       const KorvanZizoRunSettings &settings);
// Fills the kind-specific fields of kinds 6 to 22 from the node's params, the
// node type coming from request.node; false with the node's error text at the
// first problem.
bool buildActionRequest(KorvanZizoActionRequest &request, const QJsonObject &params,
                        const KorvanZizoNodeOutputTable &outputs, QString *error = nullptr);
// The step's summary text of a request ("keyCode=65 text=a pressMs=60").
QString describeActionRequest(const KorvanZizoActionRequest &request);
// The same with typed, copied or pasted text shown only as its length, for
// the diagnostic log.
QString describeActionRequestForLog(const KorvanZizoActionRequest &request);

// Keys a successful clipboard (8, 9, 10) or input and script (6, 7, 18)
// result gains; other kinds are left alone.
void addClipboardOutput(KorvanZizoActionResult &result, const KorvanZizoActionRequest &request);
void addInputOutput(KorvanZizoActionResult &result, const KorvanZizoActionRequest &request);

} // namespace KorvanZizo
