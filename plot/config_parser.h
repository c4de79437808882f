#pragma once

// The configuration language of a plot's window text: control codes below 32
// open sections (axes, traces, plain text) and options; the runs between them
// are names, units and option values. No window system here: the plot
// supplies what the text creates through ConfigTarget.

#include <cstddef>
#include <cstdint>

#include "plot/axes/axis_template.h"
#include "plot/plot_messages.h"

class ConfigTarget {
  public:
    virtual int axisCount() const = 0;
    virtual const wchar_t* axisName(int index) const = 0;
    // Makes a new axis and writes the cell it chose back into the template;
    // false when the plot has no room for it. The text then stops there.
    virtual bool makeAxis(AxisTemplate& axisTemplate) = 0;
    // Adds a trace as PXM_ADDTRACE does (the index may be written back);
    // false when it was refused, which also ends the text.
    virtual bool makeTrace(TraceDescriptor& descriptor) = 0;
    // A run of a plain section becomes the window text.
    virtual void setText(const wchar_t* run, size_t length) = 0;

  protected:
    ~ConfigTarget() = default;
};

// Default line colours of traces from the text, COLORREF 0x00BBGGRR.
extern const uint32_t TRACE_COLOURS[4];

class ConfigParser {
  public:
    explicit ConfigParser(ConfigTarget& target);
    ~ConfigParser();
    ConfigParser(const ConfigParser&) = delete;
    ConfigParser& operator=(const ConfigParser&) = delete;

    void parse(const wchar_t* text);

  private:
    bool commit();
    void takeRun(const wchar_t* run, size_t length);
    // Reads the value of the current option at pos; false when the text ends.
    bool readOptionValue(const wchar_t*& pos, uint8_t* value);
    void prepareTrace();
    void setDescriptorName(const wchar_t* run, size_t length);

    ConfigTarget& target_;
    uint8_t section_ = 0;
    uint8_t option_ = 0;
    AxisTemplate x_;
    AxisTemplate y_;
    TraceDescriptor trace_;
};

void parseConfigText(ConfigTarget& target, const wchar_t* text);

// wcstoul in base 0 over a run that need not be terminated; `used` receives
// the number of code units the number took (0 when there is none).
unsigned long parseBase0(const wchar_t* run, size_t length, size_t* used);
