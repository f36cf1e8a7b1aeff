#pragma once

#include "automation/KorvanZizoServiceRecords.h"

#include <functional>

namespace KorvanZizo {

using KorvanZizoDetectionPredicate = std::function<bool(const KorvanZizoVisionDetectionCandidate &candidate)>;

// A copy of the result keeping, in order, the candidates the predicate
// accepts (asked once per candidate, in list order), with the best candidate
// chosen again among them: the first of the highest score. With nothing left
// the result detects nothing. An empty predicate or a result without
// candidates gives an unchanged copy.
KorvanZizoVisionDetectResult filterDetectionCandidates(const KorvanZizoVisionDetectResult &result,
                                                       const KorvanZizoDetectionPredicate &keep);

} // namespace KorvanZizo
