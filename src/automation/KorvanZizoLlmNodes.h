#pragma once

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QJsonArray>
#include <QtCore/QString>

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// llm.textAnalyze and llm.imageAnalyze: one language-model request each,
// through the runner's language-model callback.
void addLlmNodes(KorvanZizoNodeHandlers &table);

// Each declaration an object with a distinct name (an ASCII letter or "_",
// then letters, digits or "_") and one of the seven types; false with the
// first problem, worded with request.mode.
bool validateLlmOutputFields(const KorvanZizoLlmAnalyzeRequest &request, const QJsonArray &outputFields,
                             QString *error = nullptr);

} // namespace KorvanZizo
