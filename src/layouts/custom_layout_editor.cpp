#include "layouts/custom_layout_editor.h"

#include "platform/kit/editing_keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "layouts/custom_layout_editor_panel.h"
#include "layouts/custom_layout_store.h"
#include "settings/localization.h"
#include "platform/lifetime.h"

namespace qv {

namespace {

// The interface language's code, whose rules line breaking follows (Japanese between phrases).
std::string interfaceLanguage() {
    const LocalizationManager* languages = LocalizationManager::sharedIfAvailable();
    return languages ? languages->effectiveLanguageCode() : std::string();
}

std::string trimmed(const std::string& s) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t b = 0, e = s.size();
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace

// ------------------------------------------------------------------------------------------- toolbar

void EditorToolbar::setName(const std::string& text) {
    if (name == text) return;
    name = text;
    if (onNameChanged) onNameChanged(name);
}

std::string EditorToolbar::text(std::string_view english) const {
    // The toolbar's own titles are keyed by their English text.
    return localize ? localize(english, english) : std::string(english);
}

namespace {
std::string withKeyText(std::string format, EditCommand command) {
    if (const size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, EditingKeys::keyText(command));
    return format;
}
}  // namespace

std::string EditorToolbar::undoHelp() const {
    return withKeyText(localize ? localize("editor.undo.help", "Undo (%@)") : std::string("Undo (%@)"),
                       EditCommand::undo);
}

std::string EditorToolbar::redoHelp() const {
    return withKeyText(localize ? localize("editor.redo.help", "Redo (%@)") : std::string("Redo (%@)"),
                       EditCommand::redo);
}

std::string EditorToolbar::slotCountNumbers() const {
    return std::to_string(slotCountProvider ? slotCountProvider() : 0) + "/" + std::to_string(kMaxSlots);
}

std::string EditorToolbar::slotCountText() const {
    std::string format = localize ? localize("editor.slotCount", "%lld/%lld slots") : std::string("%lld/%lld slots");
    const std::string args[] = {std::to_string(slotCountProvider ? slotCountProvider() : 0), std::to_string(kMaxSlots)};
    size_t at = 0;
    for (const std::string& arg : args) {
        at = format.find("%lld", at);
        if (at == std::string::npos) break;
        format.replace(at, 4, arg);
        at += arg.size();
    }
    return format;
}

std::string EditorToolbar::saveTitle() const { return isEditing ? text("Save Changes") : text("Save Layout"); }

// -------------------------------------------------------------------------------------------- editor

std::shared_ptr<CustomLayoutEditorWindow> CustomLayoutEditorWindow::create(Services services) {
    return std::shared_ptr<CustomLayoutEditorWindow>(new CustomLayoutEditorWindow(std::move(services)));
}

CustomLayoutEditorWindow::CustomLayoutEditorWindow(Services services) : services_(std::move(services)) {}

CustomLayoutEditorWindow::~CustomLayoutEditorWindow() {
    if (!services_.monitors) return;
    if (escapeMonitor_) services_.monitors->removeMonitor(escapeMonitor_);
    if (rightMouseMonitor_) services_.monitors->removeMonitor(rightMouseMonitor_);
}

std::string CustomLayoutEditorWindow::text(std::string_view key, std::string_view english) const {
    return services_.localize ? services_.localize(key, english) : std::string(english);
}

std::string CustomLayoutEditorWindow::defaultNameFormat() const {
    // In the interface language of the moment the name is made; once stored, a name stays as written.
    return text("customLayout.defaultName", CustomLayoutStore::kDefaultNameFormat);
}

std::vector<Rect> CustomLayoutEditorWindow::canvasRects(const std::vector<Rect>& unit, const Rect& b) {
    std::vector<Rect> out;
    out.reserve(unit.size());
    for (const Rect& u : unit)
        out.emplace_back(b.minX() + b.width() * u.minX(), b.minY() + b.height() * (1 - u.minY() - u.height()),
                         b.width() * u.width(), b.height() * u.height());
    return out;
}

std::vector<Rect> CustomLayoutEditorWindow::unitRects(const std::vector<Rect>& canvas, const Rect& b) {
    std::vector<Rect> out;
    out.reserve(canvas.size());
    for (const Rect& r : canvas) {
        const double w = r.width() / b.width(), h = r.height() / b.height();
        out.emplace_back((r.minX() - b.minX()) / b.width(), 1 - (r.minY() - b.minY()) / b.height() - h, w, h);
    }
    return out;
}

Rect CustomLayoutEditorWindow::toolbarFrame() const {
    if (!canvas_) return {};
    const Rect b = canvas_->bounds();
    const double w = std::min(b.width() - 2 * kToolbarSideMargin, kToolbarMaxWidth);
    const double x = (b.width() - w) * 0.5;
    // Panel points run downwards: the toolbar sits 24 points above the bottom edge.
    const Rect preferred(x, b.height() - kToolbarBottom - kToolbarHeight, w, kToolbarHeight);
    const auto clear = [&](const Rect& r) {
        return r.minY() >= 0 && r.maxY() <= b.height() &&
               std::none_of(leftOut_.begin(), leftOut_.end(), [&](const Rect& o) { return o.intersects(r); });
    };
    if (clear(preferred)) return preferred;
    // The panel does not draw where an on-screen keyboard lies, and the name typed on it must show: the
    // toolbar moves the least it must to clear every such window, as far from one as from the bottom edge.
    std::vector<Rect> places;
    for (const Rect& o : leftOut_) {
        places.push_back(preferred.offsetBy(0, o.minY() - kToolbarBottom - preferred.maxY()));
        places.push_back(preferred.offsetBy(0, o.maxY() + kToolbarBottom - preferred.minY()));
    }
    std::stable_sort(places.begin(), places.end(), [&](const Rect& a, const Rect& c) {
        return std::fabs(a.minY() - preferred.minY()) < std::fabs(c.minY() - preferred.minY());
    });
    const auto place = std::find_if(places.begin(), places.end(), clear);
    return place == places.end() ? preferred : *place;
}

std::string CustomLayoutEditorWindow::hintText() const {
    return text("editor.hints",
                "Drag to draw \u00B7 Click to select \u00B7 Handles to resize \u00B7 Delete to remove\n"
                "Arrows nudge 1% \u00B7 [ / ] reorder \u00B7 Number badge for options \u00B7 Esc to cancel");
}

EditorLayout CustomLayoutEditorWindow::layout() const {
    using L = EditorLayout;
    EditorLayout l;
    if (!canvas_ || !toolbar_) return l;
    const TextMetrics& metrics = textMetrics();
    l.toolbar = toolbarFrame();
    const double left = l.toolbar.minX() + L::kPaddingX, right = l.toolbar.maxX() - L::kPaddingX;
    const double middle = l.toolbar.midY();
    const auto centred = [middle](double x, double width, double height) {
        return Rect(x, middle - height / 2, width, height);
    };
    struct Titled {
        EditorText* button;
        std::string title;
        const TextFont* font;
        double padX;
        double need = 0;
    };
    Titled titled[] = {{&l.save, toolbar_->saveTitle(), &L::kSaveButtonFont, L::kSaveButtonPadX},
                       {&l.cancel, toolbar_->text("Cancel"), &L::kButtonFont, L::kButtonPadX},
                       {&l.clear, toolbar_->text("Clear All"), &L::kButtonFont, L::kButtonPadX}};
    for (Titled& t : titled) t.need = std::ceil(metrics.advance(t.title, *t.font)) + 2 * (t.padX + L::kButtonBorder);
    // Every title whole while the toolbar can hold them beside the narrowest name field. Past that each button
    // gets an equal share of the room (what a shorter one leaves goes to the others) and the longer titles are
    // elided: the fixed toolbar never lets a button run off it.
    // The count keeps at least its ellipsis.
    const double room = (right - left) - L::kNameMinWidth - std::ceil(metrics.advance("\u2026", L::kCountFont)) -
                        2 * L::kIconButtonWidth - 6 * L::kSpacing;
    std::vector<Titled*> byNeed = {&titled[0], &titled[1], &titled[2]};
    std::sort(byNeed.begin(), byNeed.end(), [](const Titled* a, const Titled* b) { return a->need < b->need; });
    double leftOver = std::max(0.0, room);
    for (size_t i = 0; i < byNeed.size(); ++i) {
        Titled& t = *byNeed[i];
        const double width = std::min(t.need, leftOver / static_cast<double>(byNeed.size() - i));
        leftOver -= width;
        const ElidedText shown =
            width < t.need ? metrics.elide(t.title, *t.font, std::max(0.0, width - 2 * (t.padX + L::kButtonBorder)))
                           : ElidedText{t.title, 0, false};
        const double height = std::ceil(metrics.lineHeight(t.title, *t.font)) + 2 * (L::kButtonPadY + L::kButtonBorder);
        *t.button = EditorText{shown.text, centred(0, width, height), shown.truncated};
    }
    double x = right;
    for (EditorText* b : {&l.save, &l.cancel, &l.clear}) {
        x -= b->frame.width();
        b->frame = b->frame.offsetBy(x, 0);
        x -= L::kSpacing;
    }
    x -= L::kIconButtonWidth;
    l.redo = centred(x, L::kIconButtonWidth, L::kIconButtonHeight);
    x -= L::kSpacing + L::kIconButtonWidth;
    l.undo = centred(x, L::kIconButtonWidth, L::kIconButtonHeight);
    // From the leading edge: the name field, then the count. The field takes the room the count's words leave,
    // up to its widest; where that would leave it narrower than an ordinary name needs, the count shows its
    // numbers alone. Past that the field gives up room before the count does, and the count is elided only
    // when the field is at its narrowest.
    const double rest = l.undo.minX() - L::kSpacing - left;  // for the field, the count and the gap between
    std::string count = toolbar_->slotCountText();
    double countWidth = std::ceil(metrics.advance(count, L::kCountFont));
    if (rest - L::kSpacing - countWidth < L::kNameOrdinaryWidth) {
        count = toolbar_->slotCountNumbers();
        countWidth = std::ceil(metrics.advance(count, L::kCountFont));
    }
    const double nameWidth = std::clamp(rest - L::kSpacing - countWidth, L::kNameMinWidth, L::kNameMaxWidth);
    l.name = centred(left, nameWidth, L::kNameHeight);
    const std::string placeholder = toolbar_->text("Layout name");
    const ElidedText hint = metrics.elide(placeholder, L::kNameFont, nameWidth - 2 * L::kNamePadX);
    l.placeholder = {hint.text, l.name.insetBy(L::kNamePadX, 0), hint.truncated};
    const ElidedText shown = metrics.elide(count, L::kCountFont, std::max(0.0, rest - nameWidth - L::kSpacing));
    l.count = {
        shown.text,
        centred(l.name.maxX() + L::kSpacing, std::ceil(shown.width), metrics.lineHeight(shown.text, L::kCountFont)),
        shown.truncated};

    // The hints from the top-left corner, broken to the canvas's width less the inset on each side. Each
    // line's frame is the text as drawn, so that the label a screen reader finds there is no wider than
    // what a person sees.
    const std::string hints = hintText();
    const double width = std::max(0.0, canvas_->bounds().width() - 2 * kHintInset);
    const double lineHeight = metrics.lineHeight(hints, L::kHintFont);
    double y = kHintInset;
    for (std::string& line : metrics.breakLines(hints, L::kHintFont, width, interfaceLanguage())) {
        const double drawn = std::min(width, std::ceil(metrics.advance(line, L::kHintFont)));
        l.hints.push_back({std::move(line), Rect(kHintInset, y, drawn, lineHeight), false});
        y += lineHeight;
    }
    return l;
}

Point CustomLayoutEditorWindow::canvasPoint(Point p) const {
    const double height = canvas_ ? canvas_->bounds().height() : 0;
    return flippedWithin(p, height);
}

void CustomLayoutEditorWindow::present(const std::optional<CustomLayout>& layout, const ScreenRef& requested) {
    if (isPresenting_) return;
    ScreenRef target = requested;
    if (!target && services_.screens) target = services_.screens->mainScreen();
    if (!target && services_.screens) {
        const auto all = services_.screens->screens();
        if (!all.empty()) target = all.front();
    }
    if (!target) return;

    if (services_.notifications) services_.notifications->post(kClosePopoverPanel);
    screen_ = target;
    editingID_ = layout ? std::optional<Uuid>(layout->id) : std::nullopt;
    const std::string name =
        layout ? layout->name
               : (services_.store ? services_.store->nextDefaultName(defaultNameFormat()) : std::string());
    initialName_ = name;
    currentName_ = name;
    initialSlots_ = layout ? layout->slots : std::vector<Rect>{};

    const Rect visible = target->visibleFrame;
    std::weak_ptr<CustomLayoutEditorWindow> weak = weak_from_this();
    if (services_.panels) {
        PanelStyle style;
        style.nonActivating = true;
        style.ignoresMouseEvents = false;
        style.hasShadow = false;
        style.canBecomeKey = true;
        style.joinsAllSpaces = true;
        style.level = kPanelLevel;
        style.clearOfWindowsWithoutKeyboard = true;
        style.identifier = kIdentifier;
        style.title = text("editor.title", kTitle);
        panel_ = services_.panels->makePanel(style);
        // Over the whole visible frame, its content as large as the desktop's own windows on that screen: the
        // canvas and the toolbar count the panel's points.
        panel_->setContentScale(services_.panels->contentScaleAt(Point{visible.midX(), visible.midY()}));
        panel_->setFrame(visible, false);
        leftOut_.clear();
        panel_->onLeftOut = weakBind(weak, [](CustomLayoutEditorWindow& self, const std::vector<Rect>& areas) {
            self.leftOut_ = areas;
            self.refreshToolbar();
        });
        // The panel's content handles what the pointer does over it.
        panel_->onMouseDown = weakBind(weak, [](CustomLayoutEditorWindow& self, const PointerPress& press) {
            if (self.content_) self.content_->mouseDown(press);
        });
        panel_->onMouseDragged = weakBind(weak, [](CustomLayoutEditorWindow& self, Point p) {
            if (self.content_) self.content_->mouseDragged(p);
        });
        panel_->onMouseUp = weakBind(weak, [](CustomLayoutEditorWindow& self, Point p) {
            if (self.content_) self.content_->mouseUp(p);
        });
        panel_->onMouseMoved = weakBind(weak, [](CustomLayoutEditorWindow& self, Point p) {
            if (self.content_) self.content_->mouseMoved(p);
        });
        panel_->accessibleElements = weakBind(
            weak,
            [](CustomLayoutEditorWindow& self) {
                return self.content_ ? self.content_->nodes() : std::vector<AccessibleNode>{};
            },
            std::vector<AccessibleNode>{});
    }

    canvas_ = std::make_unique<SlotCanvas>(*services_.runLoop, services_.localize);
    const Size points = panel_ ? panel_->contentSize() : visible.size;
    canvas_->setBounds(Rect(0, 0, points.width, points.height));
    canvas_->onContextMenu = weakBind(weak, [](CustomLayoutEditorWindow& self, const Menu& menu, Point at) {
        self.openSlotMenu(menu, Rect(at.x, at.y, 0, 0), DrawnMenu::Placement::atPoint);
    });
    canvas_->onKeyboardContextMenu =
        weakBind(weak, [](CustomLayoutEditorWindow& self, const Menu& menu, const Rect& badge) {
            // Opened from the keyboard, it starts on its first item that can be taken.
            self.openSlotMenu(menu, badge, DrawnMenu::Placement::atControl, true);
        });
    canvas_->onSlotsChanged =
        weakBind(weak, [](CustomLayoutEditorWindow& self, const std::vector<Rect>&) { self.refreshToolbar(); });
    canvas_->setSlots(canvasRects(initialSlots_, canvas_->bounds()));

    makeToolbar(name, layout.has_value());
    // The field shows the name as it opens.
    toolbar_->name = name;
    toolbarHasKeyboard_ = false;
    if (panel_) {
        content_ = std::make_unique<EditorPanelContent>(
            *this, services_.clipboard, name,
            weakBind(weak, [](CustomLayoutEditorWindow& self) { self.redrawPanel(); }));
        canvas_->onNeedsDisplay = weakBind(weak, [](CustomLayoutEditorWindow& self) { self.redrawPanel(); });
        redrawPanel();
    }

    if (panel_) {
        panel_->orderFront();
        if (services_.application) {
            services_.application->makeKeyWindow(panel_->windowNumber());
            services_.application->activate(true);
        }
    }
    isPresenting_ = true;
    installScreenChangeObserver();
    installEscapeMonitor();
    if (onOpened) onOpened(*this);
}

void CustomLayoutEditorWindow::makeToolbar(const std::string& name, bool isEditing) {
    std::weak_ptr<CustomLayoutEditorWindow> weak = weak_from_this();
    toolbar_ = std::make_unique<EditorToolbar>();
    toolbar_->initialName = name;
    toolbar_->isEditing = isEditing;
    toolbar_->refreshTrigger = Uuid::random();
    toolbar_->localize = services_.localize;
    toolbar_->onNameChanged =
        weakBind(weak, [](CustomLayoutEditorWindow& self, const std::string& text) { self.currentName_ = text; });
    toolbar_->onSave = weakBind(weak, &CustomLayoutEditorWindow::save);
    toolbar_->onCancel = weakBind(weak, &CustomLayoutEditorWindow::cancel);
    toolbar_->onClear = weakBind(weak, &CustomLayoutEditorWindow::clearSlots);
    toolbar_->onUndo = weakBind(weak, [](CustomLayoutEditorWindow& self) {
        if (self.canvas_) self.canvas_->undo();
    });
    toolbar_->onRedo = weakBind(weak, [](CustomLayoutEditorWindow& self) {
        if (self.canvas_) self.canvas_->redo();
    });
    toolbar_->slotCountProvider = weakBind(
        weak,
        [](CustomLayoutEditorWindow& self) {
            return self.canvas_ ? static_cast<int>(self.canvas_->slots().size()) : 0;
        },
        0);
    toolbar_->canUndoProvider = weakBind(
        weak, [](CustomLayoutEditorWindow& self) { return self.canvas_ && !self.canvas_->undoStack().empty(); }, false);
    toolbar_->canRedoProvider = weakBind(
        weak, [](CustomLayoutEditorWindow& self) { return self.canvas_ && !self.canvas_->redoStack().empty(); }, false);
}

void CustomLayoutEditorWindow::openSlotMenu(const Menu& menu, const Rect& anchor, DrawnMenu::Placement placement,
                                            bool highlightFirst) {
    if (!canvas_) return;
    // The menu is named by its slot, the header it starts with.
    std::string title;
    for (const MenuItem& item : menu.items)
        if (item.isHeader) {
            title = item.title;
            break;
        }
    const Rect bounds = canvas_->bounds();
    // The menu keeps above the toolbar, which lies over the canvas's bottom.
    const double bottom = toolbarFrame().minY();
    const Rect panelAnchor = flippedWithin(anchor, bounds.height());
    if (!slotMenu_.open("slot", title, menu.items, placement, panelAnchor, Rect(0, 0, bounds.width(), bottom))) return;
    // Shown once, on the item it starts on: a reader hears that item, not the menu before it.
    if (highlightFirst) slotMenu_.highlightFirst();
    if (onMenuShown) onMenuShown(menu);
    if (canvas_->onNeedsDisplay) canvas_->onNeedsDisplay();
}

bool CustomLayoutEditorWindow::pressSlotMenu(Point panelPoint) {
    if (!slotMenu_.isOpen()) return false;
    // The canvas may close the editor from an item: it is not touched after the press.
    SlotCanvas* canvas = canvas_.get();
    const auto redraw = canvas ? canvas->onNeedsDisplay : nullptr;
    slotMenu_.press(panelPoint);
    if (redraw) redraw();
    return true;
}

bool CustomLayoutEditorWindow::moveOverSlotMenu(Point panelPoint) {
    if (!slotMenu_.isOpen()) return false;
    if (slotMenu_.pointerMoved(panelPoint) && canvas_ && canvas_->onNeedsDisplay) canvas_->onNeedsDisplay();
    return true;
}

void CustomLayoutEditorWindow::closeSlotMenu() {
    if (!slotMenu_.isOpen()) return;
    slotMenu_.close();
    if (canvas_ && canvas_->onNeedsDisplay) canvas_->onNeedsDisplay();
}

void CustomLayoutEditorWindow::redrawPanel() {
    if (!panel_ || !content_) return;
    content_->noteFrame();
    panel_->redrawContent([this](DisplayList& list) { content_->draw(list); });
}

void CustomLayoutEditorWindow::installScreenChangeObserver() {
    if (!services_.notifications) return;
    std::weak_ptr<CustomLayoutEditorWindow> weak = weak_from_this();
    screenFrames_ = screenFrames();
    screenChangeObserver_ = services_.notifications->addObserver(
        notifications::kScreenParametersChanged,
        weakBind(weak, [](CustomLayoutEditorWindow& self, const Notification&) { self.screenParametersChanged(); }));
}

std::vector<Rect> CustomLayoutEditorWindow::screenFrames() const {
    std::vector<Rect> frames;
    if (!services_.screens) return frames;
    for (const ScreenRef& screen : services_.screens->screens()) frames.push_back(screen->frame);
    return frames;
}

void CustomLayoutEditorWindow::screenParametersChanged() {
    // The notice comes as well for a work area read again with every display where it was: a window manager
    // that starts or restarts re-reads the docks, and the work area changes for a moment. Only a display
    // added, removed, resized or moved leaves the editor; the user's drawing outlives the rest.
    std::vector<Rect> frames = screenFrames();
    if (frames == screenFrames_) return;
    screenFrames_ = std::move(frames);
    cancel();
}

void CustomLayoutEditorWindow::installEscapeMonitor() {
    if (!services_.monitors) return;
    std::weak_ptr<CustomLayoutEditorWindow> weak = weak_from_this();
    escapeMonitor_ = services_.monitors->addLocalMonitor(
        eventMaskBit(EventType::keyDown),
        weakBind(
            weak,
            [](CustomLayoutEditorWindow& self, const Event& event) {
                // An open slot menu has the keyboard: Escape closes it, and only it; the arrows move through its
                // items and Return or Space takes one.
                if (self.slotMenu_.isOpen()) {
                    if (event.keyCode == kEscapeKey) {
                        self.closeSlotMenu();
                        return true;
                    }
                    SlotCanvas* canvas = self.canvas_.get();
                    const auto redraw = canvas ? canvas->onNeedsDisplay : nullptr;
                    // Taking an item may close the editor: nothing of it is touched afterwards.
                    if (self.slotMenu_.key(event.keyCode) != DrawnMenu::KeyResult::ignored && redraw) redraw();
                    return true;
                }
                if (self.handleEditorKey(event)) return true;
                if (self.alertShowing_ || !self.canvas_ || !self.panel_) return false;
                if (event.windowNumber != self.panel_->windowNumber()) return false;
                // The canvas is the first responder unless a control of the toolbar holds the keyboard.
                if (self.toolbarHasKeyboard_) return self.content_ && self.content_->toolbarKey(event);
                constexpr uint64_t kOtherModifiers = eventflags::kControl | eventflags::kOption | eventflags::kCommand;
                if (event.keyCode == SlotCanvas::kTabKey && !(event.flags & kOtherModifiers))
                    return self.tabOnCanvas(event.flags);
                return self.canvas_->keyDown(event.keyCode, event.charactersIgnoringModifiers, event.flags);
            },
            false));
    // A secondary press on the canvas opens a slot's menu; it starts none of the primary gestures.
    rightMouseMonitor_ = services_.monitors->addLocalMonitor(
        eventMaskBit(EventType::rightMouseDown),
        weakBind(
            weak,
            [](CustomLayoutEditorWindow& self, const Event& event) {
                if (!self.panel_ || !self.canvas_ || !self.services_.screens) return false;
                if (event.windowNumber != self.panel_->windowNumber() || self.alertShowing_) return false;
                // A secondary press elsewhere closes an open menu before it opens the next.
                self.closeSlotMenu();
                const Rect ax =
                    ScreenSpace::of(*self.services_.screens).toAccessibility(ScreenRect(self.panel_->frame())).rect;
                const double scale = self.panel_->contentScale();
                const Point p{(event.location.x - ax.minX()) / scale, (event.location.y - ax.minY()) / scale};
                if (self.toolbarFrame().contains(p)) return false;
                self.canvas_->rightMouseDown(self.canvasPoint(p));
                return true;
            },
            false));
}

bool CustomLayoutEditorWindow::tabOnCanvas(uint64_t flags) {
    if (!canvas_) return false;
    const int direction = (flags & eventflags::kShift) ? -1 : 1;
    if (canvas_->nextSlot(direction) || !content_) return canvas_->keyDown(SlotCanvas::kTabKey, "\t", flags);
    // Past the slots, on to the toolbar. Its control takes the keyboard before the slot lets go of
    // it, so that a screen reader never hears it come back to the canvas on the way.
    if (direction > 0) content_->focusName(true);
    else content_->focusLastControl();
    if (canvas_) canvas_->selectNextSlot(direction);
    return true;
}

bool CustomLayoutEditorWindow::handleEditorKey(const Event& event) {
    // A question on screen owns the keyboard: a second Escape must not stack a second question.
    if (alertShowing_) return false;
    if (event.keyCode == kEscapeKey) {
        cancel();
        return true;
    }
    // The desktop's keys for saving, undoing and redoing (Ctrl+S… on X11), beside ⌘'s below.
    if (!(event.flags & eventflags::kCommand))
        if (const auto command =
                EditingKeys::commandFor(event.keyCode, event.flags, event.charactersIgnoringModifiers)) {
            if (*command == EditCommand::save) {
                save();
                return true;
            }
            if (*command == EditCommand::undo || *command == EditCommand::redo) {
                if (canvas_ && *command == EditCommand::redo) canvas_->redo();
                else if (canvas_) canvas_->undo();
                return true;
            }
        }
    if (event.flags & eventflags::kCommand) {
        const char key = EditingKeys::letterFor(event.keyCode, event.charactersIgnoringModifiers);
        if (key == 's') {
            save();
            return true;
        }
        if (key == 'z') {
            if (!canvas_) return true;
            if (event.flags & eventflags::kShift) canvas_->redo();
            else canvas_->undo();
            return true;
        }
    }
    return false;
}

void CustomLayoutEditorWindow::refreshToolbar() {
    if (!toolbar_) return;
    toolbar_->refreshTrigger = Uuid::random();
    redrawPanel();
    if (onToolbarRefresh) onToolbarRefresh();
}

void CustomLayoutEditorWindow::clearSlots() {
    if (!canvas_) return;
    canvas_->pushUndo();
    canvas_->setSlots({});
    canvas_->setSelectedIndex(std::nullopt);
}

bool CustomLayoutEditorWindow::hasUnsavedChanges() const {
    if (!canvas_) return false;
    const std::vector<Rect> slots = unitRects(canvas_->slots(), canvas_->bounds());
    if (trimmed(currentName_) != trimmed(initialName_)) return true;
    if (slots.size() != initialSlots_.size()) return true;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Rect& a = slots[i];
        const Rect& b = initialSlots_[i];
        if (std::fabs(a.minX() - b.minX()) > kSlotTolerance || std::fabs(a.minY() - b.minY()) > kSlotTolerance ||
            std::fabs(a.width() - b.width()) > kSlotTolerance || std::fabs(a.height() - b.height()) > kSlotTolerance)
            return true;
    }
    return false;
}

int CustomLayoutEditorWindow::runAlert(const AlertSpec& alert) {
    if (!services_.dialogs) return kAlertFirstButtonReturn;
    alertShowing_ = true;
    std::weak_ptr<CustomLayoutEditorWindow> weak = weak_from_this();
    const int answer = services_.dialogs->runAlert(alert);
    // The editor may have gone while the question was up.
    if (auto self = weak.lock()) self->alertShowing_ = false;
    return answer;
}

void CustomLayoutEditorWindow::showInfoAlert(const std::string& title, const std::string& message) {
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {text("common.ok", "OK")};
    runAlert(alert);
}

void CustomLayoutEditorWindow::save() {
    if (!canvas_ || alertShowing_) return;
    if (canvas_->slots().empty()) {
        showInfoAlert(text("customLayout.noSlotsTitle", "No slots"),
                      text("customLayout.noSlotsBody", "Add at least one slot before saving."));
        return;
    }
    CustomLayoutStore* store = services_.store;
    const std::vector<Rect> slots = unitRects(canvas_->slots(), canvas_->bounds());
    std::string name = trimmed(currentName_);
    if (name.empty() && store) name = store->nextDefaultName(defaultNameFormat());
    if (store) {
        std::optional<CustomLayout> stored = editingID_ ? store->layout(*editingID_) : std::nullopt;
        if (stored) {
            stored->name = name;
            stored->slots = slots;
            store->update(*stored);
        } else {
            const double now = services_.runLoop->absoluteTime();
            CustomLayout layout;
            layout.id = Uuid::random();
            layout.name = name;
            layout.slots = slots;
            layout.isFavorite = false;
            layout.createdAt = Date{now};
            layout.updatedAt = Date{now};
            store->add(layout);
        }
    }
    close();
}

void CustomLayoutEditorWindow::cancel() {
    if (alertShowing_) return;
    if (!hasUnsavedChanges()) {
        close();
        return;
    }
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    alert.messageText = text("customLayout.discardTitle", "Discard changes?");
    alert.informativeText = text("customLayout.discardBody", "Your edits to this layout will be lost.");
    alert.buttons = {text("common.discard", "Discard"), text("customLayout.keepEditing", "Keep Editing")};
    alert.cancelButton = 1;
    std::weak_ptr<CustomLayoutEditorWindow> weak = weak_from_this();
    const int answer = runAlert(alert);
    if (answer != kAlertFirstButtonReturn) return;
    if (auto self = weak.lock()) self->close();
}

void CustomLayoutEditorWindow::close() {
    if (!isPresenting_ && !panel_ && !canvas_) return;
    if (onClosing) onClosing(*this);
    if (panel_) {
        const uint32_t number = panel_->windowNumber();
        panel_->orderOut();
        if (services_.application && services_.application->keyWindow() == number)
            services_.application->makeKeyWindow(0);
    }
    // Save, Cancel and Escape reach here from inside the panel's and the canvas's own handlers: both go
    // on the next turn.
    std::shared_ptr<Panel> panel = std::move(panel_);
    std::shared_ptr<SlotCanvas> canvas = std::move(canvas_);
    std::shared_ptr<EditorToolbar> toolbar = std::move(toolbar_);
    std::shared_ptr<EditorPanelContent> content = std::move(content_);
    if (panel) {
        panel->accessibleElements = nullptr;
        for (auto* handler : {&panel->onMouseDragged, &panel->onMouseUp, &panel->onMouseMoved}) *handler = nullptr;
        panel->onMouseDown = nullptr;
    }
    slotMenu_.close();
    if (canvas) {
        canvas->onSlotsChanged = nullptr;
        canvas->onNeedsDisplay = nullptr;
        canvas->onContextMenu = nullptr;
        canvas->onKeyboardContextMenu = nullptr;
    }
    if (services_.runLoop) services_.runLoop->async([panel, canvas, toolbar, content] {});
    screen_.reset();
    editingID_.reset();
    initialSlots_.clear();
    initialName_.clear();
    currentName_.clear();
    isPresenting_ = false;
    toolbarHasKeyboard_ = false;
    screenChangeObserver_.reset();
    screenFrames_.clear();
    for (uint64_t* monitor : {&escapeMonitor_, &rightMouseMonitor_}) {
        if (*monitor && services_.monitors) services_.monitors->removeMonitor(*monitor);
        *monitor = 0;
    }
}

}  // namespace qv
