// The configuration language against a plot model that attaches traces the
// way the plot control does. Property: every trace names existing axes of
// the right direction, and no plot holds more axes than a trace can name.
#include <cstdint>
#include <string>
#include <vector>

#include "plot/axes/axis_flags.h"
#include "plot/config_parser.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct ModelAxis {
    uint32_t flags;
    int8_t index;
    int8_t cell;
    std::wstring name;
};

// Axis creation and trace attachment as the plot does them, without the
// window: matching by direction and kind, index and cell where given; a new
// axis where none matches; nothing past kMaxAxes.
class PlotModel : public ConfigTarget {
  public:
    int axisCount() const override { return static_cast<int>(axes.size()); }
    const wchar_t* axisName(int i) const override {
        return axes[static_cast<size_t>(i)].name.c_str();
    }
    bool makeAxis(AxisTemplate& t) override { return make(t.flags, t.cell, t.name.c_str()); }
    bool makeTrace(TraceDescriptor& d) override {
        int count = static_cast<int>(traces.size());
        if (d.traceIndex < 0 || d.traceIndex > count)
            d.traceIndex = static_cast<int8_t>(count);
        int8_t x = attach(AXF_FAR_SIDE, d.xAxisIndex, d.xCell);
        if (x < 0)
            return false;
        int8_t y = attach(AXF_VERTICAL | AXF_MIN_AT_FAR_END, d.yAxisIndex, d.yCell);
        if (y < 0)
            return false;
        traces.push_back({x, y});
        return true;
    }
    void setText(const wchar_t*, size_t) override {}

    std::vector<ModelAxis> axes;
    struct ModelTrace {
        int8_t xAxis, yAxis;  // as the descriptor's signed bytes store them
    };
    std::vector<ModelTrace> traces;

  private:
    bool make(uint32_t flags, int8_t cell, const wchar_t* name) {
        if (axes.size() >= static_cast<size_t>(kMaxAxes))
            return false;
        axes.push_back(
            {flags, static_cast<int8_t>(axes.size()), cell < 0 ? int8_t{0} : cell, name});
        return true;
    }
    int8_t attach(uint32_t flags, int8_t index, int8_t cell) {
        for (const ModelAxis& a : axes) {
            if (((a.flags ^ flags) & AXF_KIND_MASK) != 0)
                continue;
            if (index >= 0 && index != a.index)
                continue;
            if (cell >= 0 && cell != a.cell)
                continue;
            return a.index;
        }
        if (!make(flags, cell, L""))
            return -1;
        // Stored in the descriptor's signed byte, as the plot stores it.
        return static_cast<int8_t>(axes.size() - 1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One byte per code unit: control codes, ASCII and Latin-1 (the degree
    // sign of the units); a zero byte ends the text as its terminator would.
    std::vector<wchar_t> text;
    text.reserve(size + 1);
    for (size_t i = 0; i < size && data[i] != 0; ++i)
        text.push_back(static_cast<wchar_t>(data[i]));
    text.push_back(0);
    PlotModel plot;
    parseConfigText(plot, text.data());
    fuzz::check(plot.axes.size() <= static_cast<size_t>(kMaxAxes), "at most kMaxAxes axes");
    for (const PlotModel::ModelTrace& t : plot.traces) {
        fuzz::check(t.xAxis >= 0 && static_cast<size_t>(t.xAxis) < plot.axes.size(),
                    "the x-axis index names an axis");
        fuzz::check(t.yAxis >= 0 && static_cast<size_t>(t.yAxis) < plot.axes.size(),
                    "the y-axis index names an axis");
        fuzz::check(!(plot.axes[static_cast<size_t>(t.xAxis)].flags & AXF_VERTICAL),
                    "the x axis is horizontal");
        fuzz::check((plot.axes[static_cast<size_t>(t.yAxis)].flags & AXF_VERTICAL) != 0,
                    "the y axis is vertical");
    }
    return 0;
}
