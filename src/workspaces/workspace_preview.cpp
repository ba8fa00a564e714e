/*
 * Turns the restore engine's frame plan into slots per screen, the slots into draw commands, and
 * the commands into the content of one panel per display number. `show` runs that path from start
 * to end, then starts a fade whose steps reach the panels through `applyFade`. The starting alphas
 * in `fadeFrom_` link the two, so they are filled before the fade starts. `currentWorkspaceID_`
 * makes a repeated `show` of the same workspace do nothing until `hide` or another preview
 * replaces it.
 */
#include "workspaces/workspace_preview.h"

#include <algorithm>
#include <set>

#include "platform/kit/app_icon_drawing.h"
#include "workspaces/restore_engine.h"

namespace qv::workspaces {

namespace {
// The inset is in screen units and is divided by the scale along with the frame; radius, border
// and icon cap are panel points and are not.
constexpr double kSlotInset = 6;
constexpr double kSlotRadius = 16;
constexpr double kSlotBorder = 3;
constexpr double kIconShare = 0.4;
constexpr double kMaxIcon = 48;
}  // namespace

std::vector<ScreenPreview> buildScreenPreviews(
    const Workspace& workspace, const std::vector<ScreenRef>& screens, EffectiveGaps gaps,
    const std::function<std::optional<AppIcon>(const std::string&)>& appIcon) {
    // With nothing to place, the empty result makes `show` hide any earlier preview.
    if (workspace.restoreMode != WorkspaceRestoreMode::appsAndLayout || workspace.windows.empty() || screens.empty())
        return {};
    const auto mapping = restore_engine::mapRecordsToDisplays(workspace, workspace.adaptationMode, screens);
    const auto plan =
        restore_engine::planFrames(workspace, workspace.adaptationMode, mapping.restorable, screens, gaps);
    std::map<std::string, std::optional<AppIcon>> icons;
    std::vector<ScreenPreview> out;
    for (const auto& frame : plan) {
        // A missing icon is stored too, as an empty optional, so an application without one is not
        // asked for again at its next window.
        auto icon = icons.find(frame.bundleID);
        if (icon == icons.end())
            icon = icons.emplace(frame.bundleID, appIcon ? appIcon(frame.bundleID) : std::nullopt).first;
        auto group = std::find_if(out.begin(), out.end(),
                                  [&](const ScreenPreview& p) { return p.screen == frame.targetScreen; });
        if (group == out.end()) group = out.insert(out.end(), ScreenPreview{frame.targetScreen, {}});
        group->slots.push_back({frame.targetAXFrame, icon->second, frame.bundleID});
    }
    return out;
}

DisplayList drawPreviewSlots(const std::vector<PreviewSlot>& slots, const Screen& screen,
                             const std::vector<ScreenRef>& screens, bool dark, double scale, bool opaque) {
    // The slots' frames are made relative to this origin by subtraction, so both must be in the
    // same coordinate space.
    const Rect visible = ScreenSpace::of(screens).visibleFrame(screen).rect;
    // Multiplied into the border colour's own alpha: 0.55 * 0.6 = 0.33 when dark, 0.6 * 0.7 = 0.42
    // when light.
    const double borderAlpha = dark ? 0.6 : 0.7;
    const double slotAlpha = dark ? 0.6 : 0.5;
    // The secondary label colour of each appearance, and the popover material under it.
    const Color border = opaque ? (dark ? Color::rgba(0.92, 0.92, 0.96, 1) : Color::rgba(0.24, 0.24, 0.26, 1))
                         : dark ? Color::rgba(0.92, 0.92, 0.96, 0.55 * borderAlpha)
                                : Color::rgba(0.24, 0.24, 0.26, 0.6 * borderAlpha);
    const Color fill = dark ? Color::rgba(0.17, 0.17, 0.19, slotAlpha) : Color::rgba(0.96, 0.96, 0.97, slotAlpha);
    DisplayList list;
    for (const PreviewSlot& slot : slots) {
        // At scale 2, a window 800 wide that starts 100 from the visible frame's left edge gets x
        // = (100 + 6) / 2 = 53 and width = (800 - 12) / 2 = 394.
        const Rect r((slot.axFrame.minX() - visible.minX() + kSlotInset) / scale,
                     (slot.axFrame.minY() - visible.minY() + kSlotInset) / scale,
                     (slot.axFrame.width() - 2 * kSlotInset) / scale, (slot.axFrame.height() - 2 * kSlotInset) / scale);
        // A frame of 12 units or less in either direction has nothing left after the inset, and
        // its icon is skipped with it.
        if (r.size.width <= 0 || r.size.height <= 0) continue;
        DrawCommand body;
        body.kind = DrawCommand::Kind::fillRoundedRect;
        body.rect = r;
        body.radius = kSlotRadius;
        body.color = fill;
        // `body` is filled in even when it is not drawn, because the outline copies its rectangle
        // and radius.
        if (!opaque) list.push_back(body);
        DrawCommand edge = body;
        edge.kind = DrawCommand::Kind::strokeRoundedRect;
        edge.lineWidth = kSlotBorder;
        edge.color = border;
        list.push_back(edge);
        if (!slot.appIcon) continue;
        // A slot 394 by 200 would give 200 * 0.4 = 80 and is capped at 48; one 100 points high
        // gives 40.
        const double s = std::min(std::min(r.width(), r.height()) * kIconShare, kMaxIcon);
        const Rect iconRect(r.midX() - s / 2, r.midY() - s / 2, s, s);
        DrawCommand shadow;
        shadow.kind = DrawCommand::Kind::shadow;
        shadow.rect = iconRect.offsetBy(0, 1);
        shadow.radius = s * 0.22;
        shadow.color = Color::rgba(0, 0, 0, 0.3);
        if (!opaque) list.push_back(shadow);
        // The picture the settings lists show of the application: its image, or its tile with the initial.
        drawAppIcon(list, iconRect, *slot.appIcon, 1);
    }
    return list;
}

WorkspacePreviewManager::WorkspacePreviewManager(Services services) : services_(std::move(services)) {
    if (services_.runLoop) {
        animator_ = std::make_unique<Animator>(*services_.runLoop);
        fade_ = std::make_unique<AnimatedValue>(*animator_, 1);
        // The callback keeps `this`. That holds because the declared destructor and the
        // `unique_ptr` members leave the manager neither movable nor copyable.
        fade_->onChange = [this](double progress) { applyFade(progress); };
    }
}

WorkspacePreviewManager::~WorkspacePreviewManager() = default;

void WorkspacePreviewManager::show(const Workspace& workspace) {
    if (workspace.hoverPreviewMode != WorkspaceHoverPreviewMode::enabled) {
        hide();
        return;
    }
    // While the picker is up the call is ignored, and a preview already showing stays as it is.
    if (services_.layoutPickerVisible && services_.layoutPickerVisible()) return;
    if (currentWorkspaceID_ == workspace.id) return;
    const std::vector<ScreenRef> screens = services_.screens ? services_.screens->screens() : std::vector<ScreenRef>{};
    const auto previews =
        buildScreenPreviews(workspace, screens, services_.gaps ? services_.gaps() : EffectiveGaps{}, services_.appIcon);
    if (previews.empty()) {
        hide();
        return;
    }
    // Recorded before the check for a panel factory, so the current workspace is reported even
    // when nothing can be drawn.
    currentWorkspaceID_ = workspace.id;
    if (!services_.panels) return;
    const bool dark = services_.dark && services_.dark();
    std::set<uint32_t> shown;
    fadeFrom_.clear();
    for (const ScreenPreview& preview : previews) {
        // Panels are keyed by display number, so a screen without one gets no overlay.
        if (!preview.screen->displayNumber) continue;
        const uint32_t number = *preview.screen->displayNumber;
        shown.insert(number);
        auto& panel = panels_[number];
        if (!panel) {
            PanelStyle style;
            style.identifier = "workspacePreview";
            style.level = kLevel;
            style.ignoresMouseEvents = true;
            style.nonActivating = true;
            style.canBecomeKey = false;
            style.hasShadow = false;
            panel = services_.panels->makePanel(style);
        }
        panel->setLevel(kLevel);
        const Rect& visible = preview.screen->visibleFrame;
        // Set before the content is drawn, since the drawing divides by the scale read back from
        // the panel.
        panel->setContentScale(services_.panels->contentScaleAt(Point{visible.midX(), visible.midY()}));
        panel->setFrame(visible);
        panel->setContent(drawPreviewSlots(preview.slots, *preview.screen, screens, dark, panel->contentScale(),
                                           !services_.panels->blendsTranslucency()));
        // A panel still visible from another workspace keeps its alpha, and the new fade goes on
        // from there instead of blinking to 0.
        if (!panel->isVisible()) {
            panel->setAlpha(0);
            panel->orderFront();
        }
        fadeFrom_[number] = panel->alpha();
    }
    // Displays that the new plan does not use lose their overlay at once, but their panels stay in
    // the map for later.
    for (auto& [number, panel] : panels_)
        if (!shown.contains(number) && panel->isVisible()) {
            panel->setAlpha(0);
            panel->orderOut();
        }
    if (fade_) {
        // A finished fade rests at 1, so it is rewound first; otherwise there would be no distance
        // left to animate.
        fade_->set(0);
        fade_->animate(1, Animation::easeOut(kFadeInDuration));
    }
}

// A panel that started at 0.4 has 0.4 + 0.6 * 0.5 = 0.7 at half progress, while a new one has 0.5.
// Panels taken down since are passed over.
void WorkspacePreviewManager::applyFade(double progress) {
    for (const auto& [number, from] : fadeFrom_)
        if (auto it = panels_.find(number); it != panels_.end() && it->second->isVisible())
            it->second->setAlpha(from + (1 - from) * progress);
}

void WorkspacePreviewManager::hide() {
    currentWorkspaceID_.reset();
    // The fade is ended and its starting alphas dropped before the panels are touched, so the
    // alpha of 0 set below is the last one written.
    if (fade_) fade_->set(1);
    fadeFrom_.clear();
    for (auto& [number, panel] : panels_)
        if (panel->isVisible()) {
            panel->setAlpha(0);
            panel->orderOut();
        }
}

}  // namespace qv::workspaces
