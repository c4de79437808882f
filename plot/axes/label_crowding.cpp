#include "plot/axes/label_crowding.h"

bool labelsCollide(const LabelSpan& a, const LabelSpan& b, int32_t gap) {
    return a.begin < b.end + gap && b.begin < a.end + gap;
}

void chooseShownLabels(const LabelSpan* spans, size_t count, int32_t gap, bool* shown) {
    if (count == 0)
        return;
    const LabelSpan& first = spans[0];
    const LabelSpan& last = spans[count - 1];
    shown[count - 1] = true;
    if (count == 1)
        return;
    shown[0] = !labelsCollide(first, last, gap);
    for (size_t i = 1; i + 1 < count; ++i)
        shown[i] = !labelsCollide(spans[i], first, gap) && !labelsCollide(spans[i], last, gap);
}
