#pragma once

#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonObject>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// vision.match, vision.detect, vision.ocr and vision.capture: one service call
// on the current phone frame each, with the result copied into the step.
void addVisionNodes(KorvanZizoNodeHandlers &table);

// Literal parameter readers of the observation nodes (operands are not
// resolved for them).
QString readTrimmedParamText(const QJsonObject &params, const QString &key);
// The value when it is a JSON number, else the fallback.
double readNumberParam(const QJsonObject &params, const QString &key, double fallback);
// An array's elements as trimmed texts, blanks dropped, first occurrence kept.
QStringList readTextListParam(const QJsonObject &params, const QString &key);
// params["roi"] as a ratio rectangle; a missing or non-numeric member is NaN,
// which isValidRatioRect refuses.
QRectF readRoiParam(const QJsonObject &params);

KorvanZizoStepDetail matchStepDetail(const QString &nodeId, const QString &nodeName, const QString &assetId,
                                     const QString &assetName, const QString &templatePath,
                                     const KorvanZizoTemplateMatchResult &best);
KorvanZizoStepDetail detectStepDetail(const QString &nodeId, const QString &nodeName,
                                      const KorvanZizoVisionDetectResult &result);
KorvanZizoStepDetail ocrStepDetail(const QString &nodeId, const QString &nodeName,
                                   const KorvanZizoVisionOcrResult &result);

} // namespace KorvanZizo
