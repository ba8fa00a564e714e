#pragma once
// The row of one window action: a click runs it, its chip shows the shortcut and starts the recorder, its
// context menu clears the shortcut or restores the default, and the two sized actions fold out a width and
// a height slider. A section's rows (and its layout tiles) share one recording state, so one records at a
// time; a recorder exists exactly while the state names its binding.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sections/section_rows.h"
#include "sections/section_services.h"

namespace qv::sections {

// The one recording of a section: a window action's shortcut, a custom layout's or a workspace's hot key.
class RecordingState {
public:
    std::optional<ShortcutAction> action() const { return action_; }
    std::optional<Uuid> layout() const { return kind_ == Kind::layout ? id_ : std::nullopt; }
    std::optional<Uuid> workspace() const { return kind_ == Kind::workspace ? id_ : std::nullopt; }
    void setAction(std::optional<ShortcutAction> action);
    void setLayout(std::optional<Uuid> layout);
    void setWorkspace(std::optional<Uuid> workspace);
    // Whether the recording is the one of `target`.
    bool isRecording(const ShortcutRecorder::Target& target) const;
    void clear();

    uint64_t subscribe(std::function<void()> listener);
    void unsubscribe(uint64_t token);

private:
    void notify();
    void setIdentified(bool isLayout, std::optional<Uuid> id);
    enum class Kind { layout, workspace };
    std::optional<ShortcutAction> action_;
    Kind kind_ = Kind::layout;
    std::optional<Uuid> id_;
    std::map<uint64_t, std::function<void()>> listeners_;
    uint64_t next_ = 1;
};
using RecordingStateRef = std::shared_ptr<RecordingState>;

// Holds the recorder of one binding while the section's state names it: created and brought on screen
// when the state turns to it, taken off the screen and destroyed when the state turns away or the slot
// goes (its row is dropped, the section closes).
class RecorderSlot {
public:
    RecorderSlot(const SectionServices& services, ShortcutRecorder::Target target, RecordingStateRef state,
                 SectionHostRef host);
    ~RecorderSlot();
    RecorderSlot(const RecorderSlot&) = delete;
    RecorderSlot& operator=(const RecorderSlot&) = delete;

    bool isRecording() const;
    // Whether this binding's last recording ended without a combination, a moment ago: a screen reader
    // hears it with the chip the keyboard comes back to.
    bool wasCancelled() const { return static_cast<bool>(cancelNotice_); }
    ShortcutRecorder* recorder() const { return recorder_.get(); }
    // Starts this binding's recording (ending any other of the section).
    void start();

private:
    void sync();
    void noteCancelled();

    const SectionServices& services_;
    ShortcutRecorder::Target target_;
    RecordingStateRef state_;
    SectionHostRef host_;
    uint64_t token_ = 0;
    std::unique_ptr<ShortcutRecorder> recorder_;
    WorkItemHandle cancelNotice_;  // while set, the last recording was cancelled a moment ago
    LifetimeScope lifetime_;       // last: the notice's end goes first
};

// The context menu of an action's shortcut: "Clear Shortcut" while it has one, "Restore Default" while it
// has a default it does not equal; nothing for no action.
std::vector<MenuNode> shortcutContextMenu(const SectionServices& services, std::optional<ShortcutAction> action);
bool hasShortcutMenuItems(const AppSettings& settings, std::optional<ShortcutAction> action);

// The chip's text: the shortcut's glyphs, else "＋" under the pointer and "–" otherwise.
std::string shortcutChipText(const std::optional<KeyCombo>& combo, bool hovered);
// What a screen reader is told the chip holds: the shortcut's keys, else that none is set (in words).
std::string shortcutChipValue(const SectionServices& services, const std::optional<KeyCombo>& combo);
// A chip's value as a screen reader hears it: after a cancelled recording (RecorderSlot::wasCancelled), said
// to be cancelled first.
std::string recordedChipValue(const SectionServices& services, const std::string& value, const RecorderSlot& slot);
// "W: 80%": the fraction × 100 cut toward zero; "–" for a value that is no ordinary finite number.
std::string sizePercentLabel(const std::string& letter, double fraction);

// The size settings of the two sized actions.
struct SizeSetting {
    std::string letter;
    double lower;
    double upper;
    double step;
    std::function<double(const AppSettings&)> get;
    std::function<void(AppSettings&, double)> set;
};
std::vector<SizeSetting> sizeSettings(ShortcutAction action);

// Posts "com.quorvane.executeQuickAction" for the action.
void runQuickAction(const SectionServices& services, ShortcutAction action);

std::unique_ptr<RowItem> makeShortcutActionRow(const SectionServices& services, ShortcutAction action,
                                               RecordingStateRef state, SectionHostRef host);

// The chip (or, while recording, the pill) as the row and the tile lay it out and draw it: its size for the
// text it shows, and its drawing in the frame the layout gave it.
Size shortcutChipSize(const std::string& text);
Size recorderPillSize(const ShortcutRecorder& recorder);
// A reserved chip (a combination the system or another program holds, so its registration was refused)
// takes the recorder's "Reserved" colour.
void drawShortcutChip(DisplayList& out, const Rect& chip, const std::string& text, bool filled, const RowContext& ctx,
                      double opacity, bool reserved = false);
// Whether the program's registration of `combo` was refused, and how a chip and a screen reader say so.
bool isReservedCombination(const SectionServices& services, const std::optional<KeyCombo>& combo);
std::string reservedLabel(const SectionServices& services);
std::string reservedHint(const SectionServices& services);
void drawRecorderPill(DisplayList& out, const Rect& pill, const ShortcutRecorder& recorder, const RowContext& ctx,
                      double opacity);
// The pill as an accessibility element: its text, tooltip and the click that ends the recording; it has the
// keyboard while it shows. `context`: what the recording is for (the action's, layout's or workspace's name).
PanelElement recorderPillElement(ShortcutRecorder& recorder, const Rect& frame, int parent, const RowContext& ctx,
                                 std::string context);

}  // namespace qv::sections
