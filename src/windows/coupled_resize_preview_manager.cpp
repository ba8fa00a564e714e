/*
 * Keeps a reusable panel for each neighbour key and brings the panels on screen in line with the
 * slots handed to update(), while hide() fades the shown ones out together. Entries stay in
 * panels_ once made, and visibleKeys_ holds those that count as shown, so a panel may still be
 * fading after its key has left that set. Both calls raise fadeGeneration_, which tells the end of
 * a fade whether it has been overtaken.
 */
#include "windows/coupled_resize_preview_manager.h"

#include <algorithm>
#include <utility>

#include "foundation/program_wide.h"
#include "windows/overlay_style.h"

namespace qv {

CoupledResizePreviewManager::CoupledResizePreviewManager(PanelFactory& panels, RunLoop& runLoop, Screens& screens,
                                                         Workspace& workspace, const Appearance* appearance,
                                                         AppearanceModeSource appearanceMode)
    : panelFactory_(panels), screens_(screens), workspace_(workspace), appearance_(appearance),
      appearanceMode_(std::move(appearanceMode)), fader_(runLoop) {}

CoupledResizePreviewManager::~CoupledResizePreviewManager() = default;

CoupledResizePreviewManager& CoupledResizePreviewManager::shared() {
    return ProgramWide<CoupledResizePreviewManager>::get("CoupledResizePreviewManager");
}

// A 200 × 120 preview gets 30. An 80 × 60 one would get 15 and is raised to 24, and a 1000 × 800
// one would get 200 and is cut to 64.
double CoupledResizePreviewManager::iconSide(Size size) {
    return std::max(24.0, std::min(64.0, 0.25 * std::min(size.width, size.height)));
}

const CoupledResizePreviewManager::PreviewPanel* CoupledResizePreviewManager::previewPanel(
    const CoupledPreviewKey& key) const {
    const auto it = panels_.find(key);
    return it == panels_.end() ? nullptr : &it->second;
}

// Finds the key's panel or makes it, and refreshes the appearance either way. The icon is looked
// up only on making; if the application is not found, the preview stays without one. The returned
// reference survives later insertions, since unordered_map does not move its elements.
CoupledResizePreviewManager::PreviewPanel& CoupledResizePreviewManager::panel(
    const CoupledPreviewKey& key, std::optional<AppearanceName> appearance) {
    auto it = panels_.find(key);
    if (it == panels_.end()) {
        PreviewPanel preview;
        preview.panel = panelFactory_.makePanel(overlay_style::overlayPanelStyle(kPanelIdentifier, true));
        preview.panel->setFrame(Rect::zero(), false);
        if (const auto app = workspace_.application(key.pid)) preview.icon = Color{app->iconColor};
        it = panels_.emplace(key, std::move(preview)).first;
    }
    it->second.appearance = appearance;
    it->second.dark = overlay_style::isDark(appearance, appearance_);
    return it->second;
}

// Centres the icon: in 200 × 120 points the side is 30 and the corner lies at (85, 45).
void CoupledResizePreviewManager::layoutIcon(PreviewPanel& preview, Size size) {
    const double side = iconSide(size);
    preview.iconFrame = Rect((size.width - side) * 0.5, (size.height - side) * 0.5, side, side);
}

void CoupledResizePreviewManager::update(const std::vector<CoupledPreviewSlot>& slots) {
    const AppearanceMode mode = appearanceMode_ ? appearanceMode_() : AppearanceMode::system;
    const auto appearance = overlay_style::chosenAppearance(mode);
    // Makes the completions of an earlier hide() give up, so they cannot order out a panel that is
    // shown again below.
    ++fadeGeneration_;

    std::vector<CoupledPreviewKey>& shown = shownScratch_;
    shown.clear();
    for (const CoupledPreviewSlot& slot : slots) {
        PreviewPanel& preview = panel(slot.key, appearance);
        const Rect frame = ScreenSpace::of(screens_).toScreen(AXRect(slot.axFrame)).rect;
        // Read before the scale and frame change, so the comparison below can tell whether the
        // size in points differs.
        const Size previous = preview.panel->contentSize();
        // The neighbour's frame on the screen; its border, corners and icon as large as the desktop's own
        // windows draw them there.
        preview.panel->setContentScale(panelFactory_.contentScaleAt(Point{frame.midX(), frame.midY()}));
        preview.panel->setFrame(frame, false);
        const Size points = preview.panel->contentSize();
        layoutIcon(preview, points);
        // A panel that only moved keeps its drawing. A new one has no content yet and is drawn
        // even if its size happens to match.
        if (previous != points || preview.panel->content().empty()) render(preview);
        if (!preview.panel->isVisible()) {
            // Starts from nothing, so the panel does not flash at full strength before the fade
            // takes hold.
            preview.panel->setAlpha(0);
            preview.panel->orderFront();
            fader_.animateAlpha(*preview.panel, 1.0, kFadeInDuration, PanelFader::Timing::easeOut);
        } else if (fader_.targetAlpha(*preview.panel) == 0.0) {
            // Still fading out from the last hide: it stays, so it comes back to full strength.
            fader_.animateAlpha(*preview.panel, 1.0, kFadeInDuration, PanelFader::Timing::easeOut);
        }
        shown.push_back(slot.key);
    }
    auto listed = [&](const CoupledPreviewKey& key) {
        return std::find(shown.begin(), shown.end(), key) != shown.end();
    };
    // Goes through all panels instead of visibleKeys_, because those still fading after hide()
    // have left that set but are on the screen and must go too.
    for (auto& [key, preview] : panels_) {
        if (listed(key) || !preview.panel->isVisible()) continue;
        // Stops a fade of this panel where it is; it goes at once.
        if (fader_.isAnimating(*preview.panel))
            fader_.animateAlpha(*preview.panel, 1.0, 0.0, PanelFader::Timing::linear);
        preview.panel->orderOut();
        preview.panel->setAlpha(1);
    }
    // The same neighbours as last time, frame after frame of a resize: the set stays as it is.
    const bool same = visibleKeys_.size() == shown.size() &&
                      std::all_of(shown.begin(), shown.end(), [&](const auto& k) { return visibleKeys_.count(k) > 0; });
    // Equal sizes with each shown key found mean equal sets, provided the slots name each key
    // once.
    if (!same) visibleKeys_ = std::unordered_set<CoupledPreviewKey, CoupledPreviewKeyHash>(shown.begin(), shown.end());
    isActive_ = !visibleKeys_.empty();
}

void CoupledResizePreviewManager::hide() {
    if (!isActive_) return;
    // Copied because the set is cleared before the fades start. Clearing first means a second
    // hide() returns at once.
    std::vector<CoupledPreviewKey> fading(visibleKeys_.begin(), visibleKeys_.end());
    visibleKeys_.clear();
    isActive_ = false;
    const int generation = ++fadeGeneration_;
    for (const CoupledPreviewKey& key : fading) {
        // The lookup cannot fail: update() makes a panel for each key it lists, and entries are
        // not erased.
        PreviewPanel& preview = panels_.at(key);
        fader_.animateAlpha(*preview.panel, 0.0, kFadeOutDuration, PanelFader::Timing::easeIn,
                            scope_.bind([this, generation, key] {
                                // Previews shown again since this fade began keep their panels.
                                if (fadeGeneration_ != generation) return;
                                // Looked up again by key, so the completion holds no reference
                                // into the map while the fade runs.
                                const auto it = panels_.find(key);
                                if (it == panels_.end()) return;
                                it->second.panel->orderOut();
                                it->second.panel->setAlpha(1);
                            }));
    }
}

void CoupledResizePreviewManager::render(PreviewPanel& preview) {
    const Rect bounds(Point{0, 0}, preview.panel->contentSize());
    // Redrawn in place every frame: the list keeps its storage.
    preview.panel->redrawContent([&](DisplayList& list) {
        // The background goes in first so that the icon lies over it.
        overlay_style::appendRoundedPanel(list, bounds, kCornerRadius,
                                          overlay_style::withAlpha(overlay_style::popoverMaterial(preview.dark), 0.85),
                                          kBorderWidth, Color::rgba(1, 1, 1, 0.2));
        if (preview.icon) {
            // The icon is centred, so its frame reads the same from the top-left corner.
            const Rect iconRect = flippedWithin(preview.iconFrame, bounds.height());
            overlay_style::appendIcon(list, iconRect, *preview.icon, 2, 8, Color::rgba(0, 0, 0, 0.25));
        }
    });
}

}  // namespace qv
