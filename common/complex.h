#pragma once

// One I/Q sample or one spectral bin: re is the in-phase (I) part, im the
// quadrature (Q) part.
struct Complex {
    float re;
    float im;
};
