#pragma once

#include <cstddef>

// Single-precision elementary functions of our own, so that the native build
// and the MinGW build compute the same bits (the two C libraries differ in the
// last bit of sinf, cosf and atan2f). Each is evaluated in double precision
// from an exact or near-exact argument reduction and rounded to float once,
// which gives the correctly rounded result for all but a handful of
// arguments. Special values follow the C library's rules: NaN in, NaN out;
// sin and cos of an infinity are NaN; sin(-0) is -0; hypot of an infinity is
// +inf even beside a NaN; atan2 treats signed zeros and infinities as C does.
// Built with -ffp-contract=off and without any C library transcendental.
namespace fmath {

float sin(float x);
float cos(float x);
void sinCos(float x, float* s, float* c);
float atan2(float y, float x);
float hypot(float x, float y);

// out[i] = sin(in[i]) for i < n, bit for bit the same as fmath::sin, two
// lanes at a time. in and out may be the same array.
void sinBlock(const float* in, float* out, size_t n);

}  // namespace fmath
