#pragma once

// The printf formats of tick labels and the printing of a value with one.
// No window system here.

#include <cstddef>
#include <cstdint>

// labelFormat of an axis: "%", ".", an optional precision digit, "f" or "g",
// an optional unit symbol; `out` holds at least 10 characters. A fixed-point
// format gets enough decimals to tell ticks `tickStep` apart (0: not known).
void buildLabelFormatText(uint32_t flags,
                          float rangeMin,
                          float rangeMax,
                          wchar_t unitSymbol,
                          wchar_t* out,
                          float tickStep = 0.0f);

// The label format for a list of ticks: as above with their first gap as the
// step, then with more digits until no two neighbouring labels read alike.
void buildTickLabelFormat(uint32_t flags,
                          float rangeMin,
                          float rangeMax,
                          wchar_t unitSymbol,
                          const float* ticks,
                          size_t count,
                          wchar_t* out);

// Prints x with the label format and puts the decimal separator in place of
// the first '.'. Returns what the printf call returned; the buffer is always
// terminated when capacity > 0.
int formatValueText(const wchar_t* format,
                    float x,
                    wchar_t decimalSeparator,
                    wchar_t* buffer,
                    size_t capacity);
