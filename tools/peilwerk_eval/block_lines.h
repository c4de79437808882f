#pragma once

// The offline side of a measurement: for each recorded fetch answer the
// lines Peilwerk logs for it, computed by the program's own pass over a block
// (signal/block_pass.h). Only the fetch outcome, which Peilwerk's serial
// side logs, is put together here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/growable_array.h"
#include "signal/block_analysis.h"
#include "signal/block_conditioning.h"

struct BlockLines {
    std::vector<std::string> lines;  // Windows-1252, as the program formats them
    bool evaluated = false;          // the result line stands
    PhaseReading reading = {};       // degrees, when evaluated
};

// One session of blocks, taken as one measurement from its start: the first
// block fetched whole is Peilwerk's first block, which it does not evaluate
// (a first block that fails ends that start, and the next block is the next
// start's first). The gate windows are built from the first block evaluated
// and kept, as in the program, so the blocks must come in order.
class SessionEvaluator {
  public:
    // `reference` is subtracted from every block when it is not empty.
    SessionEvaluator(bool windowing, ComplexArray reference);

    BlockLines evaluate(const uint8_t* answer, size_t length);

  private:
    CheckBoxes boxes_;
    ReferenceState reference_;
    FloatArray blackman_;
    PhaseGates gates_;
    bool started_ = false;
};
