#include "plot/config_parser.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "plot/axes/axis_flags.h"
#include "plot/data_source.h"

const uint32_t TRACE_COLOURS[4] = {0x00C0C0, 0xFF8000, 0x0041FF, 0x00C000};

namespace {

enum : uint8_t {
    kSectionXAxis = 2,
    kSectionYAxis = 3,
    kSectionTrace = 4,
    kOptionName = 8,
    kOptionUnit = 9,
    kOptionCell = 11,
    kOptionXAxis = 16,
    kOptionYAxis = 17,
};

bool isControl(wchar_t c) {
    return c != 0 && static_cast<unsigned>(c) < 32;
}

int digitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'z')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'Z')
        return c - L'A' + 10;
    return 99;
}

wchar_t* copyText(const wchar_t* run, size_t length) {
    wchar_t* text = new (std::nothrow) wchar_t[length + 1];
    if (!text)
        return nullptr;
    if (length)
        std::wmemcpy(text, run, length);
    text[length] = 0;
    return text;
}

}  // namespace

unsigned long parseBase0(const wchar_t* run, size_t length, size_t* used) {
    size_t i = 0;
    *used = 0;
    while (i < length && run[i] == L' ')
        ++i;
    bool negative = false;
    if (i < length && (run[i] == L'+' || run[i] == L'-'))
        negative = run[i++] == L'-';
    unsigned base = 10;
    size_t digitsStart = i;
    if (i < length && run[i] == L'0') {
        base = 8;
        if (i + 1 < length && (run[i + 1] == L'x' || run[i + 1] == L'X') && i + 2 < length &&
            digitValue(run[i + 2]) < 16) {
            base = 16;
            i += 2;
            digitsStart = i;
        }
    }
    // The result is a 32-bit unsigned long on the target; it saturates there.
    const unsigned long long kMax = 0xFFFFFFFFull;
    unsigned long long value = 0;
    bool overflow = false;
    size_t j = digitsStart;
    for (; j < length; ++j) {
        int d = digitValue(run[j]);
        if (d >= static_cast<int>(base))
            break;
        value = value * base + static_cast<unsigned>(d);
        if (value > kMax)
            overflow = true, value = kMax;
    }
    if (j == digitsStart)
        return 0;
    *used = j;
    if (overflow)
        return static_cast<unsigned long>(kMax);
    unsigned long long result = negative ? (kMax + 1 - value) & kMax : value;
    return static_cast<unsigned long>(result);
}

ConfigParser::ConfigParser(ConfigTarget& target) : target_(target) {
    x_.flags = AXF_DEFAULT_X;
    y_.flags = AXF_DEFAULT_Y;
    std::memset(&trace_, 0, sizeof(trace_));
    trace_.reserved16 = 255;
    trace_.traceIndex = -1;
    trace_.xCell = trace_.yCell = -1;
    trace_.xAxisIndex = trace_.yAxisIndex = -1;
    trace_.lineColour = trace_.fillColour = trace_.markerColour = 0xFFFFFFFF;
    trace_.name = copyText(L"", 0);
    trace_.markerFont.face = copyText(L"", 0);
}

ConfigParser::~ConfigParser() {
    delete[] trace_.name;
    delete[] trace_.markerFont.face;
    destroySource(trace_.xSource);
    destroySource(trace_.ySource);
}

void ConfigParser::prepareTrace() {
    trace_.xCell = trace_.yCell = -1;
    trace_.xAxisIndex = trace_.yAxisIndex = -1;
    int i = trace_.traceIndex >= 0 ? trace_.traceIndex : 0;
    trace_.lineColour = TRACE_COLOURS[i & 3];
}

void ConfigParser::setDescriptorName(const wchar_t* run, size_t length) {
    wchar_t* name = copyText(run, length);
    if (!name)
        return;
    delete[] trace_.name;
    trace_.name = name;
}

bool ConfigParser::commit() {
    if (section_ == kSectionXAxis || section_ == kSectionYAxis) {
        AxisTemplate& t = section_ == kSectionXAxis ? x_ : y_;
        if (!target_.makeAxis(t))
            return false;
        // The next axis of this direction in the same cell goes to the other side.
        t.flags ^= AXF_FAR_SIDE;
        t.name.clear();
        t.unit.clear();
    } else if (section_ == kSectionTrace) {
        if (!target_.makeTrace(trace_))
            return false;
        setDescriptorName(L"", 0);
        trace_.traceIndex = static_cast<int8_t>(trace_.traceIndex + 1);
    }
    return true;
}

bool ConfigParser::readOptionValue(const wchar_t*& pos, uint8_t* value) {
    if (*pos == 0) {
        *value = 0;
        return false;
    }
    if (isControl(*pos)) {
        // An option directly followed by a code takes that code as its value.
        *value = static_cast<uint8_t>(*pos++);
        return true;
    }
    const wchar_t* run = pos;
    while (*pos && !isControl(*pos))
        ++pos;
    size_t length = static_cast<size_t>(pos - run);
    size_t used = 0;
    unsigned long number = parseBase0(run, length, &used);
    if (used != length) {
        for (int i = 0; i < target_.axisCount(); ++i) {
            const wchar_t* name = target_.axisName(i);
            if (name && std::wcslen(name) == length && std::wmemcmp(name, run, length) == 0) {
                number = static_cast<unsigned long>(i);
                break;
            }
        }
    }
    *value = static_cast<uint8_t>(number);
    return true;
}

void ConfigParser::takeRun(const wchar_t* run, size_t length) {
    if (section_ == kSectionXAxis || section_ == kSectionYAxis) {
        AxisTemplate& t = section_ == kSectionXAxis ? x_ : y_;
        if (option_ == 0 || option_ == kOptionName) {
            t.name.assign(run, length);
        } else if (option_ == kOptionUnit) {
            t.unit.assign(run, length);
        }
    } else if (section_ == kSectionTrace) {
        if (option_ == 0 || option_ == kOptionName)
            setDescriptorName(run, length);
    } else {
        target_.setText(run, length);
    }
}

void ConfigParser::parse(const wchar_t* text) {
    const wchar_t* pos = text ? text : L"";
    while (*pos) {
        if (isControl(*pos)) {
            uint8_t code = static_cast<uint8_t>(*pos++);
            if (code >= 8) {
                option_ = code;
            } else {
                // What the plot refused (an axis past the last index) ends
                // the text rather than leaving later sections to misname it.
                if (!commit())
                    return;
                section_ = code;
                option_ = 0;
                if (code == kSectionTrace)
                    prepareTrace();
            }
        }
        bool axis = section_ == kSectionXAxis || section_ == kSectionYAxis;
        bool trace = section_ == kSectionTrace;
        bool valued = (axis && option_ == kOptionCell) ||
                      (trace && (option_ == kOptionXAxis || option_ == kOptionYAxis));
        if (valued) {
            uint8_t value = 0;
            bool more = readOptionValue(pos, &value);
            if (axis) {
                AxisTemplate& t = section_ == kSectionXAxis ? x_ : y_;
                if (value != static_cast<uint8_t>(t.cell)) {
                    t.cell = static_cast<int8_t>(value);
                    // A new cell starts on the default side again.
                    if (section_ == kSectionXAxis) {
                        t.flags |= AXF_FAR_SIDE;
                    } else {
                        t.flags &= ~AXF_FAR_SIDE;
                    }
                }
            } else if (option_ == kOptionXAxis) {
                trace_.xAxisIndex = static_cast<int8_t>(value);
            } else {
                trace_.yAxisIndex = static_cast<int8_t>(value);
            }
            if (!more)
                break;
            continue;
        }
        const wchar_t* run = pos;
        while (*pos && !isControl(*pos))
            ++pos;
        takeRun(run, static_cast<size_t>(pos - run));
    }
    commit();
}

void parseConfigText(ConfigTarget& target, const wchar_t* text) {
    ConfigParser parser(target);
    parser.parse(text);
}
