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
#include "signal/session_format.h"

struct BlockLines {
    std::vector<std::string> lines;  // Windows-1252, as the program formats them
    bool passDue = false;            // a block Peilwerk evaluates, not a run's first
    bool evaluated = false;          // the result line stands
    PhaseReading reading = {};       // degrees, when evaluated
    CheckBoxes boxes;                // that conditioned the block
};

// One session of blocks, taken as one measurement from its start: the first
// block fetched whole is Peilwerk's first block, which it does not evaluate
// (a first block that fails ends that start, and the next block is the next
// start's first). The gate windows are built from the first block evaluated
// and kept, as in the program, so the blocks must come in order.
class SessionEvaluator {
  public:
    // The same boxes for every block: "Fenstern" as `windowing` says, and
    // `reference` subtracted when it is not empty.
    SessionEvaluator(bool windowing, ComplexArray reference);
    // A recorded session as it stood at its Start: the header's reference
    // (taken over) and the windows it had built.
    explicit SessionEvaluator(SessionHeader& header);

    // The block conditioned as `boxes` say, the constructor's without them.
    // With `analyse` false the block is only fetched and conditioned, as the
    // program does with the first block of a run, which it logs no result
    // line for.
    BlockLines evaluate(const uint8_t* answer,
                        size_t length,
                        const CheckBoxes* boxes = nullptr,
                        bool analyse = true);

  private:
    CheckBoxes boxes_;
    ReferenceState reference_;
    FloatArray blackman_;
    PhaseGates gates_;
    bool started_ = false;
};
