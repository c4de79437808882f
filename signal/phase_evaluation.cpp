#include "signal/phase_evaluation.h"

#include "signal/block_evaluation.h"

// Placeholder until the phase evaluation lands.
void evaluate_phases() {
    ComplexArray block;
    get_measurement(block);
}
