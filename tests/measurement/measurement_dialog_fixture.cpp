#include "tests/measurement/measurement_dialog_fixture.h"

#include "plot/plot_control.h"
#include "resources/resource_ids.h"
#include "common/log_line.h"
#include "measurement/curve_batches.h"
#include "measurement/dialog_wire.h"
#include "measurement/reference_signal.h"
#include "tests/support/win_test_util.h"

std::vector<std::wstring> wireLines;

namespace {

const wchar_t kRecorderClass[] = L"SignalPlotRecorder";

std::vector<PlotMessage> received;
std::vector<std::wstring> logged;
// Takes the lines in place of the dialog's route.
class CapturedLog final : public LogRoute {
  public:
    void put(const wchar_t* line) override { logged.push_back(line); }
};
CapturedLog capturedLog;
LogRoute* routeBefore = nullptr;

// Stands in for the plot control: records what arrives and, like the
// control, frees every array it is handed.
LRESULT CALLBACK recorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSetData) {
        const float* values = reinterpret_cast<const float*>(lParam);
        const size_t count = wParam & 0xFFFF;
        received.push_back({message, static_cast<int>(wParam >> 16), count,
                            std::vector<float>(values, values + count), 0});
        delete[] values;
        return 0;
    }
    if (message == kInvalidate) {
        received.push_back({message, -1, 0, {}, lParam});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Answers the worker's wire as the main dialog does, and nothing else: the
// boxes as they stand, a batch taken in, and a line kept and replied to.
INT_PTR CALLBACK plainDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case kLogLineMessage:
            wireLines.push_back(reinterpret_cast<const wchar_t*>(lParam));
            return TRUE;
        case kCheckBoxesMessage: {
            CheckBoxes& boxes = *reinterpret_cast<CheckBoxes*>(lParam);
            boxes.remember = IsDlgButtonChecked(dialog, IDC_REMEMBER) == BST_CHECKED;
            boxes.subtract = IsDlgButtonChecked(dialog, IDC_SUBTRACT) == BST_CHECKED;
            boxes.windowing = IsDlgButtonChecked(dialog, IDC_WINDOWING) == BST_CHECKED;
            boxes.visual = IsDlgButtonChecked(dialog, IDC_VISUAL) == BST_CHECKED;
            return TRUE;
        }
        case kCurveBatchMessage:
            takeCurveBatch();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

FetchResult ScriptedSource::fetch(ComplexArray& out) {
    if (!succeeds)
        return FetchResult::kFailed;
    return out.assign(block.data(), block.size()) ? FetchResult::kBlock : FetchResult::kFailed;
}

std::vector<Complex> constantBlock(size_t n, float i, float q) {
    return std::vector<Complex>(n, Complex{i, q});
}

void MeasurementDialog::SetUpTestSuite() {
    registerPlotClass();
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = recorderProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kRecorderClass;
    RegisterClassExW(&wc);
}

void MeasurementDialog::SetUp() {
    dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr,
                                 plainDialogProc, 0);
    ASSERT_NE(dialog_, nullptr);
    mainDialog = dialog_;
    HWND plot = GetDlgItem(dialog_, IDC_PLOT_IQ);
    RECT r = {0, 0, 100, 100};
    if (plot) {
        GetWindowRect(plot, &r);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
        DestroyWindow(plot);
    }
    HWND recorder = CreateWindowExW(0, kRecorderClass, L"", WS_CHILD, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, dialog_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PLOT_IQ)),
                                    GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(recorder, nullptr);
    received.clear();
    logged.clear();
    source_ = ScriptedSource();
    clock_ = ScriptedClock();
    run_.reset(new MeasurementRun(source_, 921600, clock_));
    wireLines.clear();
    routeBefore = setLogRoute(&capturedLog);
    clearReference();
}

void MeasurementDialog::TearDown() {
    // Whatever is still queued carries arrays; let the recorder free them.
    testutil::pumpMessages();
    if (dialog_)
        DestroyWindow(dialog_);
    mainDialog = nullptr;
    setLogRoute(routeBefore);
    run_.reset();
    clearReference();
}

void MeasurementDialog::nextBlock(const std::vector<Complex>& samples) {
    source_.block = samples;
    source_.succeeds = true;
}

void MeasurementDialog::setTick(uint32_t tick) {
    clock_.now = tick;
}

void MeasurementDialog::nextFetchFails() {
    source_.succeeds = false;
}

ComplexArray MeasurementDialog::measureAt(uint32_t tick, bool expectSuccess) {
    clock_.now = tick;
    ComplexArray block;
    EXPECT_EQ(getMeasurement(block), expectSuccess) << "at tick " << tick;
    return block;
}

void MeasurementDialog::check(int id, bool on) {
    CheckDlgButton(dialog_, id, on ? BST_CHECKED : BST_UNCHECKED);
}

bool MeasurementDialog::checked(int id) const {
    return IsDlgButtonChecked(dialog_, id) == BST_CHECKED;
}

std::vector<PlotMessage> MeasurementDialog::plotMessages() {
    testutil::pumpMessages();
    std::vector<PlotMessage> out;
    out.swap(received);
    return out;
}

std::vector<std::wstring> MeasurementDialog::logLines() const {
    return logged;
}

void MeasurementDialog::clearLog() {
    logged.clear();
}

std::wstring MeasurementDialog::rateText() const {
    return testutil::windowText(GetDlgItem(dialog_, IDC_RATE));
}
