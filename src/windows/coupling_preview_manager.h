#pragma once
// The glowing bars drawn along the edges that the window under the pointer shares with the neighbours a
// modifier resize would drag along, while the move modifier is held. One transparent overlay panel holds
// one bar view per line; it fades in when lines appear and out when they go, and a drag move takes it
// down at once. Like the tile overlay, a fade-out is guarded by a generation counter, so lines shown while
// the overlay fades out stay on screen.
//
// One instance for the program (the drag service owns it; shared() reaches it); main thread only.

#include <memory>
#include <vector>

#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/lifetime.h"
#include "platform/services.h"
#include "windows/panel_fader.h"

namespace qv {

class CouplingPreviewManager {
public:
    // A segment in screen coordinates (bottom-left origin). A vertical line runs along start.x between
    // the y values of start and end; a horizontal one along start.y between their x values.
    struct CouplingLine {
        Point start;
        Point end;
        bool isVertical = false;
        bool operator==(const CouplingLine&) const = default;
    };

    // A bar: its frame relative to the panel (bottom-left origin, as the panel's views are laid out).
    struct LineView {
        Rect frame;
        bool hidden = true;
        bool isVertical = false;
    };

    static constexpr const char* kPanelIdentifier = "couplingPreview";
    static constexpr double kBarThickness = 4;
    static constexpr double kBoundsMargin = 9;
    static constexpr double kCornerRadius = 2;
    static constexpr double kShadowRadius = 3.5;
    static constexpr double kFadeInDuration = 0.25;
    static constexpr double kFadeOutDuration = 0.18;
    // The share of a bar's length over which it fades out at each end.
    static constexpr double kEndFade = 0.08;

    CouplingPreviewManager(PanelFactory& panels, RunLoop& runLoop, const Appearance* appearance = nullptr);
    ~CouplingPreviewManager();
    CouplingPreviewManager(const CouplingPreviewManager&) = delete;
    CouplingPreviewManager& operator=(const CouplingPreviewManager&) = delete;

    // The running program's lines (see `ProgramWide`).
    static CouplingPreviewManager& shared();

    void show(const std::vector<CouplingLine>& lines);
    void hide();
    void hideImmediately();

    // The smallest rectangle holding every line's end points, widened on each side by the margin at `scale`
    // screen units a point.
    static Rect boundingFrame(const std::vector<CouplingLine>& lines, double scale = 1);

    const std::vector<CouplingLine>& activeLines() const { return activeLines_; }
    bool isVisible() const { return isVisible_; }
    const std::vector<LineView>& lineViews() const { return lineViews_; }
    // Nullptr until lines were first shown.
    Panel* overlayPanel() const { return overlayPanel_.get(); }
    int fadeGeneration() const { return fadeGeneration_; }

private:
    Panel& panel();
    void ensureLineViews(size_t count);
    void hideLineViews();
    Color lineColor() const;
    void render();

    PanelFactory& panels_;
    const Appearance* appearance_;

    std::unique_ptr<Panel> overlayPanel_;
    std::vector<LineView> lineViews_;
    std::vector<CouplingLine> activeLines_;
    bool isVisible_ = false;
    int fadeGeneration_ = 0;

    PanelFader fader_;
    // Last, so that it expires first: fades and ticks still pending find the owner gone.
    LifetimeScope scope_;
};

}  // namespace qv
