#pragma once

// The stages of one frame shared out over kept threads, each with the bits of
// the same stage on one thread: the accumulation by bands of columns (every
// cell receives its deposits in the points' order, from the one thread that
// owns its column), the clearing and the colour mapping by bands of rows.
// The image plane is written, never read, so a frame clears only the
// intensity plane.

#include <cstddef>
#include <cstdint>

#include "phosphor/phosphor_kernels.h"

// Threads for a frame of width x height pixels: the processor's cores (at
// most FrameWorkers::kMaxParts), fewer for a window too narrow to gain from
// them, one for the smallest. setFrameThreads(n) with n > 0 fixes the count
// for every frame size, 0 returns to the choice by size.
unsigned frameThreads(int width, int height);
void setFrameThreads(unsigned threads);

// Points to a chunk of the accumulation's first pass, which finds the columns
// each chunk of points reaches so that a band's thread visits only the chunks
// that reach its band.
constexpr size_t kPointsPerChunk = 256;
inline size_t chunkCount(size_t points) {
    return (points + kPointsPerChunk - 1) / kPointsPerChunk;
}

// The intensity plane to zero. The image plane needs no clearing: the colour
// mapping stores its pixels.
void clearIntensity(const Plane& intensity, unsigned threads);
// The same on the kept threads alone, while the calling thread goes on (it
// blits the picture meanwhile); finishClearing() returns once the plane is
// zero. With one thread the plane is cleared by finishClearing itself.
void startClearing(const Plane& intensity, unsigned threads);
void finishClearing();

// What the accumulation may assume of the points' order: with RISING_X a
// chunk's columns follow from its first and last point, without reading the
// others (the curve's 8 bytes a point come from memory, not from a cache).
enum class PointOrder { ANY, RISING_X };

// addPoints on `threads` threads, the same plane and maximum bit for bit.
// `spans` holds chunkCount(count) entries of scratch; it is not needed for
// one thread.
float accumulatePoints(const Plane& intensity,
                       const CurvePoint* points,
                       size_t count,
                       const ViewTransform& view,
                       unsigned threads,
                       ColumnSpan* spans,
                       PointOrder order = PointOrder::ANY);

// addColors onto an image of zeros on `threads` threads, the same picture bit
// for bit; what the image held before is not read.
void colourPlanes(const Plane& image,
                  const Plane& intensity,
                  uint32_t colour,
                  float inverse,
                  unsigned threads);

// Ends the kept threads; the next frame on several threads starts them again.
void stopFrameThreads();
