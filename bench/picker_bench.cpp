// A hover update of the layout picker with nine favourites open: the ring's hit test, the new selection's
// highlight and growth, and the preview laid out from the slot assignments cached at the opening (no
// window is read). Painting is not part of it. The pointer alternates between two items, so every
// update changes the selection.
//
// Target per update on a developer machine (Release): under 50 µs.

#include <benchmark/benchmark.h>

#include "picker_world.h"

namespace {

using namespace qv;

void hoverUpdate(benchmark::State& state, int osMajor) {
    qv::bench::PickerWorld world(osMajor);
    LayoutPickerPanel& ring = *world.picker.pickerPanel();
    const Point a = LayoutPickerPanel::itemCenter(2, 9), b = LayoutPickerPanel::itemCenter(7, 9);
    bool flip = false;
    for (auto _ : state) {
        ring.updateHover(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(world.picker.selectedIndex());
    }
    if (!world.picker.previewPanel() || world.picker.previewPanel()->slots().empty()) state.SkipWithError("no preview");
}

void BM_PickerHoverClassic(benchmark::State& state) { hoverUpdate(state, 15); }
void BM_PickerHoverGlass(benchmark::State& state) { hoverUpdate(state, 26); }

}  // namespace

BENCHMARK(BM_PickerHoverClassic);
BENCHMARK(BM_PickerHoverGlass);
