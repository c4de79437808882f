// IDD_MAIN as it looks: captions and labels inside their strips and as
// tall as the dialog's text, the top rows not painted over by the group box
// below them. dialog_dpi_test runs these again on a 144-DPI screen.
#include "tests/shell/dialog_fit.h"

namespace {

using fittest::ShownDialog;

TEST_F(ShownDialog, TimeCaptionInsideThePlot) {
    ASSERT_NE(dialog(), nullptr);
    fittest::expectTimeCaptionInside(dialog());
}

TEST_F(ShownDialog, EndLabelOfTheSampleAxisStandsApart) {
    ASSERT_NE(dialog(), nullptr);
    fittest::expectEndLabelApart(GetDlgItem(dialog(), IDC_PLOT_IQ), fittest::labelSpacing());
    fittest::expectEndLabelApartAtWidths(fittest::labelSpacing());
}

TEST_F(ShownDialog, LabelsOfStackedRowsApart) {
    ASSERT_NE(dialog(), nullptr);
    fittest::expectStackedLabelsApart(dialog());
}

TEST_F(ShownDialog, PlotTextAsTallAsTheDialogText) {
    ASSERT_NE(dialog(), nullptr);
    fittest::expectPlotTextBesideDialogText(dialog());
}

TEST_F(ShownDialog, TopRowsNotPaintedOverByTheGroupBox) {
    ASSERT_NE(dialog(), nullptr);
    fittest::expectPaintedWhole(dialog(), GetDlgItem(dialog(), IDC_SECTION));
    HWND rateLabel = fittest::childWithText(dialog(), L"Aktualisierungsrate");
    ASSERT_NE(rateLabel, nullptr);
    fittest::expectPaintedWhole(dialog(), rateLabel);
}

}  // namespace
