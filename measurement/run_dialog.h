#pragma once

#include <cstdint>

#include "common/check_boxes.h"
#include "common/growable_array.h"

// The dialog's channel as a run sees it: what the run asks of the dialog and
// what it shows there. The program's goes over the wire to the main dialog
// (measurement/dialog_channel.h); a test may hand in one of its own. Called
// on the thread that works the run.
class RunDialog {
  public:
    // "Merken", "Subtrahieren", "Fenstern" and "&Visualisierung", read once
    // for a block.
    virtual CheckBoxes readCheckBoxes() = 0;
    // A capture of the reference is complete.
    virtual void uncheckRemember() = 0;
    // The block rate in IDC_RATE.
    virtual void showBlockRate(unsigned rate) = 0;

    // False while the dialog is still busy with earlier curves, so that a
    // burst is better left out.
    virtual bool curvesHaveRoom() = 0;
    // A block's I and Q as traces 0 and 1, a burst of their own, while
    // "&Visualisierung" is checked in `boxes`.
    virtual void postIq(const ComplexArray& block, const CheckBoxes& boxes) = 0;
    // A burst of other curves: each one, answering its trace's mask bit when
    // it went out (else 0), then the end of the burst with the traces to
    // repaint together.
    virtual uint32_t postCurve(const FloatArray& values, int trace, const CheckBoxes& boxes) = 0;
    virtual void endCurves(uint32_t mask, const CheckBoxes& boxes) = 0;

  protected:
    ~RunDialog() = default;
};
