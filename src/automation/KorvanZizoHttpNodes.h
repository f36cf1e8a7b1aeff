#pragma once

#include "automation/KorvanZizoServiceRecords.h"
#include "automation/KorvanZizoStepDetail.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// asset.template and file.asset: the runner's artifact callback turns a saved
// template image or a local file into a file artifact for later nodes.
void addAssetNodes(KorvanZizoNodeHandlers &table);

// The http.request fields of an action request (method, url, bodyType, body,
// headers, timeoutMs, parts); false with the node's error text.
bool buildHttpActionRequest(KorvanZizoActionRequest &request, const QJsonObject &params,
                            const KorvanZizoNodeOutputTable &outputs, QString *error = nullptr);
// Checks and resolves the multipart parts; on success they replace
// request.parts.
bool normalizeMultipartParts(KorvanZizoActionRequest &request, const QJsonArray &parts,
                             const KorvanZizoNodeOutputTable &outputs, QString *error = nullptr);
// Compact JSON text of {"value": value}; an undefined value is sent as null.
QString wrapJsonBodyValue(const QJsonValue &value);

} // namespace KorvanZizo
