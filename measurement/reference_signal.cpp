#include "measurement/reference_signal.h"

#include <windows.h>

#include <cmath>
#include <cstdint>

#include "common/registry_names.h"
#include "common/win_handles.h"
#include "signal/dsp.h"

namespace {

constexpr DWORD kMaxStoredBytes = 2048;

// Between start-up and shutdown only the worker touches these; the dialog
// loads and saves them while no worker runs.
ReferenceState reference;

// The stored form is one signed byte per component, rounded halves to even
// (the default rounding mode), so a reloaded reference may differ by 0.5.
int8_t storedByte(float value) {
    return static_cast<int8_t>(std::nearbyint(clamp(value, -128.0f, 127.0f)));
}

}  // namespace

ReferenceState& referenceState() {
    return reference;
}

const ComplexArray& referenceSamples() {
    return reference.samples;
}
int referenceBlocksSummed() {
    return reference.count;
}

void clearReference() {
    reference.samples.release();
    reference.count = 0;
}

bool saveReference() {
    RegKey vendor;
    if (RegCreateKeyW(HKEY_CURRENT_USER, kMakerKey, vendor.receive()) != ERROR_SUCCESS)
        return false;
    RegKey program;
    if (RegCreateKeyW(vendor.get(), kProgramKey, program.receive()) != ERROR_SUCCESS)
        return true;
    // Closed in the middle of a capture, the reference still holds the sum;
    // stored as it is, it would come back clamped to the byte limits.
    finishCapture(reference);
    const ComplexArray& samples = reference.samples;
    const size_t n = samples.size();
    if (n == 0)
        return true;
    GrowableArray<int8_t> bytes;
    if (!bytes.resize(2 * n))
        return true;
    for (size_t k = 0; k < n; ++k) {
        bytes[2 * k] = storedByte(samples[k].re);
        bytes[2 * k + 1] = storedByte(samples[k].im);
    }
    RegSetValueExW(program.get(), L"subsignal", 0, REG_BINARY,
                   reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    return true;
}

bool loadReference() {
    RegKey vendor;
    if (RegOpenKeyW(HKEY_CURRENT_USER, kMakerKey, vendor.receive()) != ERROR_SUCCESS)
        return false;
    RegKey program;
    if (RegOpenKeyW(vendor.get(), kProgramKey, program.receive()) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    if (RegQueryValueExW(program.get(), L"subsignal", nullptr, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        !isStoredReferenceSize(size)) {
        return false;
    }
    int8_t bytes[kMaxStoredBytes];
    DWORD read = size;
    LONG status = RegQueryValueExW(program.get(), L"subsignal", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(bytes), &read);
    reference.count = 0;
    if (status != ERROR_SUCCESS || read != size ||
        !decodeStoredReference(bytes, size, reference.samples)) {
        reference.samples.release();
        return false;
    }
    return true;
}
