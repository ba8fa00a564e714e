/*
 * Keeps the state of an accordion of sections and drives its reveal animations. A request to open
 * or close reaches setOpenSection, which mounts what enters, aims three animated values per
 * section at their new targets, calls onChange and posts finishReveal for when the spring has
 * settled; finishReveal then cuts the mounted sets back to what the open section needs. The
 * progress getters read the animated values at a given time, which has to come from the same media
 * clock that started them.
 */
#include "panel/popover_root.h"

#include <algorithm>

namespace qv::panel {

const std::array<PopoverSectionInfo, 8>& allPopoverSections() {
    // The entries stand in the order of the enum, because sectionInfo uses the enum's value as the
    // index: tabGroups is 5 and must stay the sixth entry.
    static const std::array<PopoverSectionInfo, 8> table{{
        {PopoverSection::snapping, "snapping", "Snapping & Tiling", "square.on.square.dashed"},
        {PopoverSection::shortcuts, "shortcuts", "Window Actions", "macwindow"},
        {PopoverSection::gestures, "gestures", "Gestures", "hand.draw"},
        {PopoverSection::layouts, "layouts", "Layouts", "rectangle.3.group.fill"},
        {PopoverSection::workspaces, "workspaces", "Workspaces", "macwindow.on.rectangle"},
        {PopoverSection::tabGroups, "tabGroups", "Tab Groups", "rectangle.stack.fill"},
        {PopoverSection::excludedApps, "excludedApps", "Excluded Apps", "xmark.app.fill"},
        {PopoverSection::settings, "settings", "Settings", "gearshape.fill"},
    }};
    return table;
}

const PopoverSectionInfo& sectionInfo(PopoverSection section) {
    return allPopoverSections()[static_cast<size_t>(section)];
}

// The match is exact, case included; a name that is not in the table gives nullopt.
std::optional<PopoverSection> popoverSectionFromRawValue(const std::string& raw) {
    for (const auto& info : allPopoverSections())
        if (raw == info.rawValue) return info.section;
    return std::nullopt;
}

SectionSet rowGroup(std::optional<PopoverSection> open) {
    if (open == PopoverSection::settings) return {PopoverSection::settings};
    SectionSet main;
    for (const auto& info : allPopoverSections())
        if (info.section != PopoverSection::settings) main.insert(info.section);
    return main;
}

// Works out to the height left after the deduction, held between 120 and 880. A visible height of
// 900 gives 740 for settings and 511 for the others; 600 gives the others 211, 480 leaves 91 and
// so gives 120, and 1300 leaves 911 and so gives 880.
double chamberMaxHeight(PopoverSection section, std::optional<double> mainVisibleHeight) {
    double h = mainVisibleHeight.value_or(900.0);
    h -= section == PopoverSection::settings ? 160 : 389;
    // At least 240, where the screen holds the panel with it: on a shorter screen (1200 pixels high at twice
    // the scale) a chamber of 240 would push the footer, and with it Quit and the language, off the screen,
    // so the chamber takes what the screen leaves, down to a few rows.
    constexpr double kLeast = 240, kFewRows = 120;
    return std::min(std::max(h, std::min(kLeast, std::max(h, kFewRows))), 880.0);
}

PopoverRoot::PopoverRoot(Services services) : services_(std::move(services)) {
    mountedRows_ = rowGroup(openSection_);
    // Each section gets its Motion here, mounted or not, so that motion_.at in the getters finds
    // an entry for it. The values start at their targets, with the first section already open.
    for (const auto& info : allPopoverSections()) {
        Motion& m = motion_[info.section];
        const bool inGroup = mountedRows_.count(info.section) > 0;
        m.row.set(inGroup ? 1 : 0);
        m.body.set(openSection_ == info.section ? 1 : 0);
        m.open.set(openSection_ == info.section ? 1 : 0);
    }
    // The notification centre may be null, and the panel then goes without this trigger; the run
    // loop must be there, as setOpenSection uses it directly.
    if (services_.notifications) {
        showSettingsObserver_ = services_.notifications->addObserver(
            kShowPopoverSettingsNotification,
            lifetime_.bind([this](const Notification&) { openSettingsFromNotification(); }));
    }
}

PopoverRoot::~PopoverRoot() = default;

void PopoverRoot::changed() {
    if (onChange) onChange();
}

void PopoverRoot::toggleSection(PopoverSection section) {
    setOpenSection(openSection_ == section ? std::nullopt : std::optional<PopoverSection>(section));
}

void PopoverRoot::setOpenSection(std::optional<PopoverSection> next) {
    const double now = services_.runLoop->mediaTime();
    const SectionSet rows = rowGroup(next);
    for (PopoverSection s : rows) {
        // Rows that leave stay in the set for now, so a switch to settings has all eight mounted
        // while it runs. Only a row that was not mounted restarts at 0; one still collapsing from
        // an earlier change keeps its value and turns round.
        if (mountedRows_.insert(s).second) {
            // Enters collapsed and expands with the insertion band.
            motion_[s].row.set(0);
            motion_[s].rowInserted = true;
        }
    }
    if (next && mountedBodies_.insert(*next).second) {
        motion_[*next].body.set(0);
        motion_[*next].bodyInserted = true;
    }
    // Opening gestures as generation 1 and layouts as generation 2 before the spring settles
    // leaves two completions posted: the first finds 2 and returns, the second unmounts the
    // gestures body.
    const int64_t generation = ++revealGeneration_;
    openSection_ = next;
    for (auto& [section, m] : motion_) {
        m.row.animateAt(now, rows.count(section) ? 1 : 0, Animation::spring(themeSpring));
        m.body.animateAt(now, next == section ? 1 : 0, Animation::spring(themeSpring));
        m.open.animateAt(now, next == section ? 1 : 0, Animation::spring(themeSpring));
    }
    changed();
    // Posted after changed(): if onChange sets another section, this completion carries the older
    // generation and does nothing.
    lifetime_.postAfter(*services_.runLoop, envelopeSettleTime(themeSpring),
                        [this, generation] { finishReveal(generation); });
}

void PopoverRoot::finishReveal(int64_t generation) {
    if (generation != revealGeneration_) return;
    mountedRows_ = rowGroup(openSection_);
    mountedBodies_.clear();
    if (openSection_) mountedBodies_.insert(*openSection_);
    // The insertion flags last until here, so a row or body keeps one fade band for the whole run.
    for (auto& [section, m] : motion_) {
        m.rowInserted = false;
        m.bodyInserted = false;
    }
    changed();
}

std::optional<size_t> PopoverRoot::sectionCount(PopoverSection section) const {
    size_t count = 0;
    if (section == PopoverSection::workspaces && services_.workspaceCount) count = services_.workspaceCount();
    else if (section == PopoverSection::excludedApps && services_.excludedAppCount)
        count = services_.excludedAppCount();
    // A count of zero, an unset callback and a section without a count all come out as none, so no
    // value text reads "0".
    if (count == 0) return std::nullopt;
    return count;
}

std::optional<std::string> PopoverRoot::sectionValueText(PopoverSection section) const {
    const auto count = sectionCount(section);
    return count ? std::optional(std::to_string(*count)) : std::nullopt;
}

double PopoverRoot::rowProgress(PopoverSection s, double now) const { return motion_.at(s).row.valueAt(now); }
double PopoverRoot::bodyProgress(PopoverSection s, double now) const { return motion_.at(s).body.valueAt(now); }
double PopoverRoot::openAmount(PopoverSection s, double now) const { return motion_.at(s).open.valueAt(now); }

FadeBand PopoverRoot::rowBand(PopoverSection s) const {
    return motion_.at(s).rowInserted ? kRevealInsertionFadeBand : kRevealFadeBand;
}
FadeBand PopoverRoot::bodyBand(PopoverSection s) const {
    return motion_.at(s).bodyInserted ? kRevealInsertionFadeBand : kRevealFadeBand;
}

// Asks all three values of every section, since a row can still be moving after its body has come
// to rest.
bool PopoverRoot::isAnimating(double now) const {
    return std::any_of(motion_.begin(), motion_.end(), [now](const auto& entry) {
        const Motion& m = entry.second;
        return m.row.isAnimatingAt(now) || m.body.isAnimatingAt(now) || m.open.isAnimatingAt(now);
    });
}

}  // namespace qv::panel
