#include "automation/KorvanZizoDetectionFilter.h"

namespace KorvanZizo {

KorvanZizoVisionDetectResult filterDetectionCandidates(const KorvanZizoVisionDetectResult &result,
                                                       const KorvanZizoDetectionPredicate &keep)
{
    KorvanZizoVisionDetectResult filtered = result;
    if (!keep || result.candidates.isEmpty())
        return filtered;
    filtered.candidates.clear();
    qsizetype best = -1;
    for (const KorvanZizoVisionDetectionCandidate &candidate : result.candidates) {
        if (!keep(candidate))
            continue;
        filtered.candidates.append(candidate);
        filtered.candidates.last().selected = false;
        if (best < 0 || candidate.score > filtered.candidates.at(best).score)
            best = filtered.candidates.size() - 1;
    }
    if (best < 0) {
        filtered.detected = false;
        filtered.className.clear();
        filtered.classId = -1;
        filtered.score = 0.0;
        filtered.box = QRect();
        filtered.center = QPoint(0, 0);
        return filtered;
    }
    KorvanZizoVisionDetectionCandidate &chosen = filtered.candidates[best];
    chosen.selected = true;
    filtered.detected = chosen.detected;
    if (!chosen.modelId.isEmpty())
        filtered.modelId = chosen.modelId;
    filtered.className = chosen.className;
    filtered.classId = chosen.classId;
    filtered.score = chosen.score;
    filtered.box = chosen.box;
    filtered.center = chosen.center;
    return filtered;
}

} // namespace KorvanZizo
