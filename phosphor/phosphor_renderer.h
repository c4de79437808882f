#pragma once

// The phosphor renderer's state and stages, free of any Windows header: the
// program hands it a blit of its own, the tests one that keeps the pixels.

#include <cstddef>
#include <cstdint>

#include "phosphor/phosphor_kernels.h"

// Shared with the window code, which pans and zooms it.
extern ViewTransform view;
// A Windows colour value: red in the low byte, then green, then blue.
extern uint32_t curveColour;
// The test curve, 1000 points per pixel column of the widest client area so
// far; pointCapacity is a multiple of 8 and only grows.
extern CurvePoint* pointBuffer;
extern size_t pointCapacity;
// Ticks per second of the platform's counter, for the stage timings.
extern int64_t counterFrequency;

constexpr uint32_t kInitialColour = 0x0000FFFF;  // yellow
constexpr int kPointsPerColumn = 1000;
// The columns of an 8K display: 62.5 MByte of address space, whose pages are
// committed only as far as the window has been wide.
constexpr int kReservedColumns = 8192;

// The curve's point i: x advances 1/1000 per point; y oscillates 10 radians
// per x unit with amplitude 80, modulated by 25 % at 0.1 radian per x unit.
CurvePoint curvePoint(size_t i);
// The points [first, first + count) into out, the same bits as curvePoint.
void curvePoints(size_t first, size_t count, CurvePoint* out);

// Makes pointBuffer hold the curve for n pixel columns. Does nothing when it
// already holds enough points; otherwise grows it, computes only the new
// points and prints the time taken. The buffer lies at the start of a
// reservation of address space for at least kReservedColumns columns, and
// grows there without moving; only a curve wider than its reservation moves
// to a new one, with room for twice its width. A failed growth keeps the
// narrower curve and says so.
void calcpoints(int n);
void releasePoints();

// Receives the finished image plane; only its left `width` columns are shown.
using FrameBlit = void (*)(void* target, const Plane& image, int width, int height);

// One frame of width x height pixels from an empty intensity plane: the
// accumulation, the colour mapping and the blit, each timed (as wall time,
// whatever the threads) and printed. The planes are kept for the next frame
// of the same size and cleared for each; a frame shares its stages out over
// frameThreads(width, height) threads. Draws nothing without a curve or when
// a plane cannot be allocated.
void renderFrameWith(int width, int height, FrameBlit blit, void* target);
// Frees the kept planes and ends the frame threads.
void releaseFrame();

// Formats one output line (at most 253 characters, then CR LF) and hands it
// to the platform's sink.
void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints the processor's vector features, one "name: Ja/Nein" line each.
void reportCpuFeatures();

// Zooms about the cursor (cx, cy) by one wheel message: the plain wheel
// scales x, Shift scales y as well and Ctrl keeps x. Returns false when the
// delta is 0 and nothing needs repainting. Scales stay within
// [kMinScale, kMaxScale], so the view stays finite and can always be zoomed back.
bool zoomView(ViewTransform& transform, int cx, int cy, int wheelDelta, bool control, bool shift);
constexpr float kMinScale = 1.0f / 65536.0f;
constexpr float kMaxScale = 65536.0f;
