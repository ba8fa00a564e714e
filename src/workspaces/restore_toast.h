#pragma once
// The restore toast: a small heads-up panel centred 16 pt below the top of the main display's visible
// frame, with a warning glyph, a one-line title and a wrapping body. It fades in over 0.18 s, stays 4.0 s
// after its last show and fades out over 0.35 s; a show while one is up replaces its texts at full
// opacity and restarts the 4.0 s. It never takes focus or clicks. Its state, geometry and texts are plain
// C++; the host draws its display list. Fades run on the run loop's clock.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/kit/animation.h"
#include "platform/lifetime.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"

namespace qv::workspaces {

// Where the toast's parts go, in the panel's own coordinates (top-left origin).
struct ToastLayout {
    Size size;
    Rect icon;
    Rect title;
    std::string titleText;  // the title as shown: whole, or elided to the label's width
    bool titleTruncated = false;
    std::vector<std::pair<Rect, std::string>> bodyLines;
};

class WorkspaceRestoreToastManager {
public:
    static constexpr double kDisplayDuration = 4.0;
    static constexpr double kFadeInDuration = 0.18;
    static constexpr double kFadeOutDuration = 0.35;
    static constexpr double kLabelMaxWidth = 362;
    static constexpr double kMaxWidth = 420;
    static constexpr double kMinWidth = 280;
    static constexpr double kMinHeight = 48;
    static constexpr double kTopInset = 16;
    static constexpr int kLevel = 25;  // the status window level

    enum class Phase { hidden, fadingIn, shown, fadingOut };

    // `panels` may be null (no windows to show: the texts are still kept).
    WorkspaceRestoreToastManager(PanelFactory* panels, RunLoop& runLoop, const Screens& screens);
    ~WorkspaceRestoreToastManager();
    WorkspaceRestoreToastManager(const WorkspaceRestoreToastManager&) = delete;
    WorkspaceRestoreToastManager& operator=(const WorkspaceRestoreToastManager&) = delete;

    void showRestoreToast(const std::string& title, const std::string& body);

    // The title and body while the toast is up (fading in, shown or fading out).
    const std::optional<std::pair<std::string, std::string>>& shown() const { return shown_; }
    Phase phase() const { return phase_; }
    double alpha() const { return alpha_.value(); }
    Panel* panel() const { return panel_.get(); }

    // The toast's size and the places of its parts for these texts, measured by the text service (body
    // lines broken at 362 pt, the one-line title elided past it).
    static ToastLayout layout(const std::string& title, const std::string& body);
    static DisplayList draw(const ToastLayout& layout);

private:
    void startFade(double to, double duration);
    void fadeEnded();
    void dismiss();
    void setAlpha(double alpha);

    PanelFactory* panels_;
    RunLoop& runLoop_;
    const Screens& screens_;
    std::unique_ptr<Panel> panel_;
    WorkItemHandle dismissWorkItem_;
    Animator animator_;  // before the value it steps
    AnimatedValue alpha_;
    uint64_t fadeGeneration_ = 0;  // an interrupted fade's completion is not the end of the current one
    Phase phase_ = Phase::hidden;
    std::optional<std::pair<std::string, std::string>> shown_;
    LifetimeScope scope_;  // last: posted work ends before the rest goes
};

}  // namespace qv::workspaces
