/*
 * Builds a panel, a game and a view together in present() and lets them go together in close(),
 * with isPresenting_ marking which of the two states holds. Input arrives through the panel's
 * mouse handlers and a local key monitor and becomes calls on the game; the game's change notices
 * lead back to redraw(), which has the view draw itself into the panel. The handlers installed
 * here hold the window weakly, so one that outlives it does nothing. Panel points run down from
 * the top-left and screen units run up, with the panel's content scale between them.
 */
#include "tilefall/tilefall_window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "platform/lifetime.h"
#include "platform/kit/palette.h"

namespace qv {

namespace {

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF, and bytes above 127 are negative where char is signed.
std::string lowerCased(const std::string& s) {
    std::string out = s;
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace

TilefallWindow& TilefallWindow::shared() { return ProgramWide<TilefallWindow>::get("TilefallWindow"); }

// The constructor is private, so make_shared cannot reach it. The window has to live in a
// shared_ptr, because present() takes weak_from_this() for its handlers and that would be empty
// otherwise.
std::shared_ptr<TilefallWindow> TilefallWindow::create(Services services) {
    return std::shared_ptr<TilefallWindow>(new TilefallWindow(std::move(services)));
}

TilefallWindow::TilefallWindow(Services services) : services_(std::move(services)) {}

// An open game is torn down here as well, so the services must still exist when the last reference
// goes.
TilefallWindow::~TilefallWindow() { close(); }

void TilefallWindow::present(const ScreenRef& screen) {
    if (isPresenting_ && panel_) {
        // The open game is left as it is, paused or not.
        panel_->orderFront();
        services_.application->makeKeyWindow(panel_->windowNumber());
        services_.application->activate(true);
        return;
    }
    services_.notifications->post(kClosePopoverPanel);

    ScreenRef target = screen ? screen : services_.screens->mainScreen();
    // With neither a given nor a main screen the first listed one serves. With no screen at all
    // nothing has been made yet, so returning leaves the window closed.
    if (!target) {
        const auto all = services_.screens->screens();
        if (all.empty()) return;
        target = all.front();
    }
    const Rect visible = target->visibleFrame;

    PanelStyle style;
    style.nonActivating = true;
    style.ignoresMouseEvents = false;
    // redraw() paints a shadow of its own inside the inset around the card.
    style.hasShadow = false;
    // The key monitor takes only events that carry this panel's window number, so the panel must
    // be able to hold the keyboard.
    style.canBecomeKey = true;
    style.joinsAllSpaces = false;  // it moves to the active Space instead
    style.level = 3;               // floating
    style.identifier = kIdentifier;
    style.title = TilefallView::kTitle;
    panel_ = services_.panels->makePanel(style);
    // As large as the desktop's own windows on that screen, where its work area holds the game at that size;
    // else as large as it holds it (a screen 1080 pixels high at twice the scale), never smaller than at a
    // pixel a point. Where the screen is too small even for that, its top (the title and the close button)
    // stays on the screen.
    const double desktopScale = services_.panels->contentScaleAt(Point{visible.midX(), visible.midY()});
    // For a work area of 1000 × 843 this is min(2.5, 1.5) = 1.5, so a desktop scale of 2 is cut to
    // 1.5 and the panel becomes 600 × 843. At a height of 500 it is about 0.89, which the next
    // line raises to 1.
    const double held = std::min(visible.width() / kPanelWidth, visible.height() / kPanelHeight);
    panel_->setContentScale(std::min(desktopScale, std::max(1.0, held)));
    const double scale = panel_->contentScale();
    const Size size{std::round(kPanelWidth * scale), std::round(kPanelHeight * scale)};
    const double x = size.width > visible.width() ? visible.minX() : std::round(visible.midX() - size.width / 2);
    // Screen y grows upwards, so the top edges are aligned by subtracting the height: a panel 562
    // high on a work area from 0 to 500 gets y = -62 and hangs over at the bottom.
    const double y =
        size.height > visible.height() ? visible.maxY() - size.height : std::round(visible.midY() - size.height / 2);
    panel_->setFrame(Rect(x, y, size.width, size.height), false);

    game_ = TilefallGame::create(*services_.runLoop,
                                 services_.makeRandom ? services_.makeRandom() : makeSystemTilefallRandom());
    std::weak_ptr<TilefallWindow> weak = weak_from_this();
    view_ = std::make_unique<TilefallView>(game_, weakBind(weak, &TilefallWindow::close), services_.localize);
    // Other phases are skipped so that a change leads to one redraw, made from the new state.
    gameObserver_ = game_->observation().addObserver([weak](std::string_view, ObservationPhase phase) {
        if (phase != ObservationPhase::didChange) return;
        if (auto self = weak.lock()) self->redraw();
    });
    panel_->onMouseDown =
        weakBind(weak, [](TilefallWindow& self, const PointerPress& press) { self.panelMouseDown(press.at); });
    panel_->onMouseDragged = weakBind(weak, &TilefallWindow::panelMouseDragged);
    panel_->onMouseUp = [weak](Point) {
        if (auto self = weak.lock()) self->dragAnchor_.reset();
    };
    panel_->accessibleElements = [weak] {
        auto self = weak.lock();
        return self ? self->accessibleNodes() : std::vector<AccessibleNode>{};
    };
    // Drawn before the panel is ordered front, so it has its content when it appears.
    redraw();

    panel_->orderFront();
    services_.application->makeKeyWindow(panel_->windowNumber());
    services_.application->activate(true);
    isPresenting_ = true;

    // Copied into the observer so that it can tell this panel's notices from those of other
    // windows without touching the window object.
    const uint32_t number = panel_->windowNumber();
    resignKeyObserver_ =
        services_.notifications->addObserver(notifications::kWindowDidResignKey, [weak, number](const Notification& n) {
            if (n.object != number) return;
            if (auto self = weak.lock()) self->windowDidResignKey();
        });
    installKeyMonitor();
}

// Key releases are watched for the down arrow alone, where letting go ends the soft drop. The
// handler's result says whether the event was used.
void TilefallWindow::installKeyMonitor() {
    std::weak_ptr<TilefallWindow> weak = weak_from_this();
    const uint64_t mask = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp);
    keyMonitor_ = services_.monitors->addLocalMonitor(mask, [weak](const Event& event) {
        auto self = weak.lock();
        if (!self || !self->isPresenting_ || !self->panel_) return false;
        // Keys of the program's other windows pass through.
        if (event.windowNumber != self->panel_->windowNumber()) return false;
        return self->handleKey(event);
    });
}

void TilefallWindow::removeKeyMonitor() {
    // Zero stands for no monitor, so a second call does nothing.
    if (!keyMonitor_) return;
    services_.monitors->removeMonitor(keyMonitor_);
    keyMonitor_ = 0;
}

bool TilefallWindow::handleKey(const Event& event) {
    // Held for the whole key: Escape drops the window's game.
    const std::shared_ptr<TilefallGame> game = game_;
    if (!game) return false;
    const bool down = event.type == EventType::keyDown;
    if (event.keyCode == kDownArrow && (down || event.type == EventType::keyUp)) {
        // Key repeats arrive while the game already reports a soft drop, so they leave the timer
        // alone. It is started anew only when the state flips, and not while the game is paused,
        // over or slamming a piece down.
        if (game->isSoftDropping() != down) {
            game->setSoftDropping(down);
            if (game->phase() == TilefallGame::Phase::playing && !game->isSlamming()) game->startGravityTimer();
        }
        if (down && !event.isRepeat) game->softDrop();
        return true;
    }
    if (!down) return false;
    switch (event.keyCode) {
        case kSpace:
            // A repeat is swallowed without acting, so holding the space bar does not drop piece
            // after piece. Sideways moves and turns do follow repeats.
            if (!event.isRepeat) game->hardDrop();
            return true;
        case kEscape: close(); return true;
        case kLeftArrow: game->move(-1); return true;
        case kRightArrow: game->move(1); return true;
        case kUpArrow: game->rotate(TilefallTurn::clockwise); return true;
        default: break;
    }
    // Lower-casing makes the letters work with Shift or Caps Lock too. A key that matches none of
    // them returns false and passes on.
    const std::string key = lowerCased(event.charactersIgnoringModifiers);
    if (key == "z") game->rotate(TilefallTurn::counterClockwise);
    else if (key == "x") game->rotate(TilefallTurn::clockwise);
    else if (key == "c") game->hold();
    else if (key == "p") game->togglePause();
    else if (key == "r") game->restart();
    else return false;
    return true;
}

void TilefallWindow::windowDidResignKey() {
    // Losing the keyboard never closes the game; a slam in progress pauses once its piece is down.
    if (game_ && game_->phase() == TilefallGame::Phase::playing) game_->pauseSoon();
}

// The sources of callbacks go first: with the resign-key observer gone, ordering the panel out
// below cannot come back as a request to pause. The early return also makes a repeated call
// harmless.
void TilefallWindow::close() {
    if (!isPresenting_) return;
    removeKeyMonitor();
    resignKeyObserver_.reset();
    if (game_) {
        game_->observation().removeObserver(gameObserver_);
        // The view and a running handleKey() share the game, so releasing game_ alone need not end
        // it; its timers are stopped explicitly.
        game_->stopTimers();
    }
    game_.reset();
    if (panel_) {
        const uint32_t number = panel_->windowNumber();
        panel_->orderOut();
        panel_->setContent({});
        // The keyboard is given up only if this panel still has it, so another window that has
        // become key keeps it.
        if (services_.application->keyWindow() == number) services_.application->makeKeyWindow(0);
    }
    // The close button runs inside the panel's and the view's own handlers: they go on the next turn.
    std::shared_ptr<Panel> panel = std::move(panel_);
    // Shared pointers can be copied along with the lambda, which a unique_ptr capture would
    // prevent. After the moves panel_ and view_ are null, so a late redraw() or mouse event
    // returns early.
    std::shared_ptr<TilefallView> view = std::move(view_);
    services_.runLoop->async([panel, view] {});
    dragAnchor_.reset();
    isPresenting_ = false;
}

void TilefallWindow::redraw() {
    if (!panel_ || !view_) return;
    const bool dark = services_.isDark && services_.isDark();
    // The inset leaves 22 pt on each side, 356 + 44 = 400 by 518 + 44 = 562, and the shadow falls
    // into that margin.
    const Rect card(kCardInset, kCardInset, TilefallView::kWidth, TilefallView::kHeight);
    panel_->setBackdrop(PanelBackdrop{card, kCardCornerRadius});
    const bool blurred = panel_->backdropBlurred();
    panel_->redrawContent([&](DisplayList& out) {
        // The card's soft shadow, 5 pt down, then its frosted background with a faint border.
        DrawCommand shadow;
        shadow.kind = DrawCommand::Kind::shadow;
        shadow.rect = Rect(card.minX(), card.minY() + 5, card.width(), card.height());
        shadow.radius = kCardCornerRadius;
        shadow.lineWidth = 14;
        shadow.color = Color::rgba(0, 0, 0, 0.3);
        out.push_back(shadow);
        DrawCommand background;
        background.kind = DrawCommand::Kind::fillRoundedRect;
        background.rect = card;
        background.radius = kCardCornerRadius;
        // Frosted only where the desktop blurs what shows through it.
        const Color material = paletteColor(PaletteRole::gameWindow, ColorScheme{dark, false}).toColor();
        background.color = backdropColor(material, blurred);
        out.push_back(background);
        DrawCommand border = background;
        border.kind = DrawCommand::Kind::strokeRoundedRect;
        border.lineWidth = 0.5;
        border.color = Color::rgba(1, 1, 1, 0.2);
        out.push_back(border);
        view_->draw(out, card.origin, dark);
    });
}

// Both systems run downwards here, so scaling and adding the panel's corner is enough: at scale
// 1.5 with the panel at (100, 50), a node at (22, 30) lands at (133, 95).
std::vector<AccessibleNode> TilefallWindow::elements() const {
    if (!panel_ || !view_) return {};
    const Rect ax = ScreenSpace::of(*services_.screens).toAccessibility(ScreenRect(panel_->frame())).rect;
    const double scale = panel_->contentScale();
    std::vector<AccessibleNode> nodes = view_->elements({kCardInset, kCardInset});
    for (AccessibleNode& n : nodes)
        n.frame = Rect(ax.minX() + n.frame.minX() * scale, ax.minY() + n.frame.minY() * scale, n.frame.width() * scale,
                       n.frame.height() * scale);
    return nodes;
}

std::vector<AccessibleNode> TilefallWindow::accessibleNodes() const {
    return view_ ? view_->elements({kCardInset, kCardInset}) : std::vector<AccessibleNode>{};
}

void TilefallWindow::panelMouseDown(Point point) {
    if (panel_) services_.application->makeKeyWindow(panel_->windowNumber());
    // The view expects card coordinates, so a press at (30, 40) reaches it as (8, 18). Its close
    // button may run close() inside this call. A press that a control took sets no anchor, so
    // dragging from a button leaves the panel where it is.
    if (view_ && view_->mouseDown({point.x - kCardInset, point.y - kCardInset})) return;
    // Anywhere else the panel's background moves it.
    dragAnchor_ = point;
}

void TilefallWindow::panelMouseDragged(Point point) {
    if (!dragAnchor_ || !panel_) return;
    const Rect f = panel_->frame();
    // Panel points run downwards, screen coordinates upwards, and count the screen's units a point covers.
    const double scale = panel_->contentScale();
    // The anchor stays fixed because the panel follows the pointer, which brings the pointer back
    // over the same panel point. At scale 2, an anchor of (50, 10) and a pointer at (53, 14) move
    // the panel 6 right and 8 down.
    panel_->setFrame(Rect(f.minX() + (point.x - dragAnchor_->x) * scale, f.minY() - (point.y - dragAnchor_->y) * scale,
                          f.width(), f.height()));
}

}  // namespace qv
