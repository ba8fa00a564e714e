#include "windows/tile_overlay_manager.h"

#include <algorithm>
#include <utility>

#include "foundation/program_wide.h"
#include "platform/kit/app_icon_drawing.h"
#include "windows/overlay_style.h"

namespace qv {

TileOverlayManager::TileOverlayManager(PanelFactory& panels, RunLoop& runLoop, const Appearance* appearance,
                                       AppearanceModeSource appearanceMode)
    : panels_(panels), appearance_(appearance), appearanceMode_(std::move(appearanceMode)), fader_(runLoop) {}

TileOverlayManager::~TileOverlayManager() = default;

TileOverlayManager& TileOverlayManager::shared() { return ProgramWide<TileOverlayManager>::get("TileOverlayManager"); }

Panel& TileOverlayManager::panel() {
    if (!overlayPanel_) {
        overlayPanel_ = panels_.makePanel(overlay_style::overlayPanelStyle(kPanelIdentifier, false));
        overlayPanel_->setIgnoresMouseEvents(true);
        overlayPanel_->setHasShadow(false);
        overlayPanel_->setFrame(Rect::zero(), false);
    }
    return *overlayPanel_;
}

void TileOverlayManager::applyAppearance() {
    const AppearanceMode mode = appearanceMode_ ? appearanceMode_() : AppearanceMode::system;
    effectView_.appearance = overlay_style::chosenAppearance(mode);
    effectView_.dark = overlay_style::isDark(effectView_.appearance, appearance_);
    const double borderAlpha = effectView_.dark ? 0.6 : 0.7;
    effectView_.alpha = effectView_.dark ? 0.6 : 0.5;
    effectView_.borderColor = overlay_style::withAlpha(overlay_style::secondaryLabel(effectView_.dark), borderAlpha);
}

void TileOverlayManager::cancelFadeOut() {
    ++previewGeneration_;
    if (!isFadingOut_) return;
    isFadingOut_ = false;
    if (isPanelVisible())
        fader_.animateAlpha(*overlayPanel_, 1.0, PanelFader::kDefaultDuration, PanelFader::Timing::easeInEaseOut);
}

void TileOverlayManager::setPanelFrame(const Rect& target, bool display) {
    Panel& p = panel();
    const Size previous = effectView_.frame.size;
    // The frame is the zone's on the screen; its border, corners and icon as large as the desktop's own
    // windows draw them there.
    p.setContentScale(panels_.contentScaleAt(Point{target.midX(), target.midY()}));
    p.setFrame(target, display);
    // The effect view follows the panel's size, as an autoresizing view would.
    effectView_.frame = Rect(Point{0, 0}, p.contentSize());
    if (display || previous != effectView_.frame.size) render();
}

void TileOverlayManager::fadeIn() {
    Panel& p = panel();
    if (p.isVisible()) return;
    p.setAlpha(0);
    p.orderFront();
    fader_.animateAlpha(p, 1.0, kFadeInDuration, PanelFader::Timing::easeOut);
}

void TileOverlayManager::showZone(TileZone zone, const Rect& frame) {
    cancelFadeOut();
    applyAppearance();
    iconView_.hidden = true;
    iconView_.image.reset();

    const Rect target = frame.insetBy(kInset, kInset);
    if (activeZone_ == zone && isPanelVisible()) {
        setPanelFrame(target, false);
        return;
    }
    activeZone_ = zone;
    setPanelFrame(target, true);
    fadeIn();
}

void TileOverlayManager::showFrame(std::optional<AppIcon> icon, const Rect& frame) {
    cancelFadeOut();
    applyAppearance();

    const Rect target = frame.insetBy(kInset, kInset);
    // The same frame again changes nothing, unless it comes with another application's icon (a new throw
    // while the last one's preview fades).
    if (!activeZone_ && isPanelVisible() && overlayPanel_->frame() == target && iconView_.image == icon) return;
    activeZone_.reset();
    // The icon in the points the panel takes there.
    const double scale = panels_.contentScaleAt(Point{target.midX(), target.midY()});
    updateIcon(icon, Size{target.width() / scale, target.height() / scale});
    setPanelFrame(target, true);
    fadeIn();
}

void TileOverlayManager::updateIcon(std::optional<AppIcon> icon, Size size) {
    if (!icon) {
        iconView_.hidden = true;
        iconView_.image.reset();
        return;
    }
    const double side = std::min(0.3 * std::min(size.width, size.height), kMaximumIconSide);
    iconView_.image = std::move(icon);
    iconView_.frame = Rect((size.width - side) / 2, (size.height - side) / 2, side, side);
    iconView_.hidden = false;
}

void TileOverlayManager::hide() {
    if (!activeZone_ && !isPanelVisible()) return;
    activeZone_.reset();
    isFadingOut_ = true;
    const int generation = ++previewGeneration_;
    fader_.animateAlpha(panel(), 0.0, kFadeOutDuration, PanelFader::Timing::easeIn, scope_.bind([this, generation] {
        if (previewGeneration_ != generation) return;  // a show or another hide came in between
        isFadingOut_ = false;
        if (overlayPanel_) overlayPanel_->orderOut();
        iconView_.hidden = true;
        iconView_.image.reset();
        render();
    }));
}

void TileOverlayManager::render() {
    if (!overlayPanel_) return;
    // Redrawn in place: a throw re-renders on every change of its zone, and the list keeps its storage.
    overlayPanel_->redrawContent([this](DisplayList& list) {
        const Rect bounds = effectView_.frame;
        if (bounds.width() > 0 && bounds.height() > 0) {
            overlay_style::appendRoundedPanel(
                list, bounds, kCornerRadius,
                overlay_style::withAlpha(overlay_style::popoverMaterial(effectView_.dark), 0.9 * effectView_.alpha),
                kBorderWidth,
                overlay_style::withAlpha(effectView_.borderColor, effectView_.borderColor.alpha() * effectView_.alpha));
        }
        if (!iconView_.hidden && iconView_.image) {
            // The application's own picture where it has one, as the picker and the workspace preview show it.
            overlay_style::appendShadow(list, iconView_.frame.offsetBy(0, 1), iconView_.frame.width() * 0.22, 3,
                                        Color::rgba(0, 0, 0, 0.3));
            drawAppIcon(list, iconView_.frame, *iconView_.image, 1);
        }
    });
}

}  // namespace qv
