#pragma once
// The program's own windows on a real desktop: each panel a top-level Qt window of its own at its screen
// frame (overlays frameless, above the others, out of the window manager's hands and, where the panel
// ignores the mouse, transparent to input). The status item is in top_level_status_item.h.
//
// The panels' input passes the program's local monitors first, as on the simulated desktop: the factory
// hands every key, modifier change and mouse press aimed at a panel to the window system's own-window
// routing before the panel's view sees it, and tells that routing which of the desktop's input is the
// program's own (`isOwnWindowEvent`).

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/own_window_system.h"
#include "platform/own_windows.h"
#include "platform/panel_state.h"
#include "platform/panels.h"
#include "platform/qt/inset_view_panel.h"

class QKeyEvent;
class QWindow;

namespace qv {
class CompositorWatch;
class KeyMappingHistory;
class Screens;
}  // namespace qv

namespace qv::qt {

class TopLevelPanelFactory;
class NativeEventFeed;

class TopLevelPanel final : public PanelState, public InsetViewPanel {
public:
    TopLevelPanel(TopLevelPanelFactory& factory, const PanelStyle& style);
    ~TopLevelPanel() override;
    TopLevelPanel(const TopLevelPanel&) = delete;
    TopLevelPanel& operator=(const TopLevelPanel&) = delete;

    void orderFront() override;
    void orderOut() override;
    void orderBelow(uint32_t windowNumber) override;
    uint32_t windowNumber() const override;
    // Shown and mapped: the toolkit hears the map as it hears every event of the window.
    bool isOnScreen() const override;

    QWidget* window() const { return window_.data(); }
    // A plain widget that fills the panel's window (the hosts' tests host toolkit controls so); the program's
    // panels draw themselves.
    void setContentWidget(QWidget* widget);
    QWidget* contentWidget() const { return contentWidget_.data(); }
    // The view is a child of the panel's window over its area.
    void setInsetView(QWidget* view, const Rect& area) override;
    QWidget* insetView() const override { return insetView_.data(); }
    // Puts the inset view over its area of the window at the window's size now.
    void placeInsetView();

    // --- what its factory and its window ask of it
    // The factory that made it; none once the factory is gone.
    TopLevelPanelFactory* factory() const { return factory_; }
    // The factory goes: the panel outlives it alone.
    void factoryGone() { factory_ = nullptr; }
    // When it was last ordered front, by the factory's count.
    uint64_t orderStamp() const { return stamp_; }
    // The window it is ordered just below (orderBelow); 0 where it lies above every window.
    uint32_t liesBelow() const { return orderedBelow_ ? below_ : 0; }
    // Where it shows, all but its rim, in the screen's device pixels: its backdrop where it has one, else what
    // it draws at least half opaque. None while hidden.
    std::vector<QRect> drawnPixels() const;
    // Makes the window anew where it is, shown or not, and ordered as it was: see the factory's
    // `remakeOverlayWindows`.
    void remakeWindow();
    // The window manager closed or minimized the window: see Panel::onWindowSystemClose.
    void windowSystemClosed();
    // Tells the window manager, once the window is the server's, that it has the panel's frame and no other
    // size (see OwnWindowSystem::keepSize): after each time the toolkit places or shows the window.
    void keepSize();
    // Puts the window where the panel's frame says, at its size.
    void place();
    // Asks the window manager for the shown window at the panel's frame again, where a manager may have moved
    // it on its own (see OwnWindowRouting::followShownFrame).
    void placeAgain();
    // The device pixels a point of its content spans: its content scale on its display's scale.
    double pixelsPerContentPoint() const;
    // The window manager moves the window with the pointer, as it moves a window by its title bar (with its
    // own snapping and edges); where it cannot, the window follows the press's drags itself.
    void moveWithPointer(Point pressedAt) override;
    // A drag or the release of a press the window follows itself (see moveWithPointer): true when it moved it.
    bool pointerMovesWindow(Point at, bool released) { return followPointer(at, released); }
    // The window manager shows the window at these device pixels. After the user moved it by the manager,
    // that is the panel's frame, until the program places it.
    void shownByManagerAt(const Rect& devicePixels);
    // Asks the compositing manager to blur behind the backdrop where it does (else nowhere), once the window
    // is the server's; again whenever the backdrop, the scale, the window or the compositing manager changes.
    void sendBackdrop();
    // An overlay over a whole screen's visible frame (the workspace and layout previews), which where
    // nothing composites draws only what it can draw opaquely (PanelFactory::blendsTranslucency): its window
    // then shows only what it draws, and lies under the program's front-most panel that takes the keyboard
    // (the one it previews for), which its clear pixels, black there, would hide along with the screen.
    bool coversScreen() const;

protected:
    void contentChanged() override;
    void fieldEdited(const FieldEdit& edit) override;

private:
    // Painted again where the list changed (a key typed: its field), and the input methods told of the caret.
    void showContentChanges();
    void frameChanged(bool display) override;
    void alphaChanged() override;
    void backdropChanged() override;

public:
    bool backdropBlurred() const override;

private:
    void mouseHandlingChanged() override;
    void contentScaleChanged() override;
    void titleChanged(const std::string& old) override;

    TopLevelPanelFactory* factory_;  // none once the factory is gone
    bool movedByManager_ = false;    // the user moved it by the manager since the program last placed it
    bool orderedBelow_ = false;      // stacked under another program's window by the window system
    uint32_t below_ = 0;             // that window
    uint64_t stamp_ = 0;             // when it was last ordered front
    QPointer<QWidget> window_;
    QPointer<QWidget> contentWidget_;
    QPointer<QWidget> insetView_;
    Rect insetArea_;
    DisplayList shown_;  // the content as its window was last asked to paint it
    // The blur last asked of the compositing manager, and for which window.
    std::vector<PixelRect> sentBackdrop_;
    uint32_t backdropWindow_ = 0;
};

class TopLevelPanelFactory final : public PanelFactory {
public:
    // `screens` places the panels: their frames are in screen coordinates. `routing` (the window system's,
    // the services' `ownWindows`) takes the panels' input ahead of their views, learns which input is the
    // program's, and stacks a panel below another program's window; without it the panels' views have
    // their input alone and stay above every window. It must outlive the factory.
    explicit TopLevelPanelFactory(const Screens& screens, OwnWindowRouting* routing = nullptr);
    ~TopLevelPanelFactory() override;
    std::unique_ptr<Panel> makePanel(const PanelStyle& style) override;
    bool keepsPanelsInVisibleFrame() const override { return true; }
    // Screen coordinates count the displays' points (the routing's), which the toolkit's units are too: a
    // panel's content takes the points of its frame as they are, at the scale of 1 (the default).
    bool blendsTranslucency() const override { return composited(); }
    // Whether the compositing manager blurs what lies behind a panel's backdrop (Panel::setBackdrop).
    bool blursBehindPanels() const;

    // Whether the desktop's input event goes to one of the program's windows: a key or modifier change
    // while one of them holds the keyboard, a mouse event over one that takes the mouse (or a drag and
    // release of a press that began there), anything while a menu of the program's is open.
    bool isOwnWindowEvent(const Event& event);

    // The panel with this window number takes the keyboard (0: none of them asks for it).
    void makeKeyWindow(uint32_t windowNumber);
    // The program becomes the active one: once the turn's work has shown what it shows, its key window, or
    // else its front-most panel that can become key, takes the keyboard.
    void activate();
    // A panel that can become key but does not activate the program (the layout picker) holds the
    // keyboard while it is shown and no window of the program has it: its keys are the program's.
    bool holdsKeyboard() const { return keyboardHolder_ != nullptr; }
    void holdKeyboardForRecording(bool hold) override;

    // A screen-coordinate rectangle (points) as a global rectangle of the X server's pixels (top-left origin),
    // where the panels' windows land at every scale of the toolkit (see toolkit_pixels.h): the routing's
    // device pixels, each edge rounded inward.
    QRect globalRect(const Rect& screenFrame) const;
    // The other way: the X server's device pixels as a screen-coordinate rectangle of points.
    Rect screenFrameOf(const Rect& devicePixels) const;
    // The device pixels a point of a screen-coordinate rectangle spans: the scale of the display it lies on.
    double pixelsPerPoint(const Rect& screenFrame) const;

    // A compositing manager took the screen: the panels out of the window manager's hands get windows
    // of their own anew. A compositing manager that starts (or replaces another) while such a window is
    // there may never draw it again (xfwm4 started with --replace --compositor=on shows what the screen
    // held before it, whatever the window draws since, and no unmap and map changes that); a window made
    // after it started is drawn. Called by the factory itself when it sees the screen's compositing
    // selection change hands.
    void remakeOverlayWindows();
    // How often that has happened.
    int overlayRemakes() const { return overlayRemakes_; }
    // The window of the shown panel that takes the keyboard and was ordered front last; 0 if none is shown.
    uint32_t frontKeyPanel() const;
    const Screens& screens() const { return screens_; }
    // Whether a compositing manager blends the windows with what lies below them. Without one, a panel's
    // clear parts would show black: the panels that take the keyboard (the picker, the settings panel, the
    // tour) are then shaped to what they draw.
    bool composited() const;

    // --- what its panels tell it
    // A panel was made on it, or goes (letting go of the keyboard it held).
    void panelMade(TopLevelPanel& panel) { panels_.push_back(&panel); }
    void panelGone(TopLevelPanel& panel);
    // The panel was ordered front: `programHasKeyboard` whether one of the program's windows had the focus
    // then, `onScreen` whether its window already was on the screen. Returns the panel's order stamp.
    uint64_t shown(TopLevelPanel& panel, bool programHasKeyboard, bool onScreen);
    // The panel was hidden, or took the focus: it no longer holds the keyboard grabbed.
    void hidden(TopLevelPanel& panel);
    // Orders a panel's window just below another program's window (0: above every window again), once the
    // panel's window is on the screen.
    void orderBelow(uint32_t own, uint32_t other);
    // A panel drew anew, moved or went: a panel ordered below its window leaves out where it draws now, once
    // the turn's drawing is done.
    void drewAnew(const TopLevelPanel& panel);
    // A field of a panel started or stopped taking typed text: the keyboard's mapping is followed while one
    // does.
    void followTypedKeys();
    // The history typed keys are read with, in place of the one the window system gives once a field first
    // takes typed text.
    void useKeyMappingHistory(std::unique_ptr<KeyMappingHistory> history);

private:
    class InputFilter;
    // The compositing selection changed hands.
    void compositingChanged();
    void releaseKeyboardGrab(QWindow& window);
    // The panel holding the keyboard takes the grab, as soon as no other client holds the keyboard.
    void grabKeyboard(TopLevelPanel& panel);
    TopLevelPanel* panelOf(const QWindow* window) const;
    bool filter(QWindow* window, QEvent* event);
    // Hands a key of a panel's window to the control with the focus in it where the toolkit would not hand it
    // there (the window holds the keyboard grabbed) or would hand it the toolkit's reading (`retyped`: the key
    // with what it typed by the mapping of its press); false, leaving it to the toolkit, where neither holds
    // or the window has no such control.
    static bool toFocusedControl(QWidget& window, QEvent& key, bool retyped);
    // The key press with the text its key typed by the mapping that held when it was pressed, where the
    // toolkit read another; nothing where the toolkit's holds.
    std::unique_ptr<QKeyEvent> asPressed(const QKeyEvent& event) const;
    bool ownWindowAt(Point global) const;
    // Each panel ordered below another of the program's panels leaves out where that one draws; the others
    // leave out none of the program's own.
    void leaveOutOwnPanelsOver();

    const Screens& screens_;
    OwnWindowRouting* routing_;
    std::vector<TopLevelPanel*> panels_;
    std::unique_ptr<InputFilter> inputFilter_;
    std::unique_ptr<CompositorWatch> compositorWatch_;
    std::unique_ptr<NativeEventFeed> compositorEvents_;  // hands the watch the toolkit's events
    std::unique_ptr<KeyMappingHistory> keyMapping_;      // asked for once a field first takes typed text
    bool keyMappingAsked_ = false;
    int overlayRemakes_ = 0;
    uint64_t nextStamp_ = 1;
    bool activating_ = false;
    bool ownOverPending_ = false;  // drewAnew waits for the turn's end
    uint32_t keyWindow_ = 0;
    TopLevelPanel* keyboardHolder_ = nullptr;  // holds the keyboard grabbed, or will once on the screen
    int recordingHolds_ = 0;
    QPointer<QWindow> recordingGrab_;  // the focused window grabbed the keyboard for a recording
    bool ownPress_ = false;            // the mouse button held went down on a window of the program
};

}  // namespace qv::qt
