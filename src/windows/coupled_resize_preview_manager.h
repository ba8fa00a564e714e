#pragma once
// Translucent stand-ins for the neighbours that follow a resize while the coupled-resize preview is on:
// instead of moving the neighbours during the drag, each gets a panel with its application's icon at the
// frame it will take, and the neighbours are written once at the release. One panel per neighbour window,
// made on first need and reused; a fade-out at the end is guarded by a generation counter, so previews
// shown again while they fade out stay on screen.
//
// One instance for the program (the drag service owns it; shared() reaches it); main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/lifetime.h"
#include "platform/services.h"
#include "platform/workspace.h"
#include "settings/settings_enums.h"
#include "windows/panel_fader.h"

namespace qv {

// One neighbour window: its application and the hash of its accessibility element.
struct CoupledPreviewKey {
    int32_t pid = 0;
    int64_t elementHash = 0;
    bool operator==(const CoupledPreviewKey&) const = default;
};

struct CoupledPreviewKeyHash {
    size_t operator()(const CoupledPreviewKey& k) const noexcept {
        size_t h = std::hash<int32_t>{}(k.pid);
        h ^= std::hash<int64_t>{}(k.elementHash) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

// A neighbour's pending frame, in accessibility coordinates.
struct CoupledPreviewSlot {
    CoupledPreviewKey key;
    Rect axFrame;
    bool operator==(const CoupledPreviewSlot&) const = default;
};

class CoupledResizePreviewManager {
public:
    using AppearanceModeSource = std::function<AppearanceMode()>;

    static constexpr const char* IconViewIdentifier = "Quorvane.CoupledPreview.AppIcon";
    static constexpr const char* kPanelIdentifier = "coupledResizePreview";
    static constexpr double kCornerRadius = 9;
    static constexpr double kBorderWidth = 0.5;
    static constexpr double kFadeInDuration = 0.12;
    static constexpr double kFadeOutDuration = 0.18;

    // What one preview panel shows.
    struct PreviewPanel {
        std::unique_ptr<Panel> panel;
        std::optional<Color> icon;  // the application's icon, taken when the panel was made
        Rect iconFrame;             // panel coordinates, bottom-left origin
        std::optional<AppearanceName> appearance;
        bool dark = false;
    };

    CoupledResizePreviewManager(PanelFactory& panels, RunLoop& runLoop, Screens& screens, Workspace& workspace,
                                const Appearance* appearance = nullptr, AppearanceModeSource appearanceMode = {});
    ~CoupledResizePreviewManager();
    CoupledResizePreviewManager(const CoupledResizePreviewManager&) = delete;
    CoupledResizePreviewManager& operator=(const CoupledResizePreviewManager&) = delete;

    // The running program's previews (see `ProgramWide`).
    static CoupledResizePreviewManager& shared();

    // Shows exactly these previews: new panels fade in, shown ones move, the others go at once.
    void update(const std::vector<CoupledPreviewSlot>& slots);
    // Fades every shown preview out.
    void hide();

    bool isActive() const { return isActive_; }
    const std::unordered_set<CoupledPreviewKey, CoupledPreviewKeyHash>& visibleKeys() const { return visibleKeys_; }
    // The panel of a key, nullptr when none was made.
    const PreviewPanel* previewPanel(const CoupledPreviewKey& key) const;
    int fadeGeneration() const { return fadeGeneration_; }

    // The icon's side for a preview of that size: a quarter of the shorter side, 24 to 64 pt.
    static double iconSide(Size size);

private:
    PreviewPanel& panel(const CoupledPreviewKey& key, std::optional<AppearanceName> appearance);
    void layoutIcon(PreviewPanel& preview, Size size);
    void render(PreviewPanel& preview);

    PanelFactory& panelFactory_;
    Screens& screens_;
    Workspace& workspace_;
    const Appearance* appearance_;
    AppearanceModeSource appearanceMode_;

    std::unordered_map<CoupledPreviewKey, PreviewPanel, CoupledPreviewKeyHash> panels_;
    std::unordered_set<CoupledPreviewKey, CoupledPreviewKeyHash> visibleKeys_;
    bool isActive_ = false;
    int fadeGeneration_ = 0;
    std::vector<CoupledPreviewKey> shownScratch_;

    PanelFader fader_;
    // Last, so that it expires first: fades and ticks still pending find the owner gone.
    LifetimeScope scope_;
};

}  // namespace qv
