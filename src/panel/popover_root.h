#pragma once
// The settings panel's root: the accordion of the eight sections with one open at a time. Rows and bodies
// that leave collapse while the section spring runs and are removed only when the latest change has
// completed; a generation number makes every older completion do nothing.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "panel/panel_theme.h"
#include "platform/notification_center.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"

namespace qv::panel {

enum class PopoverSection { snapping, shortcuts, gestures, layouts, workspaces, tabGroups, excludedApps, settings };

struct PopoverSectionInfo {
    PopoverSection section;
    const char* rawValue;
    const char* title;  // English, looked up as a localisation key when drawn
    const char* symbol;
};
const std::array<PopoverSectionInfo, 8>& allPopoverSections();
const PopoverSectionInfo& sectionInfo(PopoverSection section);
std::optional<PopoverSection> popoverSectionFromRawValue(const std::string& raw);

using SectionSet = std::set<PopoverSection>;
// The rows that go with an open section: the settings row alone for `settings`, the seven others else.
SectionSet rowGroup(std::optional<PopoverSection> openSection);

// The largest height of a section's scroll chamber for the main screen's visible height (none: 900): never so
// tall that the panel runs off a screen that holds it with a shorter chamber of a few rows.
double chamberMaxHeight(PopoverSection section, std::optional<double> mainVisibleHeight);

inline constexpr char kShowPopoverSettingsNotification[] = "com.quorvane.showPopoverSettings";

class PopoverRoot {
public:
    struct Services {
        RunLoop* runLoop = nullptr;
        NotificationCenter* notifications = nullptr;  // answers "com.quorvane.showPopoverSettings"
        std::function<size_t()> workspaceCount;
        std::function<size_t()> excludedAppCount;
    };
    explicit PopoverRoot(Services services);
    ~PopoverRoot();
    PopoverRoot(const PopoverRoot&) = delete;
    PopoverRoot& operator=(const PopoverRoot&) = delete;

    std::optional<PopoverSection> openSection() const { return openSection_; }
    const SectionSet& mountedRows() const { return mountedRows_; }
    const SectionSet& mountedBodies() const { return mountedBodies_; }
    int64_t revealGeneration() const { return revealGeneration_; }
    bool layoutsAllOpen() const { return layoutsAllOpen_; }
    bool layoutsCustomOpen() const { return layoutsCustomOpen_; }
    void setLayoutsAllOpen(bool open) { layoutsAllOpen_ = open; }

    void toggleSection(PopoverSection section);
    void setOpenSection(std::optional<PopoverSection> section);
    void openSettingsFromNotification() { setOpenSection(PopoverSection::settings); }
    std::optional<std::string> sectionValueText(PopoverSection section) const;
    // The count that value shows (workspaces, excluded apps); none where it shows none.
    std::optional<size_t> sectionCount(PopoverSection section) const;

    // Where the animations stand now: a row's reveal progress (its group), a body's reveal progress,
    // and how far the section counts as open (chevron turn, badge and tint).
    double rowProgress(PopoverSection section, double now) const;
    double bodyProgress(PopoverSection section, double now) const;
    double openAmount(PopoverSection section, double now) const;
    // The fade band a row or body uses now: the insertion band while it enters, the reveal band else.
    FadeBand rowBand(PopoverSection section) const;
    FadeBand bodyBand(PopoverSection section) const;
    bool isAnimating(double now) const;

    // Any change of the open section or the mounted sets.
    std::function<void()> onChange;

private:
    struct Motion {
        AnimatedValue row;
        AnimatedValue body;
        AnimatedValue open;
        bool rowInserted = false;
        bool bodyInserted = false;
    };
    void finishReveal(int64_t generation);
    void changed();

    Services services_;
    std::optional<PopoverSection> openSection_ = PopoverSection::snapping;
    bool layoutsAllOpen_ = false;
    bool layoutsCustomOpen_ = true;
    SectionSet mountedRows_;
    SectionSet mountedBodies_{PopoverSection::snapping};
    int64_t revealGeneration_ = 0;
    std::map<PopoverSection, Motion> motion_;
    ObserverToken showSettingsObserver_;
    LifetimeScope lifetime_;  // last: posted work and handed-out callbacks go first
};

}  // namespace qv::panel
