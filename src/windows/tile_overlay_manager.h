#pragma once
// The translucent rounded rectangle that previews where a window will land: the tile zone under the
// pointer during a modifier-drag move, or the frame a throw would give the window, with the thrown
// application's icon in its middle. It fades in when shown and out when hidden; a show that arrives while
// it fades out keeps it on screen, because every show and hide raises a generation counter and a
// fade-out's completion only orders the panel out when no show or hide came after it.
//
// One instance for the program (the drag service owns it; shared() reaches it); main thread only. The panel never takes the mouse or focus.

#include <functional>
#include <memory>
#include <optional>

#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/lifetime.h"
#include "platform/services.h"
#include "platform/workspace.h"
#include "settings/settings_enums.h"
#include "windows/panel_fader.h"
#include "windows/tile_zone.h"

namespace qv {

class TileOverlayManager {
public:
    using AppearanceModeSource = std::function<AppearanceMode()>;

    static constexpr const char* kPanelIdentifier = "tileOverlay";
    static constexpr double kInset = 6;
    static constexpr double kCornerRadius = 16;
    static constexpr double kBorderWidth = 3;
    static constexpr double kFadeInDuration = 0.18;
    static constexpr double kFadeOutDuration = 0.15;
    static constexpr double kMaximumIconSide = 64;

    // The visible rectangle (the visual-effect view), in the panel's coordinates.
    struct EffectView {
        Rect frame;
        double alpha = 1;
        Color borderColor;
        bool dark = false;
        std::optional<AppearanceName> appearance;
    };
    // The application icon of a throw preview.
    struct IconView {
        Rect frame;
        bool hidden = true;
        std::optional<AppIcon> image;
    };

    // `appearanceMode` reads the appearance chosen in the settings (system when not given).
    TileOverlayManager(PanelFactory& panels, RunLoop& runLoop, const Appearance* appearance = nullptr,
                       AppearanceModeSource appearanceMode = {});
    ~TileOverlayManager();
    TileOverlayManager(const TileOverlayManager&) = delete;
    TileOverlayManager& operator=(const TileOverlayManager&) = delete;

    // The running program's overlay (see `ProgramWide`).
    static TileOverlayManager& shared();

    // Frames are in screen coordinates (bottom-left origin).
    void showZone(TileZone zone, const Rect& frame);
    void showFrame(std::optional<AppIcon> icon, const Rect& frame);
    void hide();

    const std::optional<TileZone>& activeZone() const { return activeZone_; }
    int previewGeneration() const { return previewGeneration_; }
    bool isFadingOut() const { return isFadingOut_; }
    const EffectView& effectView() const { return effectView_; }
    const IconView& iconView() const { return iconView_; }
    // Nullptr until the overlay was first shown.
    Panel* overlayPanel() const { return overlayPanel_.get(); }
    // Shown: ordered in (also while it fades out).
    bool isPanelVisible() const { return overlayPanel_ && overlayPanel_->isVisible(); }

private:
    Panel& panel();
    void applyAppearance();
    void cancelFadeOut();
    void setPanelFrame(const Rect& target, bool display);
    void updateIcon(std::optional<AppIcon> icon, Size size);
    void fadeIn();
    void render();

    PanelFactory& panels_;
    const Appearance* appearance_;
    AppearanceModeSource appearanceMode_;

    std::optional<TileZone> activeZone_;
    int previewGeneration_ = 0;
    bool isFadingOut_ = false;
    EffectView effectView_;
    IconView iconView_;
    std::unique_ptr<Panel> overlayPanel_;

    // Declared after the panel: its animations end before the panel goes.
    PanelFader fader_;
    // Last, so that it expires first: fades and ticks still pending find the owner gone.
    LifetimeScope scope_;
};

}  // namespace qv
