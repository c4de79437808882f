#include "plot/axes/label_crowding.h"

namespace {

// Twice the distance between the centres of two labels.
int64_t centreDistance2(const LabelSpan& a, const LabelSpan& b) {
    int64_t d = static_cast<int64_t>(a.begin) + a.end - b.begin - b.end;
    return d < 0 ? -d : d;
}

// An end value off the tick step sits nearer to its neighbour than the step
// spaces the others (a pixel of rounding aside).
bool offStep(const LabelSpan& end, const LabelSpan& next, const LabelSpan& nextButOne) {
    return centreDistance2(end, next) < centreDistance2(next, nextButOne) - 2;
}

}  // namespace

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
    if (count == 2)
        return;
    bool firstOff = offStep(first, spans[1], spans[2]);
    bool lastOff = offStep(last, spans[count - 2], spans[count - 3]);
    for (size_t i = 1; i + 1 < count; ++i) {
        shown[i] = !(firstOff && labelsCollide(spans[i], first, gap)) &&
                   !(lastOff && labelsCollide(spans[i], last, gap));
    }
}
