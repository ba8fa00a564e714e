/*
 * Places a popover window beside a status button, sizes it to its card and draws the chrome around
 * that card. A show picks the scale and anchor, measures the card, sizes the window, draws a first
 * frame and then, on a later run loop turn, starts the presentation animation. While something
 * moves, the frame ticker repeats the same measure, resize and draw sequence with a single clock
 * reading. Shows and hides share a generation counter, so a deferred step left over from an
 * earlier one drops out. Window and screen rectangles are in screen units with y growing upward,
 * while the card and the drawing use points with y growing downward.
 */
#include "panel/popover_panel_controller.h"

#include <utility>

#include <algorithm>
#include <cmath>

#include "panel/panel_theme.h"
#include "foundation/rect_comparison.h"

namespace qv::panel {

namespace {

constexpr double kCardRadius = 20;

// Our stand-ins for the popover material and the glass, which have no source here: a near-opaque
// neutral fill for the material, a lighter, more translucent one for the glass.
ThemeColor materialFill(bool dark, bool glass) {
    return paletteColor(glass ? PaletteRole::panelGlassFill : PaletteRole::panelFill, ColorScheme{dark, false});
}

// Moves only the commands from index `from` on, so what was put in the list earlier keeps its
// place.
void translate(DisplayList& list, size_t from, double dx, double dy) {
    for (size_t i = from; i < list.size(); ++i) {
        list[i].rect.origin.x += dx;
        list[i].rect.origin.y += dy;
    }
}

Color fadedColor(Color c, double factor) {
    const uint32_t a = static_cast<uint32_t>(std::lround(((c.argb >> 24) & 0xFF) * std::clamp(factor, 0.0, 1.0)));
    return Color{(c.argb & 0x00FFFFFF) | (a << 24)};
}

}  // namespace

// Scales each rectangle about the anchor, then shifts it by offsetY. With anchor (154, 0), scale
// 0.975 and offsetY -4, an origin of (12, 8) goes to (15.55, 3.8). Radius, line width and font
// size scale along, so the card shrinks as one picture.
void applyChromeLook(DisplayList& list, size_t from, Point anchor, const PopoverPanelController::ChromeLook& look) {
    const bool scaled = look.scale != 1.0 || look.offsetY != 0.0;
    for (size_t i = from; i < list.size(); ++i) {
        DrawCommand& c = list[i];
        if (scaled) {
            const double s = look.scale;
            c.rect.origin.x = anchor.x + (c.rect.origin.x - anchor.x) * s;
            c.rect.origin.y = anchor.y + (c.rect.origin.y - anchor.y) * s + look.offsetY;
            c.rect.size.width *= s;
            c.rect.size.height *= s;
            c.radius *= s;
            c.lineWidth *= s;
            c.fontSize *= s;
        }
        if (look.opacity < 1.0) {
            c.color = fadedColor(c.color, look.opacity);
            if (c.secondColor != Color{}) c.secondColor = fadedColor(c.secondColor, look.opacity);
        }
    }
}

// Both the run loop and the content must be present, as they are dereferenced here. `services_`
// has to be declared before `frames_`, whose initializer reads the run loop from it.
PopoverPanelController::PopoverPanelController(Services services, std::unique_ptr<PanelCardContent> content)
    : services_(services), content_(std::move(content)),
      frames_(
          *services_.runLoop,
          [this]() -> std::optional<double> {
              // Asked again for each frame: a value keeps the frames coming, and nullopt ends them
              // once the panel is hidden or at rest.
              if (isVisible() && isMoving(services_.runLoop->mediaTime())) return 0.0;
              return std::nullopt;
          },
          [this] {
              if (isVisible()) drawFrame(services_.runLoop->mediaTime());
          }) {
    content_->onChange = lifetime_.bind([this] { contentChanged(); });
    content_->onFieldEdit = lifetime_.bind([this](const FieldEdit& edit) { fieldEdited(edit); });
}

PopoverPanelController::~PopoverPanelController() {
    // The ticker stops first, so that no frame is drawn during teardown. The content and the panel
    // are then cut off from this object, because they are still alive while the destructor runs.
    frames_.stop();
    if (content_) {
        content_->onChange = nullptr;
        content_->onFieldEdit = nullptr;
    }
    if (panel_) {
        // This callback holds a plain `this` and is not bound to `lifetime_`, so it has to be
        // cleared by hand.
        panel_->accessibleElements = nullptr;
        panel_->onWindowSystemClose = nullptr;
    }
}

// Built anew on each call, so a changed system setting shows in the next frame without being
// tracked here.
ThemeEnvironment PopoverPanelController::environment() const {
    ThemeEnvironment env;
    const Appearance* a = services_.appearance;
    bool dark = appearance_ == AppearanceName::darkAqua;
    // Following the system without an appearance service means light.
    if (appearance_ == AppearanceName::system) dark = a && a->systemIsDark();
    env.scheme.dark = dark;
    if (a) {
        env.scheme.increasedContrast = a->increasedContrast();
        env.system.reduceMotion = a->reduceMotion();
        env.system.reduceTransparency = a->reduceTransparency();
        env.system.osMajorVersion = a->osMajorVersion();
    }
    return env;
}

// Centres the panel under the button, then holds it to the screen's sides. For a button centred at
// 1900 on a visible frame from 0 to 1920 at scale 1, x would be 1746 and is held to 1616. The card
// then spans 1628 to 1912, 8 from the side.
PanelAnchor PopoverPanelController::computePanelAnchor(const Rect& button, const Screens& screens, bool inVisibleFrame,
                                                       double scale) {
    PanelAnchor anchor;
    anchor.scale = scale;
    // A null button leaves the default placement with no screen; only the scale is filled in.
    if (button.isNull()) return anchor;
    for (const ScreenRef& s : screens.screens()) {
        // The first match in list order wins when the button straddles two screens.
        if (s->frame.intersects(button)) {
            anchor.screen = s;
            break;
        }
    }
    if (!anchor.screen) anchor.screen = screens.mainScreen();
    anchor.button = button;
    if (anchor.screen) anchor.edge = popupEdge(button, anchor.screen->frame, anchor.screen->visibleFrame);
    const double width = kPanelWidth * scale;
    double x = button.midX() - kHalfWidth * scale;
    // The window starts 2 points above the button's lower edge, because its clear top margin of 8
    // is more than the gap of 6. The card itself then begins 6 points below the button.
    double top = button.minY() + (kTopInset - kGapUnderButton) * scale;
    if (anchor.screen) {
        const Rect& visible = anchor.screen->visibleFrame;
        // The card keeps its margin from the screen's sides; its clear margins may reach past them, unless
        // the window must stay within the visible frame, where the card then lies a little further in.
        const double reach = inVisibleFrame ? 0 : (kInsetReach - kScreenMargin) * scale;
        const double lower = visible.minX() - reach;
        // When the visible frame is narrower than the panel, the upper bound would fall below the
        // lower one. Raising it to the lower bound makes the left side win.
        const double upper = std::max(lower, visible.maxX() - width + reach);
        x = std::min(std::max(x, lower), upper);
        if (inVisibleFrame) top = std::min(top, visible.maxY());
    }
    anchor.x = std::round(x);  // halves away from zero
    anchor.top = std::round(top);
    // Taken from the final x, so the card still grows from the button after being pushed sideways:
    // (1900 - 1616) / 308 is about 0.92 rather than 0.5.
    anchor.sourceUnitX = std::clamp((button.midX() - anchor.x) / width, 0.0, 1.0);
    return anchor;
}

// Under a menu bar the top edge is fixed and the origin is the bottom, so a taller panel gets a
// lower y. On the other edges the frame follows from the button's rectangle, and `x` and `top` are
// not read.
Rect PopoverPanelController::panelFrame(const PanelAnchor& anchor, double height, const Rect& visibleFrame) {
    const double width = std::round(kPanelWidth * anchor.scale);
    if (anchor.edge == PopupEdge::below) return Rect(anchor.x, anchor.top - height, width, height);
    // The window's transparent margins around the card keep it off the tray; the window itself stays in the
    // work area, which the window manager would otherwise move it back into.
    const Rect f = popupFrame(anchor.button, Size{width, height}, anchor.edge, visibleFrame, 0, true);
    return Rect(std::round(f.minX()), std::round(f.minY()), width, std::floor(f.height()));
}

void PopoverPanelController::setTitle(const std::string& title) {
    // Kept in the services as well, since createPanel reads the title from there when the window
    // does not exist yet.
    services_.title = title;
    if (panel_) panel_->setTitle(title);
}

void PopoverPanelController::createPanel() {
    PanelStyle style;
    style.identifier = "popoverPanel";
    style.title = services_.title;
    style.nonActivating = true;
    style.ignoresMouseEvents = false;
    style.hasShadow = false;  // the chrome draws its own
    style.canBecomeKey = true;
    style.joinsAllSpaces = true;
    style.level = 101;  // the pop-up menu level
    panel_ = services_.panels->makePanel(style);
    // A provisional frame; showPanel sizes and places the window before ordering it front.
    panel_->setFrame(Rect(0, 0, kPanelWidth, kInitialHeight));
    // Turns a panel point into a card point: (12, 8) becomes (0, 0). The offset must match where
    // redraw puts the card, or clicks would miss what is drawn.
    const auto cardPoint = [](Point p) { return Point{p.x - kInsetReach, p.y - kTopInset}; };
    // The pointer callbacks look up `content_` when they run, so replaceContent need not wire the
    // panel again.
    panel_->onMouseDown = lifetime_.bind([this, cardPoint](const PointerPress& press) {
        PointerPress inCard = press;
        inCard.at = cardPoint(press.at);
        content_->mouseDown(inCard);
    });
    panel_->onMouseDragged = lifetime_.bind([this, cardPoint](Point p) { content_->mouseDragged(cardPoint(p)); });
    panel_->onMouseUp = lifetime_.bind([this, cardPoint](Point p) { content_->mouseUp(cardPoint(p)); });
    panel_->onMouseMoved = lifetime_.bind([this, cardPoint](Point p) { content_->mouseMoved(cardPoint(p)); });
    panel_->onMouseExited = lifetime_.bind([this] { content_->mouseExited(); });
    panel_->onScrollWheel =
        lifetime_.bind([this, cardPoint](Point p, double deltaY) { content_->scrollWheel(cardPoint(p), deltaY); });
    // Put away as by the program's own hide: the window manager's close is the panel's close.
    panel_->onWindowSystemClose = lifetime_.bind([this] { hidePanel(false); });
    // The reverse of cardPoint: the card reports its frames in its own coordinates, and the panel
    // needs them in the window's.
    panel_->accessibleElements = [this] {
        std::vector<AccessibleNode> nodes = content_->accessibleElements();
        for (AccessibleNode& n : nodes)
            n.frame.origin = Point{n.frame.minX() + kInsetReach, n.frame.minY() + kTopInset};
        return nodes;
    };
}

// The order matters: the anchor must be stored before the card is measured, and the window must be
// sized before the first frame is drawn, since redraw takes the card's height from the window. The
// window is made on the first show and used again afterwards.
void PopoverPanelController::showPanel(const Rect& buttonScreenFrame, AppearanceName appearance) {
    if (!panel_) createPanel();
    appearance_ = appearance;

    // The panel takes the scale of the screen its button is on.
    const ScreenRef main = services_.screens->mainScreen();
    const Point from = !buttonScreenFrame.isNull() ? Point{buttonScreenFrame.midX(), buttonScreenFrame.midY()}
                       : main                      ? Point{main->frame.midX(), main->frame.midY()}
                                                   : Point{};
    const double scale = services_.panels ? services_.panels->contentScaleAt(from) : 1.0;
    panel_->setContentScale(scale);
    const PanelAnchor anchor =
        computePanelAnchor(buttonScreenFrame, *services_.screens,
                           services_.panels && services_.panels->keepsPanelsInVisibleFrame(), scale);
    // applyPanelFrame and tellScreenHeight read these members, so they are set before the layout
    // pass.
    anchorTopLeft_ = Point{anchor.x, anchor.top};
    anchorScreen_ = anchor.screen;
    anchor_ = anchor;
    sourceUnitX_ = anchor.sourceUnitX;
    sourceUnit_ = Point{sourceUnitX_, 0};
    tellScreenHeight();

    // The layout pass: the card reports its height.
    handleContentHeight(content_->cardHeight(services_.runLoop->mediaTime()));
    // Covers a card that reported no usable height: the last known height is used, or else the
    // window's present one. After a normal report the frame already fits and this changes nothing.
    applyPanelFrame(lastContentHeight_ ? *lastContentHeight_ + kVerticalExtra : panel_->contentSize().height);

    // Makes the delayed end of a hide still under way stale, so it cannot order out the panel
    // being shown.
    const uint64_t generation = ++presentationGeneration_;
    isClosing_ = false;
    isPresented_ = false;
    const Presentation how =
        presentation(!services_.panels || services_.panels->blendsTranslucency(), environment().system.reduceMotion);
    // Starts fully clear when an animation will follow, and fully present when none can.
    presentation_.set(how == Presentation::immediate ? 1 : 0);
    panel_->setAlpha(1.0);
    // Drawn before it shows: its first frame on the screen is this one.
    redraw();
    panel_->orderFront();
    // Key without activating the program: the panel's controls take the keyboard over the front application.
    if (services_.application) services_.application->makeKeyWindow(panel_->windowNumber());

    lifetime_.post(*services_.runLoop, [this, generation] {
        // A hide or another show in the meantime has raised the generation, and this step then
        // leaves the presentation to it.
        if (!panel_ || presentationGeneration_ != generation || !panel_->isVisible()) return;
        isPresented_ = true;
        const double now = services_.runLoop->mediaTime();
        switch (presentation(!services_.panels || services_.panels->blendsTranslucency(),
                             environment().system.reduceMotion)) {
            case Presentation::spring: presentation_.animateAt(now, 1, Animation::spring(chromeInSpring)); break;
            case Presentation::fade:
                presentation_.animateAt(now, 1, Animation::easeOut(kChromeReducedMotionFade));
                break;
            case Presentation::immediate: presentation_.set(1); break;
        }
        redraw();
        scheduleFrame();
    });
}

// Takes a height in points, clear margins included, and turns it into a window frame in screen
// units. At scale 1.5 a request of 324 becomes 486; on a visible frame 1040 high the cap is 1040 -
// 6 * 1.5 = 1031. When the cap and the minimum of 1 disagree, the cap wins.
void PopoverPanelController::applyPanelFrame(double requested) {
    // The flag stops a nested call, should setting the frame lead back here through the content.
    if (!panel_ || !anchorTopLeft_ || isApplyingFrame_) return;
    const Point anchor = *anchorTopLeft_;
    ScreenRef screen = anchorScreen_;
    if (!screen) screen = screenContaining(services_.screens->screens(), anchor);
    if (!screen) screen = services_.screens->mainScreen();
    // The height asked for is the content's points, the cap screen units.
    const double scale = anchor_.scale;
    const double cap = screen ? screen->visibleFrame.height() - kHeightReserve * scale : kHeightWithoutScreen * scale;
    const double height = std::round(std::min(std::max(requested * scale, 1.0), cap));
    const Rect target = anchor_.edge == PopupEdge::below || !screen
                            ? Rect(anchor.x, anchor.y - height, std::round(kPanelWidth * scale), height)
                            : panelFrame(anchor_, height, screen->visibleFrame);
    if (anchor_.edge != PopupEdge::below && target.height() > 0) {
        // The card grows from the button's side.
        const Rect& b = anchor_.button;
        const double unitX = std::clamp((b.midX() - target.minX()) / target.width(), 0.0, 1.0);
        // Measured from the top, as the drawing is, although screen y grows upward: with a target
        // from 100 to 500 and a button centred at 400, unitY is 0.25.
        const double unitY = std::clamp((target.maxY() - b.midY()) / target.height(), 0.0, 1.0);
        sourceUnit_ = anchor_.edge == PopupEdge::above   ? Point{unitX, 1}
                      : anchor_.edge == PopupEdge::right ? Point{0, unitY}
                                                         : Point{1, unitY};
        sourceUnitX_ = sourceUnit_.x;
    }
    // Each drawn frame comes through here, so a difference within half a unit leaves the window
    // alone. The growth point above is updated even then.
    if (approximatelyEquals(panel_->frame(), target, kFrameTolerance)) return;
    isApplyingFrame_ = true;
    panel_->setFrame(target, true);
    isApplyingFrame_ = false;
}

void PopoverPanelController::tellScreenHeight() {
    // The main screen as it is now (screens change while the panel shows), in the card's points.
    const ScreenRef main = services_.screens ? services_.screens->mainScreen() : nullptr;
    // A visible frame 1032 units high at scale 1.5 gives the card 688 points. The scale check
    // guards the division.
    if (main && anchor_.scale > 0) content_->setScreenHeight(main->visibleFrame.height() / anchor_.scale);
}

void PopoverPanelController::handleContentHeight(double c) {
    // Written as a negation so that NaN is turned away along with zero and negative heights; the
    // last good height stays.
    if (!(c > 0)) return;
    lastContentHeight_ = c;
    // The extra 24 is the top inset of 8 plus the bottom inset of 16.
    applyPanelFrame(c + kVerticalExtra);
}

// Does nothing when the panel is already hidden or on its way out, so one hide leads to a single
// onClose. The keyboard is given up only if this panel holds it, which leaves another key window
// alone.
void PopoverPanelController::hidePanel(bool animated) {
    if (!panel_ || !panel_->isVisible() || isClosing_) return;
    // Cancels the presenting step of a show that has not run yet.
    const uint64_t generation = ++presentationGeneration_;
    isClosing_ = true;
    isPresented_ = false;
    // A panel on its way out has the keyboard no more.
    if (services_.application && services_.application->keyWindow() == panel_->windowNumber())
        services_.application->makeKeyWindow(0);
    const double now = services_.runLoop->mediaTime();
    const bool reduceMotion = services_.appearance && services_.appearance->reduceMotion();
    const Presentation how = presentation(!services_.panels || services_.panels->blendsTranslucency(), reduceMotion);
    if (how == Presentation::fade) presentation_.animateAt(now, 0, Animation::easeOut(kChromeReducedMotionFade));
    else if (how == Presentation::spring) presentation_.animateAt(now, 0, Animation::spring(chromeOutSpring));
    // The window has to stay up for the 0.16 seconds in which the card springs out, so ordering it
    // out is put off.
    if (animated && how == Presentation::spring) {
        redraw();
        scheduleFrame();
        Panel* shownPanel = panel_.get();
        lifetime_.postAfter(*services_.runLoop, kDismissalDelay, [this, generation, shownPanel] {
            if (panel_.get() != shownPanel) return;
            finishHiding(generation);
        });
        return;
    }
    finishHiding(generation);
}

// A show during the delay has raised the generation; the panel then stays on the screen and
// onClose is not called.
void PopoverPanelController::finishHiding(uint64_t generation) {
    if (!panel_ || presentationGeneration_ != generation) return;
    panel_->orderOut();
    isClosing_ = false;
    if (onClose) {
        // Calls a copy, so the handler may replace or clear `onClose` while it runs. The closing
        // flag is already down, so it may also show the panel again.
        const auto handler = onClose;
        handler();
    }
}

void PopoverPanelController::setAppearance(AppearanceName appearance) {
    appearance_ = appearance;
    if (isVisible()) redraw();
}

// Missing translucency outranks reduced motion: without blending even a plain fade is ruled out.
PopoverPanelController::Presentation PopoverPanelController::presentation(bool blendsTranslucency, bool reduceMotion) {
    if (!blendsTranslucency) return Presentation::immediate;
    return reduceMotion ? Presentation::fade : Presentation::spring;
}

// Turns the presentation value p into a look. Under a menu bar p = 0.5 gives opacity 0.5, scale
// 0.9875 and offsetY -2. Only opacity is clamped: if a spring overshoots to p = 1.1, the scale is
// 1.0025 and the offset 0.4, which is the bounce. With reduced motion only the opacity changes.
PopoverPanelController::ChromeLook PopoverPanelController::chromeLook(double now) const {
    const double p = presentation_.valueAt(now);
    ChromeLook look;
    look.opacity = std::clamp(p, 0.0, 1.0);
    if (!environment().system.reduceMotion) {
        look.scale = 0.975 + 0.025 * p;
        // Toward the button: down out of a menu bar, up out of a bottom tray, not at all beside a side one.
        const double toward = anchor_.edge == PopupEdge::below ? -1 : anchor_.edge == PopupEdge::above ? 1 : 0;
        look.offsetY = 4 * toward * (1 - p);
    }
    return look;
}

// A null argument is ignored, so `content_` stays valid. The old content loses its callbacks
// before it is destroyed and can no longer ask for a redraw. While the panel is hidden nothing is
// drawn, and the next show measures the new card.
void PopoverPanelController::replaceContent(std::unique_ptr<PanelCardContent> content) {
    if (!content) return;
    std::unique_ptr<PanelCardContent> old = std::exchange(content_, std::move(content));
    old->onChange = nullptr;
    old->onFieldEdit = nullptr;
    content_->onChange = lifetime_.bind([this] { contentChanged(); });
    content_->onFieldEdit = lifetime_.bind([this](const FieldEdit& edit) { fieldEdited(edit); });
    old.reset();
    tellScreenHeight();
    contentChanged();
}

// Draws at once, then wakes the ticker, because the change may have started an animation in the
// card.
void PopoverPanelController::contentChanged() {
    if (!isVisible()) return;
    drawFrame(services_.runLoop->mediaTime());
    scheduleFrame();
}

void PopoverPanelController::fieldEdited(const FieldEdit& edit) {
    if (!isVisible()) return;
    // The last frame stands for now only while nothing moves: a frame drawn now would differ from it
    // elsewhere too, and the frames drawn meanwhile show the edit anyway.
    const double now = services_.runLoop->mediaTime();
    // The quick edit is tried only at rest; if the panel declines it, the whole card is measured
    // and drawn again.
    if (isMoving(now) || !panel_->editField(edit)) contentChanged();
}

// Measuring comes before drawing because it may resize the window, from which redraw works out the
// card's rectangle.
void PopoverPanelController::drawFrame(double now) {
    tellScreenHeight();
    handleContentHeight(content_->cardHeight(now));
    redraw(now);
}

bool PopoverPanelController::isMoving(double now) const {
    return presentation_.isAnimatingAt(now) || content_->isAnimating(now);
}

void PopoverPanelController::scheduleFrame() { frames_.update(); }

void PopoverPanelController::redraw() { redraw(services_.runLoop->mediaTime()); }

void PopoverPanelController::redraw(double now) {
    if (!panel_) return;
    const ThemeEnvironment env = environment();
    const bool dark = env.dark();
    const bool glass = env.system.glassAvailable();
    const Size size = panel_->contentSize();
    // Derived from the window and not from the content, so a card taller than the cap is drawn
    // with the height it really got: a window of 324 leaves 300.
    const double cardHeight = std::max(0.0, size.height - kVerticalExtra);
    const Rect card(kInsetReach, kTopInset, kCardWidth, cardHeight);
    const ChromeLook look = chromeLook(now);
    panel_->setBackdrop(PanelBackdrop{card, kCardRadius});
    const bool blurred = panel_->backdropBlurred();
    panel_->redrawContent([&](DisplayList& list) {
        if (!glass) {
            DrawCommand shadow;
            shadow.kind = DrawCommand::Kind::shadow;
            shadow.rect = Rect(card.origin.x, card.origin.y + 4, card.size.width, card.size.height);
            shadow.radius = kCardRadius;
            shadow.lineWidth = 8;
            shadow.color = ThemeColor::black(dark ? 0.3 : 0.1).toColor();
            list.push_back(shadow);
        }
        // Only the plan's glass flag and effect alpha are used; the geometry comes from `card`.
        const GlassBackgroundPlan plan =
            planGlassBackground(Rect(0, 0, 0, 0), kCardRadius, dark ? 0.98 : 1.0, false, env.system);
        DrawCommand fill;
        fill.kind = DrawCommand::Kind::fillRoundedRect;
        fill.rect = card;
        fill.radius = kCardRadius;
        // Translucent only where the desktop blurs what shows through it.
        fill.color = backdropColor(materialFill(dark, plan.glass).faded(plan.effectAlpha).toColor(), blurred);
        list.push_back(fill);

        // Marks where the content begins, so that the shift from card to panel coordinates leaves
        // the shadow and the fill in place.
        const size_t contentStart = list.size();
        content_->drawCard(list, now, env);
        translate(list, contentStart, card.origin.x, card.origin.y);

        DrawCommand border;
        border.kind = DrawCommand::Kind::strokeRoundedRect;
        border.rect = card;
        border.radius = kCardRadius;
        // Without glass the edge is a thin gradient line. With glass a plain separator line
        // appears only under increased contrast, and otherwise no border is added.
        if (!glass) {
            const ThemeGradient g = themeChromeGradient(env.scheme);
            border.lineWidth = 0.75;
            border.color = g.front().color.toColor();
            border.secondColor = g.back().color.toColor();
            list.push_back(border);
        } else if (env.scheme.increasedContrast) {
            border.lineWidth = 1;
            border.color = separatorColor(env.scheme).toColor();
            list.push_back(border);
        }
        // Comes last and covers the whole list, so shadow, fill, content and border move and fade
        // together. The growth point goes from window units to points: 0.5 of a width of 308 is
        // 154.
        applyChromeLook(list, 0, Point{sourceUnit_.x * size.width, sourceUnit_.y * size.height}, look);
    });
}

}  // namespace qv::panel
