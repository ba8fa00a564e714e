/*
 * Turns stored preference values and the on-screen window list into yes-or-no answers about the
 * system's gestures. The probe reduces each preference to an integer, combines the Dock's switch
 * with the trackpad settings, and keeps the answers for three and four fingers as one cached pair.
 * The monitor holds its own copy of both flags: a refresh empties the probe's cache, asks again
 * and passes differences on to observers. Null services are tolerated: without a preferences
 * reader, for instance, both gestures count as bound.
 */
#include "input/gesture_conflict_monitor.h"

#include "settings/shortcut_recorder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "foundation/program_wide.h"
#include "platform/services.h"

namespace qv {

namespace {

// A number (or Boolean) as the preferences hold it; anything else is no number.
std::optional<int64_t> integerValue(const std::optional<DefaultsValue>& value) {
    if (!value) return std::nullopt;
    if (const auto* b = std::get_if<bool>(&value->value)) return *b ? 1 : 0;
    if (const auto* i = std::get_if<int64_t>(&value->value)) return *i;
    if (const auto* d = std::get_if<double>(&value->value)) {
        // Truncated like the system's own integer reading. The file is anyone's to edit: a value outside
        // the 64-bit range saturates rather than making the conversion undefined, and NaN is no number.
        if (std::isnan(*d)) return std::nullopt;
        // The bound is 2^63, which a double holds exactly, while the largest int64_t, 2^63 - 1,
        // has no exact double; hence >= here. On the next line -2^63 is itself a valid int64_t, so
        // that test is a strict <.
        if (*d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
        if (*d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(*d);
    }
    return std::nullopt;
}

}  // namespace

SystemGestureProbe& SystemGestureProbe::shared() { return ProgramWide<SystemGestureProbe>::get("SystemGestureProbe"); }

std::optional<DefaultsValue> SystemGestureProbe::read(const char* domain, const char* key) {
    if (!services_.preferences) return std::nullopt;
    // Each read costs a synchronize and a copy, which is what the cached pair spares during a
    // burst of swipes.
    services_.preferences->synchronize(domain);
    return services_.preferences->copyValue(domain, key);
}

bool SystemGestureProbe::appExposeGestureEnabled() {
    const std::optional<int64_t> value = integerValue(read(kDockDomain, kAppExposeGestureKey));
    // A missing or non-numeric value counts as on; it takes a stored number that truncates to 0,
    // or a stored false, to turn the gesture off.
    return value ? *value != 0 : true;
}

bool SystemGestureProbe::verticalSwipeGestureEnabled(int fingers) {
    const char* key = fingers == 3 ? kThreeFingerVertSwipeKey : fingers == 4 ? kFourFingerVertSwipeKey : nullptr;
    if (!key) return false;
    const std::optional<int64_t> first = integerValue(read(kTrackpadDomain, key));
    // Missing counts as on here too, and then the second domain is not read. A 0 here with a 2 in
    // the Bluetooth domain gives true; 0 in both gives false.
    if (!first || *first != 0) return true;
    // The built-in trackpad's domain says off; the Bluetooth trackpad's may still say on.
    const std::optional<int64_t> second = integerValue(read(kBluetoothTrackpadDomain, key));
    return !second || *second != 0;
}

bool SystemGestureProbe::appExposeConflict(int fingers) {
    // Freshness on the monotonic clock: a wall clock set back would keep a stale answer for as long.
    const double now = services_.runLoop ? services_.runLoop->mediaTime() : 0;
    // A pair filled at 10.0 still serves a call at 10.9 and is read again at 11.0.
    if (!cachedConflicts_ || now - cacheFilledAt_ >= cacheLifetime) {
        std::pair<bool, bool> conflicts{false, false};
        // The Dock's switch overrules the trackpad settings: when it is off, both answers are
        // false and no trackpad domain is read.
        if (appExposeGestureEnabled()) conflicts = {verticalSwipeGestureEnabled(3), verticalSwipeGestureEnabled(4)};
        cachedConflicts_ = conflicts;
        cacheFilledAt_ = now;
    }
    return fingers == 3 ? cachedConflicts_->first : fingers == 4 ? cachedConflicts_->second : false;
}

void SystemGestureProbe::clearCache() {
    cachedConflicts_.reset();
    cacheFilledAt_ = 0;
}

bool SystemGestureProbe::dockOverlayVisible() {
    if (!services_.workspace || !services_.windowServer) return false;
    std::vector<int32_t> dockPids;
    for (const RunningApplication& app : services_.workspace->runningApplications())
        if (app.bundleIdentifier == kDockDomain) dockPids.push_back(app.pid);
    // Leaving here spares the copy of the whole window list when no Dock process runs.
    if (dockPids.empty()) return false;
    const auto windows = services_.windowServer->copyWindowList(
        windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements, windowlist::kNullWindowID);
    if (!windows) return false;
    std::vector<Size> screenSizes;
    if (services_.screens)
        for (const ScreenRef& screen : services_.screens->screens())
            if (screen) screenSizes.push_back({screen->frame.width(), screen->frame.height()});
    const int32_t dockLevel = services_.windowServer->dockWindowLevel();
    for (const WindowInfo& info : *windows) {
        if (!info.ownerPID || std::find(dockPids.begin(), dockPids.end(), *info.ownerPID) == dockPids.end()) continue;
        if (!info.bounds) continue;
        // Windows at the Dock's own level are passed over whatever their size; a window that
        // reports no layer stays a candidate.
        if (info.layer && *info.layer == dockLevel) continue;
        const double width = info.bounds->size.width, height = info.bounds->size.height;
        // Sizes alone are compared, not positions, and the tolerance is exclusive: on a 1440 by
        // 900 display a 1441 by 899 window matches, a 1442 by 900 one does not.
        for (const Size& s : screenSizes)
            if (std::fabs(s.width - width) < overlaySizeTolerance &&
                std::fabs(s.height - height) < overlaySizeTolerance)
                return true;
    }
    return false;
}

void SystemGestureProbe::openTrackpadSettings() {
    if (services_.urlOpener) services_.urlOpener->open(kTrackpadSettingsURL);
}

const std::set<KeyCombo>& SystemGestureProbe::systemOwnedShortcuts() { return systemOwnedCombos(); }

// ---- The observable flags ----------------------------------------------------------------------------

GestureConflictMonitor& GestureConflictMonitor::shared() {
    return ProgramWide<GestureConflictMonitor>::get("GestureConflictMonitor");
}

GestureConflictMonitor::GestureConflictMonitor(SystemGestureProbe& probe) : probe_(probe) {
    // Set directly rather than through store, since nobody can be observing yet. The answers may
    // come from the probe's cache.
    threeFingerAppExposeConflict_ = probe_.appExposeConflict(3);
    fourFingerAppExposeConflict_ = probe_.appExposeConflict(4);
}

void GestureConflictMonitor::refresh() {
    // Without this the answers could be up to a second old, and a setting just changed would be
    // missed.
    probe_.clearCache();
    const bool three = probe_.appExposeConflict(3);
    const bool four = probe_.appExposeConflict(4);
    store(threeFingerAppExposeConflict_, "threeFingerAppExposeConflict", three);
    store(fourFingerAppExposeConflict_, "fourFingerAppExposeConflict", four);
}

void GestureConflictMonitor::store(bool& field, std::string_view property, bool value) {
    if (field == value) return;
    // The field changes inside the mutation so that the registrar brackets the write; the property
    // strings match the names of the public getters.
    observation_.withMutation(property, [&] { field = value; });
}

}  // namespace qv
