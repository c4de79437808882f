#include "signal/reference_signal.h"

#include <windows.h>

#include <cmath>
#include <cstdint>

#include "resources/resource_ids.h"
#include "shell/app_state.h"
#include "shell/win_handles.h"
#include "shell/worker_control.h"
#include "signal/dsp.h"

namespace {

constexpr int8_t kMaxCapturedBlocks = 32;
constexpr DWORD kMaxStoredBytes = 2048;

// Between start-up and shutdown only the worker touches these; the dialog
// loads and saves them while no worker runs.
ComplexArray reference;
int8_t reference_count = 0;

// The stored form is one signed byte per component, rounded halves to even
// (the default rounding mode), so a reloaded reference may differ by 0.5.
int8_t storedByte(float value) {
    return static_cast<int8_t>(std::nearbyint(clamp(value, -128.0f, 127.0f)));
}

bool isStoredSize(DWORD size) {
    for (DWORD s = 64; s <= kMaxStoredBytes; s *= 2) {
        if (size == s)
            return true;
    }
    return false;
}

bool rememberChecked() {
    KillableStretch killable;
    return IsDlgButtonChecked(mainDialog, IDC_REMEMBER) == BST_CHECKED;
}

void uncheckRemember() {
    KillableStretch killable;
    CheckDlgButton(mainDialog, IDC_REMEMBER, BST_UNCHECKED);
}

// Turns the running sum into the mean of the blocks summed so far.
void finishCapture() {
    if (reference_count == 0)
        return;
    const float inverse = 1.0f / static_cast<float>(reference_count);
    for (Complex& c : reference)
        scale_by(c, inverse);
    reference_count = 0;
}

}  // namespace

void capture_reference(const ComplexArray& block) {
    if (rememberChecked()) {
        // A full capture whose box the user checked again before the next
        // block came is over all the same: summing on would run the count
        // past 32 (and wrap the signed byte), so this block starts afresh.
        const bool summing = reference_count != 0 && reference_count < kMaxCapturedBlocks;
        if (summing) {
            apply_cyclic(reference, add_to, block);
        } else if (!reference.copyFrom(block)) {
            // Without room for the copy there is nothing to sum into; the
            // next block tries again.
            return;
        } else {
            reference_count = 0;
        }
        if (++reference_count == kMaxCapturedBlocks) {
            uncheckRemember();
        }
    } else {
        finishCapture();
    }
}

void subtract_reference(ComplexArray& block) {
    apply_cyclic(block, subtract_from, reference);
}

const ComplexArray& reference_samples() {
    return reference;
}
int reference_blocks_summed() {
    return reference_count;
}

void clear_reference() {
    reference.release();
    reference_count = 0;
}

bool save_reference() {
    RegKey vendor;
    if (RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Lindgrau", vendor.receive()) != ERROR_SUCCESS)
        return false;
    RegKey program;
    if (RegCreateKeyW(vendor.get(), L"Peilwerk", program.receive()) != ERROR_SUCCESS)
        return true;
    // Closed in the middle of a capture, the reference still holds the sum;
    // stored as it is, it would come back clamped to the byte limits.
    finishCapture();
    const size_t n = reference.size();
    if (n == 0)
        return true;
    GrowableArray<int8_t> bytes;
    if (!bytes.resize(2 * n))
        return true;
    for (size_t k = 0; k < n; ++k) {
        bytes[2 * k] = storedByte(reference[k].re);
        bytes[2 * k + 1] = storedByte(reference[k].im);
    }
    RegSetValueExW(program.get(), L"subsignal", 0, REG_BINARY,
                   reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    return true;
}

bool load_reference() {
    RegKey vendor;
    if (RegOpenKeyW(HKEY_CURRENT_USER, L"Software\\Lindgrau", vendor.receive()) != ERROR_SUCCESS)
        return false;
    RegKey program;
    if (RegOpenKeyW(vendor.get(), L"Peilwerk", program.receive()) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    if (RegQueryValueExW(program.get(), L"subsignal", nullptr, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        !isStoredSize(size)) {
        return false;
    }
    int8_t bytes[kMaxStoredBytes];
    DWORD read = size;
    LONG status = RegQueryValueExW(program.get(), L"subsignal", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(bytes), &read);
    reference_count = 0;
    const size_t n = size / 2;
    if (status != ERROR_SUCCESS || read != size || !reference.resize(n)) {
        reference.release();
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        reference[k] = {static_cast<float>(bytes[2 * k]), static_cast<float>(bytes[2 * k + 1])};
    }
    return true;
}
