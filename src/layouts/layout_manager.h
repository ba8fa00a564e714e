#pragma once
// Puts the windows of one screen into the slots of a layout. It collects the visible standard windows of
// the screen front to back (a tab group counts once, with its outer frame), deals them to the slots by
// nearness or, when the same layout is applied again to the same untouched windows, moves each one slot
// further along the layout's slot order; then it writes every frame (with the gap settings), raises the
// windows with slot 0 in front, and remembers what it did. The automatic layout picks a built-in layout
// from the number of windows and the shape of the screen, or almost-maximizes the only window.
//
// Planning is pure (`plan` and the helpers below it); `apply` is the one place that writes, and
// `previewAssignments` runs the same plan for the picker without writing. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "layouts/layout_reference.h"
#include "foundation/window_layout.h"
#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "foundation/uuid.h"
#include "windows/window_manager.h"
#include "windows/window_gaps.h"

namespace qv {

class AppSettings;
class CustomLayoutStore;

// A window a layout may move: read when the candidates were collected.
struct LayoutWindow {
    AXElement element;
    int32_t pid = 0;  // the owning application
    Rect frame;       // accessibility coordinates; a tab group's outer frame for its shown member
    uint32_t windowID = 0;
    bool operator==(const LayoutWindow&) const = default;
};

// One entry of the window server's on-screen list.
struct WindowListEntry {
    uint32_t windowNumber = 0;
    int32_t ownerPID = 0;
    Rect bounds;  // the list's own top-left coordinates
    bool operator==(const WindowListEntry&) const = default;
};

// What the automatic layout does for a number of windows on a screen of some shape.
struct AutoLayoutChoice {
    enum class Kind { layout, singleWindow, noWindows };
    Kind kind = Kind::noWindows;
    WindowLayout layout = WindowLayout::twoHorizontal;  // meaningful for `layout` only

    static AutoLayoutChoice of(WindowLayout l) { return {Kind::layout, l}; }
    static AutoLayoutChoice single() { return {Kind::singleWindow, WindowLayout::twoHorizontal}; }
    static AutoLayoutChoice none() { return {}; }
    friend bool operator==(const AutoLayoutChoice& a, const AutoLayoutChoice& b) {
        return a.kind == b.kind && (a.kind != Kind::layout || a.layout == b.layout);
    }
};

class LayoutManager {
public:
    // The settings a layout reads, taken afresh at every call.
    struct Settings {
        WindowGaps gaps;
        AlmostMaximizeFractions almostMaximize;
    };
    static Settings settingsFrom(const AppSettings& settings);

    // What the last successful application did.
    struct LayoutState {
        LayoutReference layoutRef;            // never `automatic`: the built-in layout it chose
        std::set<uint32_t> windowIDSet;       // every window placed
        std::vector<uint32_t> slotWindowIDs;  // the window in slot 0, 1, …
        std::vector<Rect> slotFrames;         // the frame written for slot 0, 1, … (gaps and minimum included)
        int rotationIndex = 0;
        bool operator==(const LayoutState&) const = default;
    };

    // One slot of a picker preview: where the slot lies on the screen (accessibility coordinates, without
    // gaps) and the application whose window would land there.
    struct LayoutSlotAssignment {
        Rect slotFrame;
        std::optional<AppIcon> appIcon;
        std::optional<std::string> bundleID;
        bool operator==(const LayoutSlotAssignment&) const = default;
    };

    // The tab groups, as layouts see them; both hooks stay empty until tab groups exist. A group counts
    // as one candidate (its shown member, with the group's outer frame) and moves as a whole.
    struct TabGroupHooks {
        struct Group {
            Uuid id;
            // The shown member; nothing when the group's shown index lies outside its members.
            std::optional<WindowManager::WindowIdentifier> shownMember;
            Rect frame;  // outer frame, tab bar included
        };
        std::function<std::optional<Group>(const WindowManager::WindowIdentifier&)> groupOfWindow;
        // Gives the group holding the window this outer frame (its maximize memory cleared, every member
        // written, its change reported); false when the window is in no group.
        std::function<bool(const WindowManager::WindowIdentifier&, const Rect& frame)> placeGroup;
    };

    struct Services {
        Accessibility& accessibility;
        WindowServer& windowServer;
        Screens& screens;
        Workspace& workspace;
        const CustomLayoutStore& customLayouts;
        std::function<Settings()> settings;  // defaults of `Settings{}` when empty
    };

    explicit LayoutManager(Services services);
    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    TabGroupHooks tabGroups;
    // The number the window manager has already learned for a window element (it learns each once);
    // while empty, every collection asks the lookup for every window it meets.
    std::function<std::optional<uint32_t>(AXElement window)> knownWindowNumber;

    // Applies the layout to the windows of the screen; without a screen, to the screen of the frontmost
    // application's focused window.
    void apply(const LayoutReference& reference, WindowManager& windowManager, const ScreenRef& screen);
    // For each reference, the slots on the screen with the application that applying it now would put
    // into each; one collection of candidates for all of them. Changes nothing.
    std::vector<std::vector<LayoutSlotAssignment>> previewAssignments(const std::vector<LayoutReference>& references,
                                                                      const ScreenRef& screen);

    const std::optional<LayoutState>& lastLayoutState() const { return lastLayoutState_; }
    void setLastLayoutState(std::optional<LayoutState> state) { lastLayoutState_ = std::move(state); }

    // ----- candidates

    // The visible standard windows overlapping `visibleFrame` (accessibility coordinates), front to back.
    // The window server's list decides what is read at all: an application with nothing shown near the
    // frame is not asked for its windows, and a window shown elsewhere costs at most its number.
    std::vector<LayoutWindow> collectWindows(const Rect& visibleFrame);
    // The window server's on-screen list without desktop elements, front to back; entries lacking a field
    // or with an empty size are dropped.
    std::vector<WindowListEntry> onScreenWindowEntries();
    // The screen whose full frame shares the largest area with the rectangle (accessibility coordinates);
    // the first screen when none does, nothing without screens.
    ScreenRef screenForAXFrame(const Rect& frame);
    // A screen's visible frame in accessibility coordinates.
    Rect visibleFrameOf(const Screen& screen) const;

    // ----- planning (pure)

    // Where the windows go: the slots on the screen (after the orientation fit, without gaps) and, for
    // slot i < n, the window that goes into it.
    struct Plan {
        std::vector<Rect> slotFrames;       // every slot, mapped onto the visible frame
        std::vector<LayoutWindow> windows;  // entry i goes into slot i; n = min(candidates, slots)
        bool repeat = false;
        int rotationIndex = 0;
    };
    static Plan plan(const LayoutReference& reference, std::span<const Rect> slots, const std::vector<int>& slotOrder,
                     const Rect& visibleFrame, std::span<const LayoutWindow> candidates,
                     const std::optional<LayoutState>& last);

    static AutoLayoutChoice autoLayoutChoice(size_t windowCount, double aspect);
    // The first deal: each window, front to back, takes the free slot whose top-left corner is nearest
    // its own (lowest slot on a tie). Needs at least as many slots as windows.
    static std::vector<LayoutWindow> assignWindowsToSlots(std::span<const LayoutWindow> windows,
                                                          std::span<const Rect> slots, const Rect& visibleFrame);
    // Every window one slot on along the order (entry k of `windows` is in slot k).
    static std::vector<LayoutWindow> rotateAlongSlotOrder(std::vector<LayoutWindow> windows, int steps,
                                                          const std::vector<int>& slotOrder);
    // How far a placed window's centre may be from its slot's centre and still count as in place.
    static double repeatTolerance(const Rect& slotFrame);
    // A slot frame with the gaps: the outer gap at the visible frame's edges, half the inner gap elsewhere,
    // and no side below 100 pt unless the slot itself is smaller.
    static Rect gappedFrame(const Rect& slot, const Rect& visibleFrame, double innerGap, double outerGap);
    // The almost-maximize frame of the automatic layout's single window, centred on the visible frame.
    static Rect singleWindowFrame(const Rect& visibleFrame, const Settings& settings);

private:
    struct Slots {
        std::vector<Rect> rects;
        std::vector<int> order;
    };
    std::optional<Slots> slotsOf(const LayoutReference& reference) const;
    // The screen of the frontmost application's focused window; logs `skipped` when there is none.
    ScreenRef screenOfFocusedWindow(WindowManager& windowManager, const char* skipped);
    void applySlots(const LayoutReference& reference, const Slots& slots, WindowManager& windowManager,
                    const ScreenRef& screen);
    void applyAutomatic(WindowManager& windowManager, ScreenRef screen);
    void applyAutoSingleWindow(std::span<const LayoutWindow> candidates, const Rect& visibleFrame,
                               WindowManager& windowManager);
    std::vector<LayoutSlotAssignment> previewSlots(const LayoutReference& reference,
                                                   std::span<const LayoutWindow> candidates, const Rect& visibleFrame);
    void assignApplication(LayoutSlotAssignment& slot, int32_t pid);
    Settings settings() const;

    Services services_;
    std::optional<LayoutState> lastLayoutState_;
};

}  // namespace qv
