#pragma once

// The grid of a plot: one track of columns and one of rows. Odd indices are
// plot cells, even ones the strips around and between them where the axes
// draw. Plain arithmetic, no window system.

#include <cstdint>

#include "common/growable_array.h"

// The cell's operation table, in its fixed order: every cell kind carries
// the same slots, the last two doing nothing.
class Cell {
  public:
    virtual ~Cell() = default;
    // Both setters report whether the stored value changed.
    virtual bool setSize(int size) = 0;
    virtual bool setMinimum(int minimum) = 0;
    virtual int size() const = 0;
    virtual int minimum() const = 0;
    virtual int maximum() const = 0;
    virtual int weight() const = 0;
    virtual void reservedA() {}
    virtual void reservedB() {}
};

// A strip or a digital plot cell: its minimum is its size, it takes no share.
class FixedCell : public Cell {
  public:
    explicit FixedCell(int size) : size_(size) {}
    bool setSize(int size) override;
    bool setMinimum(int minimum) override { return setSize(minimum); }
    int size() const override { return size_; }
    int minimum() const override { return size_; }
    int maximum() const override { return size_; }
    int weight() const override { return 0; }

  private:
    int32_t size_;
};

class FlexCell : public Cell {
  public:
    static constexpr int kMaximum = 32766;
    static constexpr int kWeight = 100;
    explicit FlexCell(int size) : size_(size), minimum_(size) {}
    bool setSize(int size) override;
    bool setMinimum(int minimum) override;
    int size() const override { return size_; }
    int minimum() const override { return minimum_; }
    int maximum() const override { return kMaximum; }
    int weight() const override { return kWeight; }

  private:
    int32_t size_;
    int32_t minimum_;
};

// Fractional state of one cell between layouts, so that repeated resizing
// does not drift by rounding.
struct CellLayoutEntry {
    double size;
    double minimum;
    double maximum;
    double weight;
};

class CellTrack {
  public:
    CellTrack() = default;
    virtual ~CellTrack();
    CellTrack(const CellTrack&) = delete;
    CellTrack& operator=(const CellTrack&) = delete;

    // The track's operation table, in its fixed order; no track kind
    // overrides it, and the second slot always answers false.
    // Distributes `total` pixels; false when the sizes already add up.
    virtual bool layoutTrack(int total);
    virtual bool alwaysFalse() { return false; }
    virtual int sumSizes() const;
    virtual int sumMinimums() const;
    virtual int sumMaximums() const;
    virtual int sumWeights() const;

    int count() const { return static_cast<int>(cells.size()); }
    Cell* cell(int i) const { return cells[static_cast<size_t>(i)]; }
    // Takes ownership; false (and the cell deleted) when the list cannot grow.
    bool append(Cell* cell);

    GrowableArray<Cell*> cells;
    GrowableArray<CellLayoutEntry> entries;
};

// Appends a plot cell (and the leading strip when the track is empty) with
// its trailing strip. Plot cells start at `plotSize` pixels, 16 when digital.
bool addPlotCell(CellTrack& track, bool digital, int plotSize);

constexpr int kStripSize = 8;
constexpr int kDigitalCellSize = 16;
constexpr int kColumnPlotSize = 100;
constexpr int kRowPlotSize = 50;
constexpr uint8_t kNoCell = 255;

// The pixel interval of cells start ... start + span - 1 of a track; a start
// outside the track means its last cell, a negative span counts from the end.
void trackSpan(const CellTrack& track, int8_t start, int8_t span, int32_t* begin, int32_t* length);

// The cell a coordinate falls into (kNoCell outside); the coordinate becomes
// relative to that cell.
uint8_t trackCellAt(const CellTrack& track, int32_t* coordinate);
