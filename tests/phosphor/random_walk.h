#pragma once

// Random walks of curve points on a small plane (20 × 12 cells with a margin
// outside): jumps anywhere, steps of a row or columns aside, and points that
// hardly move, so that neighbouring deposits meet in every relation. The
// same seed gives the same points in every build.

#include <vector>

#include "phosphor/phosphor_kernels.h"

class RandomWalk {
  public:
    explicit RandomWalk(unsigned seed) : seed_(seed) {}

    // Fills `points` with one walk from the plane's middle; a sideways step
    // spans up to ±`sidewaysHundredths` / 200 columns.
    void fill(std::vector<CurvePoint>& points, int sidewaysHundredths) {
        CurvePoint at = {10.0f, 6.0f};
        for (CurvePoint& p : points) {
            switch (next() % 6) {
                case 0:  // anywhere, a margin outside included
                    at = {next() % 4000 * 0.01f - 3.0f, next() % 1800 * 0.01f - 3.0f};
                    break;
                case 1:  // a small step: mostly the same cells or a row aside
                    at.y += (static_cast<int>(next() % 300) - 150) * 0.01f;
                    break;
                case 2:  // columns aside
                    at.x +=
                        (static_cast<int>(next() % sidewaysHundredths) - sidewaysHundredths / 2) *
                        0.01f;
                    break;
                default:  // hardly moving
                    at.x += (static_cast<int>(next() % 21) - 10) * 0.001f;
                    at.y += (static_cast<int>(next() % 21) - 10) * 0.001f;
                    break;
            }
            p = at;
        }
    }

  private:
    unsigned next() {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 8) & 0xFFFF;
    }

    unsigned seed_;
};
