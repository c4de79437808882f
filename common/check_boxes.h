#pragma once

// The four check boxes of the main dialog that steer a measurement, read
// together once per block, so that a block's conditioning and all of its
// plot posts follow one and the same state.
struct CheckBoxes {
    bool remember = false;   // IDC_REMEMBER "Merken"
    bool subtract = false;   // IDC_SUBTRACT "Subtrahieren"
    bool windowing = false;  // IDC_WINDOWING "Fenstern"
    bool visual = false;     // IDC_VISUAL "&Visualisierung"
};
