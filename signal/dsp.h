#pragma once

#include <cstdint>

#include "common/growable_array.h"

// The numeric layer under the block and phase evaluation. Everything is single
// precision; no Windows header, so the same code is tested natively.

// Element operations, passed to the cyclic combinators.
void addTo(Complex& a, Complex b);
void subtractFrom(Complex& a, Complex b);
void assignReal(Complex& a, float v);
void scaleBy(Complex& a, float v);
float realPart(Complex c);
float imagPart(Complex c);
float magnitude(Complex c);

using ComplexOperation = void (*)(Complex&, Complex);
using RealOperation = void (*)(Complex&, float);
using ComplexToFloat = float (*)(Complex);

// The target's length governs; the operand is read cyclically (a longer one is
// used only up to the target's length, a shorter one repeats). An empty
// operand leaves the target unchanged.
void applyCyclic(ComplexArray& target, ComplexOperation op, const ComplexArray& operand);
void applyCyclicReal(ComplexArray& target, RealOperation op, const FloatArray& operand);

// New arrays of the source's length; empty when the storage cannot be had.
// An empty operand multiplies by one, so the result is a copy of the source.
FloatArray productCyclic(const FloatArray& source, const FloatArray& operand);
FloatArray mapToFloat(const ComplexArray& source, ComplexToFloat fn);

// Radians in (-pi, pi]; (0, 0) gives 0.
float phaseOf(Complex c);
// x * (k / 2pi); k = 360 turns radians into degrees, k = 0 leaves x alone.
float angleScaled(float x, int k);
// Folds by whole half turns into [-pi/2, pi/2). NaN and infinities give NaN.
float foldHalfTurn(float x);
// NaN gives lo.
float clamp(float x, float lo, float hi);
// With k != 0 the angle is given in 1/k turns.
Complex fromPolar(float amplitude, float angle, int k);

// True for the lengths the transform takes: powers of two from 1 up.
bool isPowerOfTwo(size_t n);

// Forward DFT in place, unscaled, negative exponent, bins in natural order.
// Refuses (false, data unchanged) a length that is not a power of two, and
// a long transform whose scratch copy cannot be allocated.
bool fft(ComplexArray& data);
// Spectrum of a real signal; empty when the length is refused or storage fails.
ComplexArray realSpectrum(const FloatArray& x);

// Symmetric Blackman window. Rebuilt only when the length changes; false
// leaves the window as it was.
bool makeBlackman(FloatArray& window, int n);

// A rectangle with raised-sine edges r samples wide centred on a and b.
struct GateWindow {
    FloatArray values;
    int32_t riseCentre = 0;
    int32_t fallCentre = 0;
};

// Clamps a and b so both ramps fit; refuses inconsistent arguments without
// touching the window. A window that already has length n is kept as it is.
bool makeGate(GateWindow& window, int n, int a, int b, int r);
// The window's mean value; 0 for an empty window.
float gateGain(const GateWindow& window);

// sin(i * f * 2pi + phase) * amplitude, f in cycles per sample.
FloatArray synthSine(int n, float f, float phase, float amplitude);
