/*
 * Builds the rows for window snapping, tiling by dragging and gaps. The rows' closures read and
 * write AppSettings directly through a pointer, so the settings and the services must outlive the
 * body. The one piece of state kept here is whether the gap sliders are folded out. Two reveal
 * groups depend on other rows: adaptive tiling shows while tiling by dragging is on, the sliders
 * while gaps are on and unfolded.
 */
#include "sections/snapping_section.h"

#include <cmath>

#include "sections/section_rows.h"
#include "sections/trigger_rows.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv::sections {

namespace {

// Cuts toward zero, so 7.9 gives "7". The check comes first because converting NaN, an infinity or
// a number beyond the range of long long is undefined; 9.0e18 lies just under that limit of about
// 9.22e18.
std::string whole(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e18) return "–";
    return std::to_string(static_cast<long long>(v));
}

}  // namespace

// Each gap is cut on its own: 8 and 12.6 give "8·12pt".
std::string gapSummary(double inner, double outer) { return whole(inner) + "·" + whole(outer) + "pt"; }

void setTileByDragging(AppSettings& settings, bool on) {
    settings.setWindowTilingEnabled(on);
    // The adaptive row is hidden while tiling is off, so a setting left on could not be switched
    // off there. Turning tiling on again does not bring adaptive tiling back.
    if (!on) settings.setAdaptiveTilingEnabled(false);
}

std::unique_ptr<panel::SectionBody> makeSnappingSection(const SectionServices& services) {
    AppSettings* s = services.settings;
    // Shared by the gaps row, which flips it, and the reveal group, which reads it. It is not a
    // setting, so each newly built section starts folded.
    auto gapsOpen = std::make_shared<bool>(false);
    auto host = std::make_shared<SectionHost>();
    RowItems items;
    items.push_back(makeTriggerRow(services, TriggerTarget::moveResize));
    items.push_back(panel::makeHairline());
    items.push_back(panel::makeToggleRow(
        RowBase{"Snap to Screen Edges", "dot.radiowaves.right"}, [s] { return s->snapToEdgesEnabled(); },
        [s](bool v) { s->setSnapToEdgesEnabled(v); }));
    items.push_back(panel::makeToggleRow(
        RowBase{"Snap to Other Windows", "square.on.square.squareshape.controlhandles"},
        [s] { return s->smartWindowSnapEnabled(); }, [s](bool v) { s->setSmartWindowSnapEnabled(v); }));
    items.push_back(panel::makeToggleRow(
        RowBase{"Resize Coupling", "rectangle.split.2x1.slash"}, [s] { return s->nativeResizeCouplingEnabled(); },
        [s](bool v) { s->setNativeResizeCouplingEnabled(v); }));
    items.push_back(panel::makeHairline());
    // Writes through setTileByDragging, not the plain setter, so that adaptive tiling goes off
    // along with it.
    items.push_back(panel::makeToggleRow(
        RowBase{"Tile by Dragging", "rectangle.split.2x1.fill"}, [s] { return s->windowTilingEnabled(); },
        [s](bool v) { setTileByDragging(*s, v); }));
    RowItems adaptive;
    adaptive.push_back(panel::makeToggleRow(
        RowBase{"Adaptive Tiling", "square.grid.2x2.fill"}, [s] { return s->adaptiveTilingEnabled(); },
        [s](bool v) { s->setAdaptiveTilingEnabled(v); }));
    items.push_back(panel::makeRevealGroup(
        *services.runLoop, [s] { return s->windowTilingEnabled(); }, std::move(adaptive)));
    items.push_back(panel::makeToggleRow(
        RowBase{"Tile Size Cycling", "arrow.triangle.2.circlepath"}, [s] { return s->tileSizeCyclingEnabled(); },
        [s](bool v) { s->setTileSizeCyclingEnabled(v); }));
    items.push_back(panel::makeHairline());
    RowBase gaps{"Gaps", "rectangle.dashed"};
    // "8·8pt" would be read out sign by sign.
    gaps.spokenValue = [sv = &services, s]() -> std::optional<std::string> {
        // Inner gap first and cut toward zero, like the text shown: 8.5 and 12 are passed on as 8
        // and 12.
        return formatIntegers(sv->text("gaps.spoken", "inner %lld pt, outer %lld pt"),
                              {static_cast<long long>(s->innerGap()), static_cast<long long>(s->outerGap())});
    };
    // The switch and the fold are separate closures: switching gaps off leaves *gapsOpen as it
    // was, and folding does not touch the setting.
    items.push_back(panel::makeToggleDisclosureRow(
        std::move(gaps), [s]() -> std::optional<std::string> { return gapSummary(s->innerGap(), s->outerGap()); },
        [s] { return s->windowGapsEnabled(); }, [s](bool v) { s->setWindowGapsEnabled(v); },
        [gapsOpen] { return *gapsOpen; }, [gapsOpen] { *gapsOpen = !*gapsOpen; }));
    constexpr auto innerRange = AppSettings::kInnerGapRange, outerRange = AppSettings::kOuterGapRange;
    // The lower end is kInnerGapMinimum, not innerRange.lower, so changing the range's lower bound
    // does not move this slider's; the outer slider takes both ends from its range.
    panel::SliderSpec inner{AppSettings::kInnerGapMinimum, innerRange.upper, 2, AppSettings::kInnerGapDefault, {}};
    panel::SliderSpec outer{outerRange.lower, outerRange.upper, 2, AppSettings::kOuterGapDefault, {}};
    RowItems sliders;
    sliders.push_back(panel::makeSliderRow(
        RowBase{"Inner Gap", "rectangle.split.2x1"}, [s] { return s->innerGap(); },
        [s](double v) { s->setInnerGap(v); }, inner));
    sliders.push_back(panel::makeSliderRow(
        RowBase{"Outer Gap", "rectangle.inset.filled"}, [s] { return s->outerGap(); },
        [s](double v) { s->setOuterGap(v); }, outer));
    RowItems nested;
    nested.push_back(panel::makeNestedGroup(std::move(sliders)));
    // Needs both conditions, so switching gaps off hides the sliders even when they are unfolded.
    items.push_back(panel::makeRevealGroup(
        *services.runLoop, [s, gapsOpen] { return s->windowGapsEnabled() && *gapsOpen; }, std::move(nested)));
    const SectionServices* sv = &services;
    return makeSectionBody(*services.runLoop, std::move(items), host,
                           [sv](const std::string& key) { return sv->text(key, key); });
}

}  // namespace qv::sections
