#pragma once

// The four check boxes of the main dialog that steer a measurement, read
// together once per block, so that a block's conditioning and all of its
// plot posts follow one and the same state.
struct CheckBoxes {
    bool remember = false;   // 32 "Merken"
    bool subtract = false;   // 33 "Subtrahieren"
    bool windowing = false;  // 34 "Fenstern"
    bool visual = false;     // 106 "&Visualisierung"
};
