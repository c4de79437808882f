#pragma once

// One measurement cycle: fetch, condition, fit both ranges, log one line.
void evaluate_phases();
