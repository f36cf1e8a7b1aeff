#pragma once

// Kinds of the marks the run-time overlay draws for a mapped gesture; carried
// as an int by every feedback signal of the key-mapping run time. The
// Controller's GestureFeedbackKind has the same numbers.
enum MappingFeedbackKind : int {
    MappingFeedbackTap = 0,
    MappingFeedbackSwipe = 1,
    MappingFeedbackMacro = 2,
    MappingFeedbackAnchor = 3,
    MappingFeedbackLongPress = 4,
    MappingFeedbackDrag = 5,
};
