#pragma once
// The small white dot that marks where a throw began, the point its distance and direction are measured
// from. It lives in a 28 × 28 pt click-through panel above the tile overlay, fades in when a throw begins
// and out when it ends. A throw that begins while the previous dot still fades out keeps its dot: every
// show and hide raises a generation counter, and a fade-out's completion orders the panel out only when
// nothing came after it.
//
// Main thread only. The panel is made on first use and kept.

#include <functional>
#include <memory>
#include <optional>

#include "platform/lifetime.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "settings/settings_enums.h"
#include "windows/panel_fader.h"

namespace qv {

class ThrowOriginMarker {
public:
    using AppearanceModeSource = std::function<AppearanceMode()>;

    static constexpr const char* kPanelIdentifier = "throwOrigin";
    static constexpr double kPanelSide = 28;
    static constexpr double kDotSide = 16;
    static constexpr int kLevel = 4;
    static constexpr double kFadeInDuration = 0.15;
    static constexpr double kFadeOutDuration = 0.12;

    ThrowOriginMarker(PanelFactory& panels, RunLoop& runLoop, AppearanceModeSource appearanceMode = {});
    ~ThrowOriginMarker();
    ThrowOriginMarker(const ThrowOriginMarker&) = delete;
    ThrowOriginMarker& operator=(const ThrowOriginMarker&) = delete;

    // Centres the dot on a point in accessibility coordinates of that screen configuration.
    void show(Point accessibilityPoint, const ScreenSpace& space);
    // Fades the dot out, then orders the panel out.
    void hide();
    // Orders the panel to the front again (above an overlay that was just shown).
    void bringToFront();

    // Nullptr until first shown.
    Panel* panel() const { return panel_.get(); }
    bool isVisible() const { return panel_ && panel_->isVisible(); }
    int generation() const { return generation_; }
    // The appearance the panel was given at the last show (none: it follows the system).
    std::optional<AppearanceName> appearance() const { return appearance_; }

private:
    Panel& makePanel();
    void render();

    PanelFactory& panels_;
    AppearanceModeSource appearanceMode_;
    std::unique_ptr<Panel> panel_;
    std::optional<AppearanceName> appearance_;
    int generation_ = 0;

    // After the panel: its animations end before the panel goes.
    PanelFader fader_;
    // Last, so that it expires first: fade completions still pending find the owner gone.
    LifetimeScope scope_;
};

}  // namespace qv
