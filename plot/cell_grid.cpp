#include "plot/cell_grid.h"

#include <cmath>

bool FixedCell::setSize(int size) {
    if (size == size_)
        return false;
    size_ = size;
    return true;
}

bool FlexCell::setSize(int size) {
    if (size == size_)
        return false;
    size_ = size;
    return true;
}

bool FlexCell::setMinimum(int minimum) {
    if (minimum == minimum_)
        return false;
    minimum_ = minimum;
    return true;
}

CellTrack::~CellTrack() {
    for (Cell* c : cells)
        delete c;
}

bool CellTrack::append(Cell* c) {
    if (!cells.push_back(c)) {
        delete c;
        return false;
    }
    return true;
}

int CellTrack::sumSizes() const {
    int sum = 0;
    for (const Cell* c : cells)
        sum += c->size();
    return sum;
}

int CellTrack::sumMinimums() const {
    int sum = 0;
    for (const Cell* c : cells)
        sum += c->minimum();
    return sum;
}

int CellTrack::sumMaximums() const {
    int sum = 0;
    for (const Cell* c : cells)
        sum += c->maximum();
    return sum;
}

int CellTrack::sumWeights() const {
    int sum = 0;
    for (const Cell* c : cells)
        sum += c->weight();
    return sum;
}

bool CellTrack::layoutTrack(int total) {
    double remaining = static_cast<double>(total - sumSizes());
    if (remaining == 0.0)
        return false;
    size_t n = cells.size();
    bool fresh = entries.size() != n;
    if (fresh && !entries.resize(n))
        return false;
    double w = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Cell* c = cells[i];
        CellLayoutEntry& e = entries[i];
        // The fractional size survives unless the cell was changed behind
        // the layout's back by more than a pixel.
        if (fresh || std::fabs(e.size - c->size()) > 1.0)
            e.size = c->size();
        e.minimum = c->minimum();
        e.maximum = c->maximum();
        // A fixed cell's fraction is no fraction: a strip one pixel wider
        // than before must not be set back to its old size.
        if (e.size < e.minimum)
            e.size = e.minimum;
        if (e.size > e.maximum)
            e.size = e.maximum;
        e.weight = c->weight();
        w += e.weight;
    }
    if (w == 0.0) {
        for (CellLayoutEntry& e : entries)
            e.weight = 1.0;
        w = static_cast<double>(n);
    }
    // The entries hold the fractions the cells lost to rounding; distributing
    // against them keeps the cells adding up to the total over many layouts.
    double held = 0.0;
    for (const CellLayoutEntry& e : entries)
        held += e.size;
    remaining = static_cast<double>(total) - held;
    for (CellLayoutEntry& e : entries) {
        // Once the weights are used up the remaining cells are fixed; 0 / 0
        // must not turn their sizes into NaN.
        double share = e.weight > 0.0 && w > 0.0 ? e.weight / w * remaining : 0.0;
        if (share != 0.0) {
            double proposed = e.size + share;
            double correction = 0.0;
            if (e.minimum - proposed > 0.0) {
                correction = e.minimum - proposed;
            } else if (e.maximum - proposed < 0.0) {
                correction = e.maximum - proposed;
            }
            e.size = proposed + correction;
            remaining -= share + correction;
        }
        w -= e.weight;
    }
    for (size_t i = 0; i < n; ++i) {
        cells[i]->setSize(static_cast<int>(std::nearbyint(entries[i].size)));
    }
    return true;
}

bool addPlotCell(CellTrack& track, bool digital, int plotSize) {
    if (track.count() == 0 && !track.append(new FixedCell(kStripSize)))
        return false;
    Cell* plot = digital ? static_cast<Cell*>(new FixedCell(kDigitalCellSize))
                         : static_cast<Cell*>(new FlexCell(plotSize));
    if (!track.append(plot))
        return false;
    return track.append(new FixedCell(kStripSize));
}

void trackSpan(const CellTrack& track, int8_t start, int8_t span, int32_t* begin, int32_t* length) {
    int n = track.count();
    int s = start;
    if (s < 0 || s >= n)
        s = n - 1;
    int end = span >= 0 ? s + span : n + span;
    if (end < s)
        end = s;
    if (end > n)
        end = n;
    int32_t b = 0;
    for (int i = 0; i < s; ++i)
        b += track.cell(i)->size();
    int32_t len = 0;
    for (int i = s < 0 ? 0 : s; i < end; ++i)
        len += track.cell(i)->size();
    *begin = b;
    *length = len;
}

uint8_t trackCellAt(const CellTrack& track, int32_t* coordinate) {
    int32_t c = *coordinate;
    if (c < 0)
        return kNoCell;
    int n = track.count();
    if (n > kNoCell)
        n = kNoCell;
    for (int i = 0; i < n; ++i) {
        int32_t size = track.cell(i)->size();
        if (c < size) {
            *coordinate = c;
            return static_cast<uint8_t>(i);
        }
        c -= size;
    }
    return kNoCell;
}
