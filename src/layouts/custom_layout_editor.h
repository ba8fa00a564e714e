#pragma once
// The full-screen custom-layout editor: a borderless panel over one screen's visible frame holding the
// slot canvas, a floating toolbar (name, slot count, undo, redo, Clear All, Cancel, Save) and a hint label.
// It creates a new layout or changes an existing one, saves it into the custom-layout store, or leaves
// after asking whether to discard changes. One instance serves the whole program. Its panel draws itself
// (layouts/custom_layout_editor_panel.h): the panel's mouse events and the editor's key monitor drive it.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uuid.h"
#include "layouts/custom_layout.h"
#include "layouts/slot_canvas.h"
#include "platform/kit/drawn_menu.h"
#include "platform/input.h"
#include "platform/notification_center.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "platform/kit/text_metrics.h"

namespace qv {

class Clipboard;
class CustomLayoutStore;
class EditorPanelContent;

// The toolbar's state: the name being typed and what its controls show; every action goes back to the
// editor through the callbacks. The view reads it again whenever `refreshTrigger` changes.
struct EditorToolbar {
    static constexpr int kMaxSlots = 12;
    std::string initialName;
    bool isEditing = false;
    std::string name;
    Uuid refreshTrigger;

    std::function<void(const std::string&)> onNameChanged;
    std::function<void()> onSave, onCancel, onClear, onUndo, onRedo;
    std::function<int()> slotCountProvider;
    std::function<bool()> canUndoProvider, canRedoProvider;
    SlotCanvas::Localize localize;

    // The field's text changed (every keystroke).
    void setName(const std::string& text);
    std::string slotCountText() const;
    // The count as its numbers alone ("3/12"), for a toolbar that cannot hold its words beside a name field
    // wide enough for an ordinary name.
    std::string slotCountNumbers() const;
    std::string saveTitle() const;
    bool canUndo() const { return canUndoProvider && canUndoProvider(); }
    bool canRedo() const { return canRedoProvider && canRedoProvider(); }
    bool canClear() const { return slotCountProvider && slotCountProvider() != 0; }
    std::string text(std::string_view english) const;
    // The undo and redo buttons' help, naming the keys the desktop takes for them ("Undo (⌘Z)" on the
    // simulated desktop, "Undo (Ctrl+Z)" on X11).
    std::string undoHelp() const;
    std::string redoHelp() const;
};

// A text the editor shows, where its layout put it and as it fits there.
struct EditorText {
    std::string text;
    Rect frame;
    bool truncated = false;
};

// The editor's own controls and texts laid out with the text service (panel points, origin top left): the
// toolbar's titled buttons as wide as their titles, the slot count as wide as its text, the name field
// taking the room left over up to its own width, and the hints broken into the lines they need.
struct EditorLayout {
    static constexpr double kPaddingX = 16, kSpacing = 12;
    static constexpr double kNameMaxWidth = 220, kNameMinWidth = 60, kNameHeight = 24;
    // A field this wide shows a name of ordinary length whole (some twenty characters); the count gives up its
    // words for it before the field gives up room.
    static constexpr double kNameOrdinaryWidth = 160;
    // From the field's edge to its text: its padding, with room to spare for its border.
    static constexpr double kNamePadX = 9;
    static constexpr double kIconButtonWidth = 30, kIconButtonHeight = 26;
    static constexpr double kButtonPadX = 12, kSaveButtonPadX = 14, kButtonPadY = 4, kButtonBorder = 1;
    static constexpr TextFont kNameFont{13, 400, false};
    static constexpr TextFont kCountFont{11, 400, false};
    static constexpr TextFont kButtonFont{12, 400, false};
    static constexpr TextFont kSaveButtonFont{12, 600, false};
    static constexpr TextFont kHintFont{11, 400, false};

    Rect toolbar;
    Rect name;
    EditorText placeholder;  // the name field's, inside its padding
    EditorText count;
    Rect undo, redo;
    EditorText clear, cancel, save;  // a button's title and its frame
    std::vector<EditorText> hints;   // one per line
};

class CustomLayoutEditorWindow : public std::enable_shared_from_this<CustomLayoutEditorWindow> {
public:
    static constexpr const char* kIdentifier = "customLayoutEditor";
    static constexpr const char* kTitle = "Custom Layout Editor";
    static constexpr const char* kExecuteCustomLayout = "com.quorvane.executeCustomLayout";
    static constexpr const char* kClosePopoverPanel = "com.quorvane.closePopoverPanel";
    static constexpr int kPanelLevel = 8;  // modal panels
    static constexpr double kToolbarMaxWidth = 680, kToolbarHeight = 56, kToolbarBottom = 24, kToolbarSideMargin = 20;
    static constexpr double kToolbarCornerRadius = 16;
    static constexpr double kHintInset = 24;
    static constexpr double kSlotTolerance = 0.001;
    static constexpr uint16_t kEscapeKey = 53;

    struct Services {
        RunLoop* runLoop = nullptr;
        NotificationCenter* notifications = nullptr;  // the default centre
        const Screens* screens = nullptr;
        CustomLayoutStore* store = nullptr;
        PanelFactory* panels = nullptr;  // without panels the editor runs without a window
        AppEventMonitors* monitors = nullptr;
        Application* application = nullptr;
        Dialogs* dialogs = nullptr;
        Clipboard* clipboard = nullptr;  // where the name field cuts, copies and pastes
        SlotCanvas::Localize localize;
    };

    static std::shared_ptr<CustomLayoutEditorWindow> create(Services services);
    ~CustomLayoutEditorWindow();
    CustomLayoutEditorWindow(const CustomLayoutEditorWindow&) = delete;
    CustomLayoutEditorWindow& operator=(const CustomLayoutEditorWindow&) = delete;

    // The editor opened (its panel, canvas and toolbar exist) or is about to drop them.
    std::function<void(CustomLayoutEditorWindow&)> onOpened;
    std::function<void(CustomLayoutEditorWindow&)> onClosing;
    // The toolbar has new answers to show.
    std::function<void()> onToolbarRefresh;

    // Opens the editor for a new layout (nothing) or the given one, on the screen (the main screen, else
    // the first, when none is given). Ignored while open or without screens.
    void present(const std::optional<CustomLayout>& layout, const ScreenRef& screen);
    void save();
    // Closes, asking first when there are unsaved changes.
    void cancel();
    void close();
    bool hasUnsavedChanges() const;
    void showInfoAlert(const std::string& title, const std::string& message);
    void clearSlots();
    void refreshToolbar();
    // The key monitor's handler: true when the key was used up.
    bool handleEditorKey(const Event& event);
    // Tab or Shift-Tab (`flags`) while the canvas has the keyboard: the next slot, or past the slots on to the
    // toolbar (Tab: its name field; Shift-Tab: its last button). False: the key was not used up.
    bool tabOnCanvas(uint64_t flags);

    static std::vector<Rect> canvasRects(const std::vector<Rect>& unit, const Rect& bounds);
    static std::vector<Rect> unitRects(const std::vector<Rect>& canvas, const Rect& bounds);

    bool isPresenting() const { return isPresenting_; }
    bool isAlertShowing() const { return alertShowing_; }
    Panel* panel() const { return panel_.get(); }
    SlotCanvas* canvas() const { return canvas_.get(); }
    EditorToolbar* toolbar() const { return toolbar_.get(); }
    const ScreenRef& screen() const { return screen_; }
    const std::optional<Uuid>& editingID() const { return editingID_; }
    const std::string& initialName() const { return initialName_; }
    const std::string& currentName() const { return currentName_; }
    // Panel coordinates (origin top-left) of the toolbar, clear of what the panel leaves showing, and the
    // canvas's size.
    Rect toolbarFrame() const;
    std::string hintText() const;
    // The toolbar's controls and the hints, for the texts the toolbar shows now.
    EditorLayout layout() const;
    // Whether a control of the toolbar (the name field or a button) holds the keyboard: the canvas's keys
    // then go to that control.
    void setToolbarHasKeyboard(bool has) { toolbarHasKeyboard_ = has; }
    bool toolbarHasKeyboard() const { return toolbarHasKeyboard_; }
    // What the panel draws and tells, while it is shown; none without panels.
    EditorPanelContent* panelContent() const { return content_.get(); }
    // Draws the panel again from the editor's state, and tells a screen reader what changed.
    void redrawPanel();

    // A slot's context menu, drawn over the canvas like every menu of the program's windows (panel
    // coordinates, top-left origin). While it is open the pointer is its own.
    DrawnMenu& slotMenu() { return slotMenu_; }
    // A press on the panel while the slot menu is open: it takes an item or closes the menu; false when no
    // menu was open (the press is the canvas's).
    bool pressSlotMenu(Point panelPoint);
    bool moveOverSlotMenu(Point panelPoint);
    void closeSlotMenu();
    // A menu opened (for the record of the last menu shown); the canvas needs drawing again.
    std::function<void(const Menu&)> onMenuShown;

private:
    explicit CustomLayoutEditorWindow(Services services);
    void installScreenChangeObserver();
    // The frames of the displays, in the screens' order.
    std::vector<Rect> screenFrames() const;
    void screenParametersChanged();
    void installEscapeMonitor();
    // Runs an alert through the platform while the editor's own keys and cancel stand still.
    int runAlert(const AlertSpec& alert);
    Point canvasPoint(Point panelPoint) const;
    // The toolbar, its texts and what its buttons do, for a layout named `name`.
    void makeToolbar(const std::string& name, bool isEditing);
    // Opens a slot's menu placed by `anchor` (canvas coordinates): at a point for a press, at the slot's
    // badge from the keyboard.
    // `highlightFirst`: opened from the keyboard, on its first item that can be taken.
    void openSlotMenu(const Menu& menu, const Rect& anchor, DrawnMenu::Placement placement,
                      bool highlightFirst = false);
    std::string text(std::string_view key, std::string_view english) const;
    std::string defaultNameFormat() const;

    Services services_;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<SlotCanvas> canvas_;
    std::unique_ptr<EditorToolbar> toolbar_;
    ScreenRef screen_;
    std::optional<Uuid> editingID_;
    std::string initialName_;
    std::vector<Rect> initialSlots_;
    std::string currentName_;
    ObserverToken screenChangeObserver_;
    // The displays' frames as the editor last took them in: a notice that leaves them as they were is no
    // change of the configuration.
    std::vector<Rect> screenFrames_;
    bool isPresenting_ = false;
    uint64_t escapeMonitor_ = 0;
    uint64_t rightMouseMonitor_ = 0;
    bool alertShowing_ = false;
    bool toolbarHasKeyboard_ = false;
    DrawnMenu slotMenu_;
    std::unique_ptr<EditorPanelContent> content_;
    // Where the panel leaves the screen showing (windows that never take the keyboard), in its points.
    std::vector<Rect> leftOut_;
};

}  // namespace qv
