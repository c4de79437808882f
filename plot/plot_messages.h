#pragma once

// The private messages of the "PlotXY" window class and the trace record
// exchanged with them. The measurement worker posts PXM_SETDATA and
// PXM_INVALIDATE; the descriptor messages are sent from the window's thread.

#include <cstddef>
#include <cstdint>

class DataSource;

// WM_USER + 2 ... : wParam 0, lParam TraceDescriptor*.
constexpr unsigned PXM_ADDTRACE = 1026;     // 0 created, -1 not created, -3 not writable
constexpr unsigned PXM_GETTRACE = 1027;     // 0 copied, -2 no such trace, -3 not writable
constexpr unsigned PXM_HASTRACE = 1028;     // -1 exists, -2 does not, -3 not writable
constexpr unsigned PXM_DELETETRACE = 1029;  // wParam signed index; 0 deleted, -2 no such trace
// lParam: bit mask of traces, 0 = all. Repaints before it returns.
constexpr unsigned PXM_INVALIDATE = 1042;
// wParam: count in bits 0-15, trace index in bits 16-31; lParam: float array
// from new[], owned by the control once the result is 0. On -1 (no such
// trace) the control frees the array too, since a posted one has nobody else
// to free it; only a sender on another thread keeps it, because a message
// posted and one sent from the window's own thread look alike here.
constexpr unsigned PXM_SETDATA = 1045;
// wParam axis index. GET answers the axis's flags, or -2 for no such axis;
// SET takes lParam's range options (auto-expansion and -compression, the
// integral and value ends, zero visible and centred) and step series, the
// bits of PXM_RANGE_OPTIONS, keeps every other flag, brings the range onto
// the data at once and answers 0 or -2.
constexpr unsigned PXM_GETAXISFLAGS = 1047;
constexpr unsigned PXM_SETAXISFLAGS = 1048;
constexpr uint32_t PXM_RANGE_OPTIONS = 0x000FFF00;
// One value of a trace, for a reader in another process, which can follow
// no pointer of the control's: wParam the point's index, lParam the trace's
// index in bits 0-7 and the dimension in bit 8 (0 x, 1 y). Answers the
// float's bits as an unsigned 32-bit number, so that it is read back
// exactly (a NaN of a gap included), or -2 for no such trace or point.
constexpr unsigned PXM_GETVALUE = 1049;

constexpr uint32_t TF_VISIBLE = 0x80;
constexpr uint32_t TF_CREATED = 0x380;  // set on every new trace, TF_VISIBLE among them
constexpr uint32_t TF_HITTEST = 0x10000;
constexpr uint32_t TF_XRANGE_DIRTY = 1u << 28;
constexpr uint32_t TF_YRANGE_DIRTY = 1u << 29;
constexpr uint32_t TF_POINTS_DIRTY = 1u << 30;

// A font as CreateFontW wants it. Style bits: 2 bold, 3 italic, 4 underline,
// 5 strike-out, 6 symbol character set.
struct FontDesc {
    wchar_t* face;
    int32_t height;
    int32_t style;
    int32_t escapement;
    int32_t reserved;
};

// 88 bytes, the layout other programs may rely on. Sources and strings are
// owned by whoever holds the descriptor; strings come from new[].
struct TraceDescriptor {
    DataSource* xSource;
    DataSource* ySource;
    uint8_t reserved16;
    int8_t traceIndex;
    int8_t xCell;
    int8_t yCell;
    int8_t xAxisIndex;
    int8_t yAxisIndex;
    int8_t penStyle;
    uint8_t reserved23;
    int8_t lineWidth;
    uint8_t padding25[3];
    uint32_t lineColour;
    uint32_t fillColour;
    uint32_t markerColour;
    uint16_t markerChar;
    uint8_t padding42[6];
    wchar_t* name;
    uint32_t flags;
    uint32_t padding60;
    FontDesc markerFont;
};

static_assert(sizeof(TraceDescriptor) == 88, "descriptor layout");
static_assert(offsetof(TraceDescriptor, ySource) == 8, "descriptor layout");
static_assert(offsetof(TraceDescriptor, traceIndex) == 17, "descriptor layout");
static_assert(offsetof(TraceDescriptor, yAxisIndex) == 21, "descriptor layout");
static_assert(offsetof(TraceDescriptor, lineWidth) == 24, "descriptor layout");
static_assert(offsetof(TraceDescriptor, lineColour) == 28, "descriptor layout");
static_assert(offsetof(TraceDescriptor, fillColour) == 32, "descriptor layout");
static_assert(offsetof(TraceDescriptor, markerColour) == 36, "descriptor layout");
static_assert(offsetof(TraceDescriptor, markerChar) == 40, "descriptor layout");
static_assert(offsetof(TraceDescriptor, name) == 48, "descriptor layout");
static_assert(offsetof(TraceDescriptor, flags) == 56, "descriptor layout");
static_assert(offsetof(TraceDescriptor, markerFont) == 64, "descriptor layout");
static_assert(sizeof(FontDesc) == 24, "descriptor layout");
