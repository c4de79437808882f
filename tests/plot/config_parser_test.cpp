// The configuration language read against a recording target.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "plot/axes/axis_flags.h"
#include "plot/config_parser.h"

namespace {

struct RecordedAxis {
    uint32_t flags;
    int cell;
    int rawCell;  // as the text left it, before the grid clamps it
    std::wstring name, unit;
};

struct RecordedTrace {
    int index, xAxis, yAxis;
    uint32_t colour;
    std::wstring name;
};

// Keeps what the text creates; cells are chosen as the plot does, with one
// plot cell per direction to start with.
class Recorder : public ConfigTarget {
  public:
    int axisCount() const override { return static_cast<int>(axes.size()); }
    const wchar_t* axisName(int i) const override {
        return axes[static_cast<size_t>(i)].name.c_str();
    }
    bool makeAxis(AxisTemplate& t) override {
        if (axes.size() >= static_cast<size_t>(kMaxAxes))
            return false;
        int raw = static_cast<uint8_t>(t.cell);
        int& cells = (t.flags & AXF_VERTICAL) ? rows : columns;
        if (t.cell == cells)
            ++cells;
        if (static_cast<uint8_t>(t.cell) >= cells)
            t.cell = 0;
        axes.push_back({t.flags, t.cell, raw, t.name.c_str(), t.unit.c_str()});
        return true;
    }
    bool makeTrace(TraceDescriptor& d) override {
        if (d.traceIndex < 0 || d.traceIndex > static_cast<int>(traces.size())) {
            d.traceIndex = static_cast<int8_t>(traces.size());
        }
        traces.push_back({d.traceIndex, d.xAxisIndex, d.yAxisIndex, d.lineColour, d.name});
        return true;
    }
    void setText(const wchar_t* run, size_t length) override { text.assign(run, length); }

    std::vector<RecordedAxis> axes;
    std::vector<RecordedTrace> traces;
    std::wstring text = L"<unset>";
    int columns = 1;
    int rows = 1;
};

Recorder parse(const std::wstring& text) {
    Recorder r;
    parseConfigText(r, text.c_str());
    return r;
}

const wchar_t kIqText[] =
    L"\002Sample\003Wert\004i\004q\003Fenster\004\0212w1\004\0212w2\004\004\004\004\003Amplitude"
    L"\v1\004\0213\004\0213\003Phase\t\x00B0\004\0214\004\0214";

TEST(ConfigText, UpperPlotOfTheMainDialog) {
    Recorder r = parse(kIqText);
    ASSERT_EQ(r.axes.size(), 5u);
    const wchar_t* names[] = {L"Sample", L"Wert", L"Fenster", L"Amplitude", L"Phase"};
    int cells[] = {0, 0, 0, 1, 1};
    bool farSide[] = {true, false, true, false, true};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.axes[i].name, names[i]);
        EXPECT_EQ(r.axes[i].cell, cells[i]) << i;
        EXPECT_EQ((r.axes[i].flags & AXF_FAR_SIDE) != 0, farSide[i]) << i;
        EXPECT_EQ((r.axes[i].flags & AXF_VERTICAL) != 0, i > 0) << i;
    }
    EXPECT_EQ(r.axes[4].unit, L"\x00B0");
    EXPECT_EQ(r.rows, 2);
    ASSERT_EQ(r.traces.size(), 12u);
    int yAxes[] = {-1, -1, 2, 2, -1, -1, -1, -1, 3, 3, 4, 4};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(r.traces[i].index, static_cast<int>(i));
        EXPECT_EQ(r.traces[i].colour, TRACE_COLOURS[i & 3]) << i;
        EXPECT_EQ(r.traces[i].yAxis, yAxes[i]) << i;
        EXPECT_EQ(r.traces[i].xAxis, -1) << i;
    }
    EXPECT_EQ(r.traces[0].name, L"i");
    EXPECT_EQ(r.traces[1].name, L"q");
    EXPECT_EQ(r.traces[2].name, L"");
    EXPECT_EQ(r.text, L"<unset>");
}

TEST(ConfigText, LowerPlotOfTheMainDialog) {
    Recorder r = parse(L"\002Zeit\ts\003Abstand\tmm");
    ASSERT_EQ(r.axes.size(), 2u);
    EXPECT_EQ(r.axes[0].name, L"Zeit");
    EXPECT_EQ(r.axes[0].unit, L"s");
    EXPECT_EQ(r.axes[0].flags, AXF_DEFAULT_X);
    EXPECT_EQ(r.axes[1].name, L"Abstand");
    EXPECT_EQ(r.axes[1].unit, L"mm");
    EXPECT_EQ(r.axes[1].flags, AXF_DEFAULT_Y);
    EXPECT_TRUE(r.traces.empty());
}

TEST(ConfigText, PlainTextAndEmptyText) {
    Recorder empty = parse(L"");
    EXPECT_TRUE(empty.axes.empty());
    EXPECT_TRUE(empty.traces.empty());
    EXPECT_EQ(empty.text, L"<unset>");
    Recorder plain = parse(L"Hallo Welt");
    EXPECT_TRUE(plain.axes.empty());
    EXPECT_EQ(plain.text, L"Hallo Welt");
    // Options do not matter in a plain section; an empty run empties the text.
    EXPECT_EQ(parse(L"\005\tabc").text, L"abc");
    EXPECT_EQ(parse(L"abc\001").text, L"");
}

TEST(ConfigText, OptionValues) {
    struct Case {
        const wchar_t* text;
        int cell;
        size_t axes;
    } cases[] = {
        {L"\002X\v\002\003Y", 2, 2},  // the code after an empty option run is its value
        {L"\002X\v", 0, 1},           // text ends after the option: value 0
        {L"\002X\v300", 44, 1},       // only the low 8 bits count
        {L"\002X\v0x3", 3, 1},       {L"\002X\v010", 8, 1}, {L"\002X\v-1", 255, 1},  // "any" again
        {L"\002X\v1", 1, 1},
    };
    for (const Case& c : cases) {
        Recorder r = parse(c.text);
        ASSERT_EQ(r.axes.size(), c.axes) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(r.axes[0].rawCell, c.cell) << testing::PrintToString(std::wstring(c.text));
    }
    // The value itself, before the plot chooses: a trace index keeps all 8 bits.
    Recorder r = parse(L"\004\021300\004\0200x10\004\021Wert");
    ASSERT_EQ(r.traces.size(), 3u);
    EXPECT_EQ(r.traces[0].yAxis, 44);
    EXPECT_EQ(r.traces[1].xAxis, 16);
    EXPECT_EQ(r.traces[2].yAxis, 0);  // no axis of that name, no number
    Recorder named = parse(L"\002A\003B\004\021B\004\021B2");
    EXPECT_EQ(named.traces[0].yAxis, 1);
    EXPECT_EQ(named.traces[1].yAxis, 0);
}

TEST(ConfigText, OptionsWithoutMeaningAreSkipped) {
    Recorder r = parse(L"\002X\020skip\t s\n ignored\003Y\v1\004T\t nothing\v 7");
    ASSERT_EQ(r.axes.size(), 2u);
    EXPECT_EQ(r.axes[0].name, L"X");
    EXPECT_EQ(r.axes[0].unit, L" s");
    ASSERT_EQ(r.traces.size(), 1u);
    EXPECT_EQ(r.traces[0].name, L"T");
    EXPECT_EQ(r.text, L"<unset>");
}

TEST(ConfigText, AxesOfOneDirectionAlternateSides) {
    Recorder r = parse(L"\002A\002B\002C\003D\003E\003F\003G\v1");
    ASSERT_EQ(r.axes.size(), 7u);
    bool farSide[] = {true, false, true, false, true, false, false};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ((r.axes[i].flags & AXF_FAR_SIDE) != 0, farSide[i]) << i;
    }
    EXPECT_EQ(r.axes[6].cell, 1);
}

// A trace names its axes by a signed byte: the text stops at the axis the
// plot refuses instead of going on with sections that would misname axes.
TEST(ConfigText, StopsAtTheAxisPastTheLastIndex) {
    std::wstring text(130, L'\003');
    text += L"\004T\002X";
    Recorder r = parse(text);
    EXPECT_EQ(r.axes.size(), 128u);
    EXPECT_TRUE(r.traces.empty());
    Recorder fits = parse(std::wstring(127, L'\003') + L"\002X\004T");
    EXPECT_EQ(fits.axes.size(), 128u);
    EXPECT_EQ(fits.traces.size(), 1u);
}

TEST(ParseBase0, LikeWcstoul) {
    struct Case {
        const wchar_t* run;
        unsigned long value;
        size_t used;
    } cases[] = {{L"12", 12, 2},
                 {L"0x1F", 31, 4},
                 {L"017", 15, 3},
                 {L"09", 0, 1},
                 {L"2w1", 2, 1},
                 {L"w", 0, 0},
                 {L"-1", 0xFFFFFFFFul, 2},
                 {L" 5", 5, 2},
                 {L"0x", 0, 1},
                 {L"99999999999", 0xFFFFFFFFul, 11}};
    for (const Case& c : cases) {
        size_t used = 99;
        std::wstring run = c.run;
        EXPECT_EQ(parseBase0(run.data(), run.size(), &used), c.value)
            << testing::PrintToString(run);
        EXPECT_EQ(used, c.used) << testing::PrintToString(run);
    }
}

// Random and mutated texts: none may crash, hang or read past its end (the
// sanitizers of the native build watch the reads).
TEST(ConfigTextFuzz, NoTextBreaksTheParser) {
    std::mt19937 rng(12345);
    const std::wstring seed = kIqText;
    const wchar_t alphabet[] = L"0123456789xXabwW-+ \x00B0";
    auto start = std::chrono::steady_clock::now();
    int texts = 0;
    for (int round = 0; round < 30000; ++round) {
        std::wstring text;
        if (round % 2) {
            text = seed;
            int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && !text.empty(); ++e) {
                size_t at = rng() % text.size();
                switch (rng() % 3) {
                    case 0:
                        text[at] = static_cast<wchar_t>(1 + rng() % 40);
                        break;
                    case 1:
                        text.erase(at, 1 + rng() % 4);
                        break;
                    default:
                        text.insert(at, 1, static_cast<wchar_t>(1 + rng() % 31));
                        break;
                }
            }
        } else {
            size_t len = rng() % 64;
            for (size_t i = 0; i < len; ++i) {
                text += rng() % 2 ? static_cast<wchar_t>(1 + rng() % 31)
                                  : alphabet[rng() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
            }
        }
        // The exact length: any read beyond the terminator is an overrun.
        std::vector<wchar_t> exact(text.begin(), text.end());
        exact.push_back(0);
        Recorder r;
        parseConfigText(r, exact.data());
        ASSERT_LE(r.axes.size(), text.size() + 1);
        ASSERT_LE(r.traces.size(), text.size() + 1);
        ++texts;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3))
            break;
    }
    EXPECT_GT(texts, 500);
}

}  // namespace
