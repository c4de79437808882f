// Tick steps, tick values and the label formats of the ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cwctype>
#include <limits>
#include <string>
#include <vector>

#include "plot/axes/axis_flags.h"
#include "plot/axes/label_format.h"
#include "plot/axes/tick_engine.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t series(int s) {
    return static_cast<uint32_t>(s) << AXF_STEP_SERIES_SHIFT;
}

std::vector<float> ticks(TickRange& r, uint32_t flags, int count, bool log = false) {
    FloatArray values;
    if (log) {
        generateLogTickValues(r, flags, count, values);
    } else {
        generateLinearTickValues(r, flags, count, values);
    }
    return std::vector<float>(values.begin(), values.end());
}

std::wstring format(uint32_t flags, float mn, float mx, wchar_t unit = 0) {
    wchar_t out[10];
    buildLabelFormatText(flags, mn, mx, unit, out);
    return out;
}

std::wstring print(const std::wstring& fmt, float x, wchar_t sep = L'.') {
    wchar_t buf[64];
    formatValueText(fmt.c_str(), x, sep, buf, 64);
    return buf;
}

TEST(NiceStep, Table) {
    struct Case {
        float x;
        int series;
        float expected;
    } cases[] = {
        {23, 2, 50},     {0.07f, 0, 0.1f},
        {0.5f, 0, 1},    {45, 3, 60},
        {0.7f, 3, 1},    {1.8f, 4, 1.8f},
        {2.0f, 4, 2.2f}, {1000, 2, 1000},
        {-23, 2, -20},   {0, 2, 0},
        {7, 1, 10},      {2.5f, 1, 3},
        {3, 5, 4},       {4, 6, 3.1415927f * 3.1415927f},
        {10, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " series " << c.series);
        EXPECT_NEAR(niceStep(c.x, series(c.series), +1), c.expected,
                    std::fabs(c.expected) * 1e-5f + 1e-7f);
    }
    EXPECT_EQ(niceStep(kNaN, 0, 1), 0.0f);
    // Where the power of the base underflows (60^-26), a step still comes out.
    for (int direction : {-1, 0, 1}) {
        float s = niceStep(1e-44f, series(3), direction);
        EXPECT_TRUE(std::isfinite(s) && s > 0) << direction << " gives " << s;
    }
    EXPECT_NEAR(niceStep(23, series(2), -1), 20, 1e-4);
    EXPECT_NEAR(niceStep(23, series(2), 0), 23, 1e-4);
}

TEST(Align, MultiplesAndPowers) {
    EXPECT_EQ(alignToMultiple(0.3f, 1), 1);
    EXPECT_EQ(alignToMultiple(0.3f, -1), 0);
    EXPECT_EQ(alignToMultiple(-0.3f, 1), 0);
    EXPECT_EQ(alignToMultiple(-0.3f, -1), -1);
    EXPECT_EQ(alignToMultiple(5.5f, 0), 5.5f);
    EXPECT_EQ(alignToMultiple(5.5f, kInf), 5.5f);
    EXPECT_EQ(alignToPower(2, 10), 10);
    EXPECT_EQ(alignToPower(2, -10), 1);
    // Exact powers must stay where they are although the logarithms round.
    EXPECT_EQ(alignToPower(1000, 10), 1000);
    EXPECT_EQ(alignToPower(1000, -10), 1000);
    EXPECT_EQ(alignToPower(-500, 10), -1000);
    EXPECT_EQ(alignToPower(-500, -10), -100);
}

TEST(LinearTicks, WholeStepsUpToTheEnd) {
    TickRange r = {0, 10, 0};
    std::vector<float> t = ticks(r, AXF_DEFAULT_Y, 20);
    ASSERT_EQ(t.size(), 11u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(t[static_cast<size_t>(i)], i);
    EXPECT_EQ(format(AXF_DEFAULT_Y, 0, 10), L"%.f");
}

TEST(LinearTicks, EndWithValue) {
    TickRange r = {0, 9.5f, 0};
    std::vector<float> with = ticks(r, AXF_DEFAULT_Y, 10);
    ASSERT_EQ(with.size(), 11u);
    EXPECT_EQ(with[9], 9);
    EXPECT_EQ(with.back(), 9.5f);
    EXPECT_EQ(print(format(AXF_DEFAULT_Y, 0, 9.5f), 9.5f), L"10");
    std::vector<float> without = ticks(r, AXF_DEFAULT_Y & ~AXF_END_WITH_VALUE, 10);
    ASSERT_EQ(without.size(), 10u);
    EXPECT_EQ(without.back(), 9);
}

TEST(LinearTicks, StartAndIntegralOptions) {
    uint32_t plain = AXF_VERTICAL;
    TickRange r = {0.3f, 9.7f, 0};
    std::vector<float> t = ticks(r, plain, 10);
    ASSERT_GE(t.size(), 2u);
    EXPECT_FLOAT_EQ(t[0], 0.3f);
    EXPECT_FLOAT_EQ(t[1], 1.3f);

    r = {0.3f, 9.7f, 0};
    t = ticks(r, plain | AXF_ZERO_VISIBLE, 10);
    EXPECT_EQ(t[0], 1);

    r = {0.3f, 9.7f, 0};
    t = ticks(r, plain | AXF_INTEGRAL_START | AXF_INTEGRAL_END, 10);
    EXPECT_EQ(r.rangeMin, 0);
    EXPECT_EQ(r.rangeMax, 10);
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(t.front(), 0);
    EXPECT_EQ(t.back(), 10);
}

TEST(LinearTicks, DegenerateRanges) {
    TickRange r = {5, 5, 0};
    EXPECT_EQ(ticks(r, AXF_DEFAULT_Y, 10), std::vector<float>{5});
    // An infinite end has no step: no ticks rather than a flood.
    r = {0, kInf, 0};
    EXPECT_TRUE(ticks(r, AXF_DEFAULT_Y, 10).empty());
    r = {-kInf, 0, 0};
    EXPECT_TRUE(ticks(r, AXF_DEFAULT_Y, 10).empty());
    r = {kNaN, 1, 0};
    EXPECT_TRUE(ticks(r, AXF_DEFAULT_Y, 10).empty());
    // The count bounds the ticks even when the minimum step is tiny.
    r = {0, 1e6f, 0};
    EXPECT_LE(ticks(r, AXF_DEFAULT_Y, 3).size(), 4u);
    // A step of 0.1 lands exactly on the end: no second tick a hair beside it.
    r = {0, 1, 0};
    std::vector<float> t = ticks(r, AXF_DEFAULT_Y, 10);
    EXPECT_EQ(t.size(), 11u);
    EXPECT_EQ(t.back(), 1.0f);
}

// Ticks are finite, rising strictly and inside the (possibly moved) range,
// with finite ends, or there are none.
void expectUsable(const std::vector<float>& t, const TickRange& r) {
    EXPECT_TRUE(std::isfinite(r.rangeMin));
    EXPECT_TRUE(std::isfinite(r.rangeMax));
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_TRUE(std::isfinite(t[i])) << i;
        EXPECT_GE(t[i], r.rangeMin) << i;
        EXPECT_LE(t[i], r.rangeMax) << i;
        if (i > 0) {
            EXPECT_GT(t[i], t[i - 1]) << i;
        }
    }
}

TEST(LinearTicks, EdgesOfFloat) {
    const float kMax = std::numeric_limits<float>::max();
    const uint32_t integral = AXF_DEFAULT_Y | AXF_INTEGRAL_START | AXF_INTEGRAL_END;
    struct Case {
        float mn, mx;
        uint32_t flags;
        size_t atLeast;
    } cases[] = {
        {0, 1.4e-45f, AXF_DEFAULT_Y, 2},     // the step underflowed to 0
        {1e8f, 1e8f + 8, AXF_DEFAULT_Y, 2},  // steps below the float spacing
        {1e8f, 1e8f + 8, AXF_VERTICAL, 1},  {1e38f, kMax, integral, 1},
        {-kMax, -1e38f, integral, 1},       {-kMax, kMax, integral, 1},
        {-kMax, kMax, AXF_DEFAULT_Y, 2},    {3e38f, kMax, integral | series(3), 1},
        {-1e-45f, 1e-45f, integral, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << " ... " << c.mx << " flags " << c.flags);
        for (int count : {1, 2, 5, 20}) {
            TickRange r = {c.mn, c.mx, 0};
            std::vector<float> t = ticks(r, c.flags, count);
            expectUsable(t, r);
            // Few ticks over the whole float range would need a step beyond it.
            if (count == 20) {
                EXPECT_GE(t.size(), c.atLeast);
            }
            EXPECT_LE(t.size(), static_cast<size_t>(count) + 1);
        }
    }
    TickRange r = {1e8f, 1e8f + 8, 0};
    EXPECT_EQ(ticks(r, AXF_DEFAULT_Y, 5), (std::vector<float>{1e8f, 1e8f + 8}));
}

TEST(LogTicks, EdgesOfFloat) {
    const float kMax = std::numeric_limits<float>::max();
    // The first power of ten at or above 1000.1 is 10000, not 1000.
    TickRange r = {1000.1f, 115269, 0};
    EXPECT_EQ(ticks(r, AXF_LOG, 6, true), (std::vector<float>{10000, 100000}));
    r = {999.9f, 1000, 0};
    EXPECT_EQ(ticks(r, AXF_LOG | AXF_INTEGRAL_START, 6, true), (std::vector<float>{100, 1000}));
    struct Case {
        float mn, mx;
    } cases[] = {{1e30f, kMax}, {-kMax, -1e30f}, {1e-45f, 1e-40f}, {1e-45f, kMax}};
    for (const Case& c : cases) {
        for (uint32_t flags :
             {uint32_t{AXF_LOG}, AXF_LOG | AXF_INTEGRAL_START | AXF_INTEGRAL_END}) {
            SCOPED_TRACE(testing::Message() << c.mn << " ... " << c.mx << " flags " << flags);
            r = {c.mn, c.mx, 0};
            expectUsable(ticks(r, flags, 6, true), r);
        }
    }
}

TEST(LogTicks, PowersOfTen) {
    TickRange r = {1, 1000, 0};
    EXPECT_EQ(ticks(r, AXF_LOG, 6, true), (std::vector<float>{1, 10, 100, 1000}));
    r = {2, 500, 0};
    EXPECT_EQ(ticks(r, AXF_LOG, 6, true), (std::vector<float>{10, 100}));
    r = {2, 500, 0};
    EXPECT_EQ(ticks(r, AXF_LOG | AXF_INTEGRAL_START, 6, true), (std::vector<float>{1, 10, 100}));
    EXPECT_EQ(r.rangeMin, 1);
    // Many decades on few ticks: at least one decade, more when needed.
    r = {1, 1e8f, 0};
    std::vector<float> t = ticks(r, AXF_LOG, 4, true);
    EXPECT_EQ(t, (std::vector<float>{1, 100, 1e4f, 1e6f, 1e8f}));
}

TEST(LogTicks, NegativeRangesWalkTowardsZero) {
    TickRange r = {-1000, -1, 0};
    EXPECT_EQ(ticks(r, AXF_LOG, 6, true), (std::vector<float>{-1000, -100, -10, -1}));
    r = {-500, -2, 0};
    EXPECT_EQ(ticks(r, AXF_LOG, 6, true), (std::vector<float>{-100, -10}));
    r = {-500, -2, 0};
    ticks(r, AXF_LOG | AXF_INTEGRAL_START | AXF_INTEGRAL_END, 6, true);
    EXPECT_EQ(r.rangeMin, -1000);
    EXPECT_EQ(r.rangeMax, -1);
    r = {-1, 1, 0};
    EXPECT_TRUE(ticks(r, AXF_LOG, 6, true).empty());
    r = {0, 100, 0};
    EXPECT_TRUE(ticks(r, AXF_LOG, 6, true).empty());
}

TEST(LabelFormat, LinearSpans) {
    struct Case {
        float mn, mx;
        const wchar_t* expected;
    } cases[] = {
        {0, 2e4f, L"%.f"},        {0, 2e5f, L"%.1g"},  {0, 0.5f, L"%.1f"},
        {0, 1e-6f, L"%.1g"},      {0, 10, L"%.f"},     {0, 1, L"%.1f"},
        {0, 0.1f, L"%.2f"},       {0, 0.01f, L"%.3f"}, {1000, 1000.001f, L"%.4f"},
        {1, 1.0000001f, L"%.8g"}, {5, 5, L"%.6g"},     {0, kInf, L"%.6g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << " ... " << c.mx);
        EXPECT_EQ(format(AXF_DEFAULT_Y, c.mn, c.mx), c.expected);
    }
    EXPECT_EQ(format(AXF_DEFAULT_Y, 0, 0.5f, L'\x00B0'), L"%.1f\x00B0");
}

TEST(LabelFormat, FixedDecimalsTellTheTicksApart) {
    struct Case {
        float mn, mx, step;
        const wchar_t* expected;
    } cases[] = {
        {0, 10, 1, L"%.f"},      {0, 10, 2, L"%.f"},          {0, 10, 0.5f, L"%.1f"},
        {0, 10, 0.25f, L"%.1f"}, {0, 10, 1.0f / 60, L"%.2f"}, {0, 1, 0.1f, L"%.1f"},
        {0, 10, 1e-9f, L"%.9g"}, {0, 2e5f, 0.5f, L"%.7g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << " ... " << c.mx << " step " << c.step);
        wchar_t out[16] = {};
        buildLabelFormatText(AXF_DEFAULT_Y, c.mn, c.mx, 0, out, c.step);
        EXPECT_STREQ(out, c.expected);
    }
    // Neighbouring ticks in steps of 0.5 no longer print alike.
    wchar_t out[16] = {};
    buildLabelFormatText(AXF_DEFAULT_Y, 0, 10, 0, out, 0.5f);
    EXPECT_NE(print(out, 0.5f), print(out, 1.0f));
}

std::vector<std::wstring> labels(const std::vector<float>& t, uint32_t flags, const TickRange& r) {
    wchar_t f[10];
    buildTickLabelFormat(flags, r.rangeMin, r.rangeMax, 0, t.data(), t.size(), f);
    std::vector<std::wstring> out;
    for (float v : t) {
        wchar_t buf[16];
        formatValueText(f, v, L'.', buf, 16);
        out.push_back(buf);
    }
    return out;
}

// Wide and narrow spans in "g" style, fixed formats past six decimals, ticks
// off the whole steps and an end tick beside the last step: no two
// neighbouring labels read alike.
TEST(LabelFormat, NeighbouringLabelsDiffer) {
    struct Case {
        float mn, mx;
        uint32_t flags;
        int count;
    } cases[] = {
        {0, 1e5f, AXF_DEFAULT_Y | series(3), 20},
        {0, 1e5f, AXF_DEFAULT_Y | series(2), 20},
        {0, 2e-7f, AXF_DEFAULT_Y | series(3), 20},
        {0, 2e-7f, AXF_DEFAULT_Y | series(2), 10},
        {0, 5e-6f, AXF_DEFAULT_Y | series(2), 20},
        {0.15f, 0.95f, AXF_VERTICAL | AXF_END_WITH_VALUE, 8},
        {0.5f, 9.5f, AXF_VERTICAL | AXF_END_WITH_VALUE, 9},
        {0, 9.05f, AXF_DEFAULT_Y, 10},
        {-3e4f, 4e5f, AXF_DEFAULT_Y | series(3), 30},
        {1e8f, 1e8f + 512, AXF_DEFAULT_Y, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << " ... " << c.mx << " count " << c.count);
        TickRange r = {c.mn, c.mx, 0};
        std::vector<float> t = ticks(r, c.flags, c.count);
        ASSERT_GE(t.size(), 2u);
        std::vector<std::wstring> l = labels(t, c.flags, r);
        for (size_t i = 1; i < l.size(); ++i)
            EXPECT_NE(l[i - 1], l[i]) << t[i - 1] << " and " << t[i];
    }
    // Series 3 on 0 ... 1e5 steps by 7200; 36000 and 43200 used to read "4e+04".
    TickRange r = {0, 1e5f, 0};
    std::vector<float> t = ticks(r, AXF_DEFAULT_Y | series(3), 20);
    ASSERT_GE(t.size(), 7u);
    EXPECT_EQ(t[5], 36000);
    EXPECT_EQ(t[6], 43200);
    // The end tick takes the place of a whole step that reads like it.
    r = {0, 9.05f, 0};
    t = ticks(r, AXF_DEFAULT_Y, 10);
    EXPECT_EQ(t.back(), 9.05f);
    EXPECT_EQ(t[t.size() - 2], 8);
    EXPECT_EQ(labels(t, AXF_DEFAULT_Y, r).back(), L"9");
    // Normal ranges keep their plain labels.
    r = {0, 10, 0};
    t = ticks(r, AXF_DEFAULT_Y, 20);
    EXPECT_EQ(labels(t, AXF_DEFAULT_Y, r)[3], L"3");
}

// A unit symbol goes behind every label; "%" is printed, not a conversion,
// and a "." unit is no decimal point.
TEST(LabelFormat, EveryUnitSymbolShowsBehindTheNumber) {
    std::vector<wchar_t> units = {L'\x00B0'};
    for (wchar_t c = 0x20; c < 0x7F; ++c) {
        if (!std::iswalnum(c))
            units.push_back(c);
    }
    for (wchar_t u : units) {
        SCOPED_TRACE(testing::Message() << "unit " << static_cast<int>(u));
        std::wstring unit(1, u);
        EXPECT_EQ(print(format(AXF_DEFAULT_Y, 0, 0.5f, u), 0.3f), L"0.3" + unit);
        EXPECT_EQ(print(format(AXF_DEFAULT_Y, 0, 0.5f, u), 0.3f, L','), L"0,3" + unit);
        EXPECT_EQ(print(format(AXF_DEFAULT_Y, 0, 2e4f, u), 12345, L','), L"12345" + unit);
        EXPECT_EQ(print(format(AXF_DEFAULT_Y, 0, 2e5f, u), 4e5f),
                  print(format(AXF_DEFAULT_Y, 0, 2e5f), 4e5f) + unit);
    }
    EXPECT_EQ(format(AXF_DEFAULT_Y, 0, 10, L'%'), L"%.f%%");
}

TEST(LabelFormat, LogarithmicTicksReadExactly) {
    struct Case {
        float mn, mx;
        std::vector<float> values;
        std::vector<std::wstring> labels;
    } cases[] = {
        {1, 100, {1, 10, 100}, {L"1", L"10", L"100"}},
        {0.01f, 1, {0.01f, 0.1f, 1}, {L"0.01", L"0.10", L"1.00"}},
        {0.5f, 20, {1, 10}, {L"1", L"10"}},
        {1, 1e6f, {1, 1000, 1e6f}, {L"1", L"1000", L"1e+06"}},
        {1e-5f, 1, {1e-5f, 1}, {L"1e-05", L"1"}},
    };
    for (const Case& c : cases) {
        std::wstring f = format(AXF_LOG, c.mn, c.mx);
        for (size_t i = 0; i < c.values.size(); ++i) {
            std::wstring got = print(f, c.values[i]);
            // Exponents print with two or three digits depending on the runtime.
            if (got.find(L"e+0") != std::wstring::npos || got.find(L"e-0") != std::wstring::npos) {
                size_t e = got.find(L'e');
                if (got.size() - e == 5)
                    got.erase(e + 2, 1);
            }
            EXPECT_EQ(got, c.labels[i]) << c.mn << " ... " << c.mx;
        }
    }
}

// A label that reads as zero once rounded has no sign: -0.0 (a range end
// aligned from just below zero) and a value rounded away must not read "-0".
TEST(LabelFormat, NoLabelReadsMinusZero) {
    struct Case {
        const wchar_t* format;
        float x;
        const wchar_t* label;
    } cases[] = {
        {L"%.f", -0.0f, L"0"},
        {L"%.3f", -0.0f, L"0,000"},
        {L"%.3f", -1e-9f, L"0,000"},
        {L"%.6g", -0.0f, L"0"},
        {L"%.1f\x00B5", -0.0f, L"0,0\x00B5"},
        {L"%.f%%", -0.0f, L"0%"},
        {L"%.1f-", -0.0f, L"0,0-"},
        // A digit that is not zero keeps its sign.
        {L"%.3f", -0.0005f, L"-0,001"},
        {L"%.3g", -1e-9f, L"-1e-09"},
        {L"%.1f", -0.5f, L"-0,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.x);
        std::wstring got = print(c.format, c.x, L',');
        // Exponents print with two or three digits depending on the runtime.
        if (got == L"-1e-009")
            got = L"-1e-09";
        EXPECT_EQ(got, c.label);
    }
    // The tick engine on -1 ... 0.00827 with one tick a cell aligns the first
    // tick to -0.0, which must not read "-0,000".
    TickRange r = {-1, 0.00827f, 0};
    std::vector<float> t = ticks(r, AXF_DEFAULT_Y, 1);
    ASSERT_FALSE(t.empty());
    wchar_t f[10];
    buildTickLabelFormat(AXF_DEFAULT_Y, r.rangeMin, r.rangeMax, 0, t.data(), t.size(), f);
    for (float v : t) {
        std::wstring label = print(f, v, L',');
        EXPECT_NE(label.substr(0, 2), L"-0") << v << " reads " << label;
    }
}

// Ticks of a logarithmic axis are powers of ten; a fixed-decimal format must
// show the smallest of them, or switch to one that can. The format alone,
// before any tick list refines it, already tells the ticks apart.
TEST(LabelFormat, LogarithmicFormatsTellTheirTicksApart) {
    struct Case {
        float mn, mx;
        wchar_t unit;
    } cases[] = {
        {-1e-13f, -1e-14f, L'\x00B5'},
        {1e-14f, 1e-13f, L'\x00B5'},
        {1e-9f, 1e-7f, 0},
        {1e-7f, 1e-5f, 0},
        {-1e-6f, -1e-8f, 0},
        {1e-6f, 1e-4f, 0},
        {1e14f, 1e16f, 0},
        {-1e16f, -1e15f, L'V'},
        {1e6f, 1e8f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mn << " ... " << c.mx);
        TickRange r = {c.mn, c.mx, 0};
        std::vector<float> t = ticks(r, AXF_LOG, 6, true);
        ASSERT_GE(t.size(), 2u);
        wchar_t f[10];
        buildLabelFormatText(AXF_LOG, r.rangeMin, r.rangeMax, c.unit, f);
        std::vector<std::wstring> l;
        for (float v : t) {
            wchar_t buf[16];
            formatValueText(f, v, L',', buf, 16);
            l.push_back(buf);
            // No tick of a logarithmic axis is zero.
            EXPECT_NE(std::wcspbrk(buf, L"123456789"), nullptr) << v << " reads " << buf;
        }
        for (size_t i = 1; i < l.size(); ++i)
            EXPECT_NE(l[i - 1], l[i]) << f << ": " << t[i - 1] << " and " << t[i];
    }
    // Where a fixed format fits, it stays.
    EXPECT_EQ(format(AXF_LOG, 1e-6f, 1e-4f), L"%.6f");
    EXPECT_EQ(format(AXF_LOG, 1, 100), L"%.f");
}

TEST(FormatValue, DecimalSeparator) {
    EXPECT_EQ(print(L"%.1f", 2.5f, L','), L"2,5");
    std::wstring g = print(L"%.3g", 1.5e-7f, L',');
    EXPECT_EQ(g.substr(0, 4), L"1,5e");
    EXPECT_EQ(g.find(L'.'), std::wstring::npos);
    wchar_t small[4];
    formatValueText(L"%.f", 123456.0f, L'.', small, 4);
    EXPECT_EQ(small[3], 0);
}

TEST(WidenToMinimumStep, Cases) {
    struct Case {
        float mn, mx, emn, emx;
    } cases[] = {
        {2, 5, 0, 10},  {-3, 1, -5, 5},    {20, 25, 15, 25},  {-30, -28, -30, -20},
        {0, 12, 0, 12}, {-9, 0.5f, -9, 1}, {-0.5f, 9, -1, 9},
    };
    for (const Case& c : cases) {
        TickRange r = {c.mn, c.mx, 1};
        widenToMinimumStep(r, 10);
        EXPECT_EQ(r.rangeMin, c.emn) << c.mn << " ... " << c.mx;
        EXPECT_EQ(r.rangeMax, c.emx) << c.mn << " ... " << c.mx;
    }
    // A width beyond the float range cannot be had: the range stays.
    TickRange huge = {0, 1.5e-36f, 3.3e38f};
    widenToMinimumStep(huge, 122);
    EXPECT_EQ(huge.rangeMin, 0);
    EXPECT_EQ(huge.rangeMax, 1.5e-36f);
    TickRange untouched = {2, 5, 0};
    widenToMinimumStep(untouched, 10);
    EXPECT_EQ(untouched.rangeMax, 5);
    untouched = {2, 5, 1};
    widenToMinimumStep(untouched, 2);
    EXPECT_EQ(untouched.rangeMax, 5);
}

}  // namespace
