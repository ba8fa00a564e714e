#include "panel/panel_view.h"

#include <algorithm>
#include <cmath>

#include "platform/node_hit_test.h"
#include "panel/row_drawing.h"
#include "panel/reader_tree.h"
#include "platform/keyboard_layout.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv::panel {

namespace {

constexpr double kSide = 4;          // the root's padding on the leading and trailing side
constexpr double kAccordionTop = 4;  // padding above the accordion
constexpr double kBottom = 4;        // padding under the footer
constexpr double kItemSpacing = 4;   // between the hairline and the well
constexpr double kItemBottom = 4;
constexpr double kOpenWellBottom = 2;
constexpr double kChamberPadding = 5;  // above and below a section's body
constexpr double kSwitchWidth = 32;
constexpr double kSwitchHeight = 18;

std::optional<double> mainVisibleHeight(const Screens* screens) {
    if (!screens) return std::nullopt;
    if (const ScreenRef s = screens->mainScreen()) return s->visibleFrame.height();
    return std::nullopt;
}

}  // namespace

PanelView::PanelView(Services services)
    : services_(std::move(services)),
      root_(PopoverRoot::Services{services_.runLoop, services_.notifications, services_.workspaceCount, [this] {
                                      return services_.settings ? services_.settings->blacklistedBundleIDs().size() : 0;
                                  }}) {
    enabledAmount_.set(enabled() ? 1 : 0);
    root_.onChange = [this] {
        // A menu belongs to what was shown when it opened.
        if (menu_.isOpen() && root_.openSection() != menuSection_) menu_.close();
        syncBodies();
        if (onChange) onChange();
    };
    syncBodies();
    if (services_.settings) {
        settingsObserver_ =
            services_.settings->observation().addObserver([this](std::string_view, ObservationPhase phase) {
                if (phase == ObservationPhase::didChange) refresh();
            });
    }
}

PanelView::~PanelView() {
    if (services_.settings && settingsObserver_) services_.settings->observation().removeObserver(settingsObserver_);
    root_.onChange = nullptr;
}

bool PanelView::enabled() const { return !services_.settings || services_.settings->isEnabled(); }
bool PanelView::granted() const { return !services_.accessibilityGranted || services_.accessibilityGranted(); }

std::string PanelView::text(std::string_view key) const {
    if (services_.localize) return services_.localize(key, key);
    return std::string(key);
}

std::optional<std::string> PanelView::spokenSectionCount(PopoverSection section) const {
    const auto count = root_.sectionCount(section);
    if (!count) return std::nullopt;
    const auto n = static_cast<long long>(*count);
    const bool apps = section == PopoverSection::excludedApps;
    const std::string_view key = apps ? "count.apps" : "count.workspaces";
    const std::string_view one = apps ? "%lld app" : "%lld workspace", other = apps ? "%lld apps" : "%lld workspaces";
    if (services_.countedText) return services_.countedText(key, n, one, other);
    return formatIntegers(n == 1 ? one : other, {n});
}

std::string PanelView::statusText() const {
    const HeaderStatus s = headerStatus(granted(), enabled());
    if (services_.localize) return services_.localize(s.key, s.englishDefault);
    return s.englishDefault;
}

void PanelView::syncBodies() {
    const SectionSet& mounted = root_.mountedBodies();
    // Out of the map before they hear of it: what a leaving body does may redraw the panel.
    std::vector<std::unique_ptr<SectionBody>> leaving;
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        if (mounted.count(it->first)) {
            ++it;
            continue;
        }
        leaving.push_back(std::move(it->second));
        it = bodies_.erase(it);
    }
    for (const auto& b : leaving)
        if (b && b->onLeave) b->onLeave();
    leaving.clear();
    // A section opens at the top of its content again, as a fresh scroll view does.
    std::erase_if(scrollOffsets_, [&](const auto& entry) { return mounted.count(entry.first) == 0; });
    std::erase_if(scrollers_, [&](const auto& entry) { return mounted.count(entry.first) == 0; });
    if (knobDrag_ && root_.openSection() != knobDrag_->section) {
        // The section closed under a drag: the knob is let go.
        if (const auto it = scrollers_.find(knobDrag_->section); it != scrollers_.end()) it->second.endDrag(now());
        knobDrag_.reset();
    }
    // A control's drag belongs to its section's body: it ends when the section closes.
    if (pressDrag_ && pressDrag_->section != root_.openSection()) pressDrag_.reset();
    for (PopoverSection s : mounted) {
        if (bodies_.count(s)) continue;
        auto body = services_.makeSectionBody ? services_.makeSectionBody(s) : nullptr;
        if (body) {
            body->onChange = [this] {
                if (onChange) onChange();
            };
            body->onFieldEdit = [this](const FieldEdit& edit) {
                if (onFieldEdit) onFieldEdit(edit);
                else if (onChange) onChange();
            };
        }
        bodies_[s] = std::move(body);
    }
}

SectionBody* PanelView::body(PopoverSection section) const {
    const auto it = bodies_.find(section);
    return it == bodies_.end() ? nullptr : it->second.get();
}

void PanelView::refresh() {
    for (const auto& [section, b] : bodies_)
        if (b) b->invalidate();
    const double target = enabled() ? 1 : 0;
    if (enabledAmount_.target() != target && services_.runLoop)
        enabledAmount_.animateAt(services_.runLoop->mediaTime(), target, Animation::spring(themeQuickSpring));
    if (onChange) onChange();
}

PanelView::Layout PanelView::layout(double now) const {
    Layout l;
    l.header = Rect(kSide, 0, kContentWidth, kHeaderHeight);
    l.logo = Rect(kSide + 6, (kHeaderHeight - kLogoSize) / 2, kLogoSize, kLogoSize);
    l.headerSwitch = Rect(kSide + kContentWidth - 6 - kSwitchWidth, (kHeaderHeight - kSwitchHeight) / 2, kSwitchWidth,
                          kSwitchHeight);
    const double titleX = l.logo.maxX() + 10;
    l.status = Rect(titleX, 24, l.headerSwitch.minX() - 4 - titleX, 13);

    double y = kHeaderHeight + kAccordionTop;
    for (const auto& info : allPopoverSections()) {
        const PopoverSection s = info.section;
        if (!root_.mountedRows().count(s)) continue;
        ItemLayout item;
        item.section = s;
        item.hairline = s == PopoverSection::excludedApps;
        double local = 0;
        if (item.hairline) local += 9 - 2 * 3 + kItemSpacing;
        const double wellTop = local;
        double chamberShown = 0;
        if (root_.mountedBodies().count(s)) {
            const SectionBody* b = body(s);
            const double content = (b ? b->height() : 0) + 2 * kChamberPadding;
            const double natural = std::min(
                content, chamberMaxHeight(s, screenHeight_ ? screenHeight_ : mainVisibleHeight(services_.screens)));
            item.maxScroll = std::max(0.0, content - natural);
            item.scrollOffset = std::clamp(chamberScrollOffset(s), 0.0, item.maxScroll);
            item.chamberEdges = chamberEdgesFromGeometry(content, natural, item.scrollOffset);
            const double p = root_.bodyProgress(s, now);
            chamberShown = revealHeight(natural, p);
            item.chamber = Rect(kSide, y + wellTop + kSectionRowHeight, kContentWidth, natural);
            item.visibleChamber = Rect(kSide, item.chamber->minY(), kContentWidth, std::max(0.0, chamberShown));
            item.chamberOpacity = revealFadeFactor(p, root_.bodyBand(s));
        }
        const double wellHeight = kSectionRowHeight + chamberShown;
        local += wellHeight + kOpenWellBottom * std::clamp(root_.openAmount(s, now), 0.0, 1.0) + kItemBottom;
        const double rowP = root_.rowProgress(s, now);
        const double shown = revealHeight(local, rowP);
        item.naturalTop = y;
        item.frame = Rect(kSide, y, kContentWidth, shown);
        item.opacity = revealFadeFactor(rowP, root_.rowBand(s));
        item.well = Rect(kSide, y + wellTop, kContentWidth, wellHeight);
        item.row = Rect(kSide, y + wellTop, kContentWidth, kSectionRowHeight);
        y += shown;
        l.items.push_back(item);
    }
    l.footer = Rect(kSide, y, kContentWidth, kFooterHeight);
    l.gear = Rect(kSide + kContentWidth - kGearButtonWidth, y, kGearButtonWidth, kFooterHeight);
    l.height = y + kFooterHeight + kBottom;
    return l;
}

void PanelView::beginFrame(double now) const {
    frameTime_ = now;
    for (const auto& [section, b] : bodies_)
        if (b) {
            // What shows with the keyboard's focus is part of the frame's layout.
            b->setFocusedControl(focused_);
            b->beginFrame(now);
        }
}

// The card's height opens a frame; the drawing of the same frame follows at the same time.
double PanelView::cardHeight(double now) {
    beginFrame(now);
    return layout(now).height;
}

bool PanelView::isAnimating(double now) const {
    if (root_.isAnimating(now) || enabledAmount_.isAnimatingAt(now)) return true;
    for (const auto& [section, body] : bodies_)
        if (body && body->isAnimating(now)) return true;
    for (const auto& [section, scroller] : scrollers_)
        if (scroller.isAnimating(now)) return true;
    return false;
}

void PanelView::drawCard(DisplayList& out, double now, const ThemeEnvironment& env) {
    if (frameTime_ != now) beginFrame(now);
    const Layout l = layout(now);
    const bool dark = env.dark();
    const ThemeColor tint = themeRootTint(env.scheme);
    if (tint.opacity > 0) out.push_back(fillCommand(Rect(0, 0, kCardWidth, l.height), 20, tint, 1));

    // Header: the sheen reaches 4 pt beyond the row on each side; the enabled look moves with the quick
    // spring.
    const double on = std::clamp(enabledAmount_.valueAt(now), 0.0, 1.0);
    {
        const ThemeGradient accented = themeSheenGradient(env.scheme, true);
        const ThemeGradient neutral = themeSheenGradient(env.scheme, false);
        const Rect sheen(l.header.minX() - 4, l.header.minY(), l.header.width() + 8, l.header.height());
        DrawCommand a = fillCommand(sheen, 20, accented.front().color, on);
        a.secondColor = accented.back().color.faded(on).toColor();
        out.push_back(a);
        if (on < 1) {
            DrawCommand n = fillCommand(sheen, 20, neutral.front().color, 1 - on);
            n.secondColor = neutral.back().color.faded(1 - on).toColor();
            out.push_back(n);
        }
    }
    const double dim = kPausedOpacity + (1 - kPausedOpacity) * on;
    out.push_back(fillCommand(l.logo, 6, themeAccent, dim));
    out.push_back(
        symbolCommand(l.logo, "rectangle.split.2x1", 16, paletteColor(PaletteRole::onAccent, env.scheme), dim));
    const double titleX = l.logo.maxX() + 10;
    out.push_back(textCommand(Rect(titleX, 8, l.status.width(), 16), text("Quorvane"), 13, themeWeightSemibold,
                              labelColor(env.scheme), dim));
    if (granted()) {
        out.push_back(textCommand(l.status, statusText(), 10, themeWeightRegular, secondaryLabelColor(env.scheme), 1));
    } else {
        const ThemeColor orange = themeAttention(env.scheme);
        out.push_back(symbolCommand(Rect(l.status.minX(), l.status.minY(), 11, l.status.height()),
                                    "exclamationmark.triangle.fill", 10, orange, 1));
        const Rect label(l.status.minX() + 14, l.status.minY(), l.status.width() - 14, l.status.height());
        out.push_back(textCommand(label, statusText(), 10, themeWeightRegular, orange, 1));
        out.push_back(
            fillCommand(Rect(label.minX(), label.maxY() - 1, std::min(label.width(), 100.0), 0.75), 0, orange, 1));
    }
    drawSwitch(out, l.headerSwitch, on, env, 1);

    // The accordion.
    for (const ItemLayout& item : l.items) {
        const size_t start = out.size();
        const PopoverSection s = item.section;
        const PopoverSectionInfo& info = sectionInfo(s);
        const double open = std::clamp(root_.openAmount(s, now), 0.0, 1.0);
        const double o = item.opacity;
        if (item.hairline) drawHairline(out, kContentWidth, item.naturalTop - 3, kSide, env, o);
        drawContentWell(out, item.well, s == PopoverSection::settings, open, env, o);
        // The row: hover capsule while closed, accent tint while open.
        if (hoveredRow_ == s && open < 0.5) out.push_back(fillCommand(item.row, 16, themeHoverFill(env.scheme), o));
        if (open > 0) out.push_back(fillCommand(item.row, 0, themeAccent.withOpacity(dark ? 0.12 : 0.08), o * open));
        BadgeLook badge = badgeLook(open >= 0.5, 1.0, std::nullopt, env);
        drawBadge(out, Point{item.row.minX() + 6 + kBadgeSize / 2, item.row.midY()}, info.symbol, badge, o);
        double right = item.row.maxX() - 6;
        const Rect chevron(right - 12, item.row.midY() - 6, 12, 12);
        out.push_back(symbolCommand(chevron, open >= 0.5 ? "chevron.down" : "chevron.right", 10,
                                    themeChevronColor(env.scheme), o));
        right = chevron.minX() - 8;
        if (const auto value = root_.sectionValueText(s)) {
            const double width = 7.0 * static_cast<double>(value->size()) + 2;
            out.push_back(textCommand(Rect(right - width, item.row.minY(), width, item.row.height()), *value, 10,
                                      themeWeightRegular, secondaryLabelColor(env.scheme), o));
            right -= width + 8;
        }
        const double titleLeft = item.row.minX() + 6 + kBadgeSize + 8;
        out.push_back(textCommand(Rect(titleLeft, item.row.minY(), right - 6 - titleLeft, item.row.height()),
                                  text(info.title), 12.5, themeWeightSemibold, labelColor(env.scheme), o));
        if (item.chamber) {
            const size_t bodyStart = out.size();
            if (SectionBody* b = body(s)) {
                b->setFocusedControl(focused_);
                b->draw(out, Point{item.chamber->minX(), item.chamber->minY() + kChamberPadding - item.scrollOffset},
                        env, o * item.chamberOpacity);
            }
            clipVertically(out, bodyStart, item.chamber->minY(), item.well.maxY());
            // The edges beyond which there is more content; from macOS 26 the system marks them itself.
            const ChamberScrollEdges& e = item.chamberEdges;
            if (env.system.osMajorVersion < 26) {
                const ThemeColor line = separatorColor(env.scheme).faded(0.82);
                if (e.hasOverflow && e.pastTop)
                    out.push_back(
                        fillCommand(Rect(item.chamber->minX() + 8, item.chamber->minY(), kContentWidth - 16, 1), 0,
                                    line, o * item.chamberOpacity));
                if (e.hasOverflow && !e.atBottom && item.well.maxY() >= item.chamber->maxY())
                    out.push_back(
                        fillCommand(Rect(item.chamber->minX() + 8, item.chamber->maxY() - 1, kContentWidth - 16, 1), 0,
                                    line, o * item.chamberOpacity));
            }
            // The scroll indicator, over the content and its edge lines; only when there is more to see.
            if (e.hasOverflow)
                if (const auto it = scrollers_.find(s); it != scrollers_.end()) {
                    const size_t barStart = out.size();
                    it->second.draw(out, *item.chamber, item.chamber->height() + item.maxScroll, item.scrollOffset, env,
                                    now, o * item.chamberOpacity);
                    clipVertically(out, barStart, item.chamber->minY(), item.well.maxY());
                }
        }
        clipVertically(out, start, item.frame.minY(), item.frame.maxY());
    }

    // Footer: the gear at the trailing edge, its capsule only under the pointer.
    if (gearHovered_) out.push_back(fillCommand(l.gear, 14, themeHoverFill(env.scheme), 1));
    out.push_back(symbolCommand(l.gear, "gearshape", 13, secondaryLabelColor(env.scheme), 1));

    drawFocusRing(out, dark);

    // An open menu lies over everything.
    menu_.draw(out, dark, themeAccent.toColor());
}

namespace {

// Every act of `e` runs `reveal` first; a press at a point lands at the middle of `full`, the element's
// frame once revealed (the point handed in is taken on the frame cut to what showed before).
void revealFirst(PanelElement& e, const std::function<void()>& reveal, const Rect& full) {
    const auto first = [&reveal](auto act) {
        return [reveal, act](auto... args) {
            reveal();
            act(args...);
        };
    };
    if (e.press) e.press = first(e.press);
    if (e.pressAt)
        e.pressAt = [reveal, act = e.pressAt, middle = Point{full.width() / 2, full.height() / 2}](Point) {
            reveal();
            act(middle);
        };
    if (e.setNumber) e.setNumber = first(e.setNumber);
    if (e.setText) e.setText = first(e.setText);
    if (e.typeText) e.typeText = first(e.typeText);
    if (e.sendKey) e.sendKey = first(e.sendKey);
}

// A node's identity among the panel's nodes: its own key, else the names from the top down to it.
std::string nodeKey(const std::vector<PanelElement>& list, size_t index) {
    if (!list[index].key.empty()) return list[index].key;
    std::string key;
    for (int i = static_cast<int>(index); i >= 0; i = list[static_cast<size_t>(i)].parent)
        key = list[static_cast<size_t>(i)].name + (key.empty() ? "" : "/" + key);
    return key;
}

bool isMenuNode(const PanelElement& e) { return e.role == "menu" || e.role == "menuItem"; }
bool hasNoFrame(const PanelElement& e) { return e.frame.width() <= 0 && e.frame.height() <= 0; }

// The controls the keyboard can reach: buttons, switches, sliders and pickers that act, and one that cannot
// act now but says why (a screen reader meets it and reads the reason; a key does nothing to it).
bool takesFocus(const PanelElement& e) {
    if (hasNoFrame(e) || (!e.enabled && e.help.empty() && e.refusal.empty())) return false;
    if (e.role == "slider") return static_cast<bool>(e.sendKey);
    return (e.role == "button" || e.role == "switch" || e.role == "popUpButton") && (e.press || e.pressAt);
}

// The list without the menu entries listed under `owner` while its menu is closed (they have no frame):
// the open menu takes their place. `kept` (indices of entries that stay) follows the entries to their new places.
std::vector<PanelElement> withoutClosedMenu(std::vector<PanelElement> list, size_t owner, size_t& ownerIndex,
                                            std::vector<size_t>* kept) {
    std::vector<bool> drop(list.size(), false);
    for (size_t i = owner + 1; i < list.size(); ++i) {
        const int p = list[i].parent;
        if (p < 0) continue;
        const auto up = static_cast<size_t>(p);
        if ((up == owner || (up > owner && drop[up])) && isMenuNode(list[i]) && hasNoFrame(list[i])) drop[i] = true;
    }
    std::vector<int> moved(list.size(), -1);
    std::vector<PanelElement> out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (drop[i]) continue;
        moved[i] = static_cast<int>(out.size());
        PanelElement e = std::move(list[i]);
        if (e.parent >= 0) e.parent = moved[static_cast<size_t>(e.parent)];
        out.push_back(std::move(e));
    }
    ownerIndex = static_cast<size_t>(moved[owner]);
    if (kept)
        for (size_t& k : *kept) k = static_cast<size_t>(moved[k]);
    return out;
}

// The frames from `bodyStart` on, cut to what `shown` holds.
void clipToShownChamber(std::vector<PanelElement>& out, size_t bodyStart, const Rect& shown) {
    for (size_t i = bodyStart; i < out.size(); ++i) {
        Rect& f = out[i].frame;
        if (f.width() <= 0 && f.height() <= 0) continue;  // not on screen at all (a closed menu's items)
        const double top = std::clamp(f.minY(), shown.minY(), shown.maxY());
        const double bottom = std::clamp(f.maxY(), shown.minY(), shown.maxY());
        f = Rect(f.minX(), top, f.width(), bottom - top);
    }
}

// The control the focus ring is on has the keyboard focus, unless a field or an open menu's highlighted
// item took the keyboard from it.
void markFocusedControl(std::vector<PanelElement>& out, const std::string& focused) {
    const bool taken = std::any_of(out.begin(), out.end(), [](const PanelElement& e) { return e.focused; });
    for (size_t i = 0; i < out.size() && !focused.empty() && !taken; ++i)
        if (takesFocus(out[i]) && nodeKey(out, i) == focused) {
            out[i].focused = true;
            break;
        }
}

}  // namespace

double PanelView::now() const { return services_.runLoop ? services_.runLoop->mediaTime() : 0; }

std::vector<AccessibleNode> PanelView::accessibleElements() const {
    std::vector<size_t> sectionRows;
    std::vector<PanelElement> list = elements(true, true, &sectionRows);
    return readerTree(std::move(list), sectionRows);
}

std::vector<PanelElement> PanelView::elements(bool forAccessibility, bool clipToChamber,
                                              std::vector<size_t>* sectionRows) const {
    // Assistive technology reads the panel as it is now; the pointer acts on what the last frame drew.
    if (forAccessibility) beginFrame(now());
    const Layout l = layout(now());
    std::vector<PanelElement> out;
    PanelView* self = const_cast<PanelView*>(this);

    appendHeaderElements(out, l);
    for (const ItemLayout& item : l.items) {
        if (item.frame.height() <= 0) continue;
        const PopoverSection s = item.section;
        PanelElement row;
        row.role = "button";
        row.name = text(sectionInfo(s).title);
        row.value = spokenSectionCount(s);
        row.checked = root_.openSection() == s;
        row.frame = item.row;
        row.press = [self, s] { self->root_.toggleSection(s); };
        const int rowIndex = static_cast<int>(out.size());
        if (sectionRows) sectionRows->push_back(out.size());
        out.push_back(std::move(row));
        // A body that is collapsing takes no input and is hidden from accessibility.
        if (item.chamber && root_.openSection() == s)
            appendChamberElements(out, item, rowIndex, forAccessibility, clipToChamber);
    }
    PanelElement gear;
    gear.role = "button";
    gear.name = text("Settings");
    gear.key = "footer:settings";  // the Settings section's row has the same name
    // It opens and closes the section as the section's row does, and says so beside that row.
    gear.context = text("Opens and closes the Settings section");
    gear.checked = root_.openSection() == PopoverSection::settings;
    gear.frame = l.gear;
    gear.press = [self] { self->root_.toggleSection(PopoverSection::settings); };
    out.push_back(std::move(gear));

    if (menu_.isOpen()) appendOpenMenuElements(out, sectionRows);
    markFocusedControl(out, focused_);
    return out;
}

void PanelView::appendHeaderElements(std::vector<PanelElement>& out, const Layout& l) const {
    PanelView* self = const_cast<PanelView*>(this);
    PanelElement logo;
    logo.role = "image";
    logo.name = text("App Icon");
    logo.frame = l.logo;
    logo.press = [self] { self->handleLogoTap(); };
    out.push_back(std::move(logo));
    if (granted()) {
        PanelElement status;
        status.role = "text";
        status.name = statusText();
        status.frame = l.status;
        out.push_back(std::move(status));
    } else {
        PanelElement permission;
        permission.role = "button";
        permission.name = statusText();
        permission.frame = l.status;
        permission.press = [self] { self->openAccessibilitySettings(); };
        out.push_back(std::move(permission));
    }
    PanelElement toggle;
    toggle.role = "switch";
    toggle.name = text("Quorvane");
    toggle.value = statusText();
    toggle.checked = enabled();
    toggle.frame = l.headerSwitch;
    toggle.press = [self] { self->toggleEnabled(); };
    out.push_back(std::move(toggle));
}

void PanelView::appendChamberElements(std::vector<PanelElement>& out, const ItemLayout& item, int rowIndex,
                                      bool forAccessibility, bool clipToChamber) const {
    PanelView* self = const_cast<PanelView*>(this);
    const PopoverSection s = item.section;
    const size_t bodyStart = out.size();
    if (SectionBody* b = body(s)) {
        b->setFocusedControl(focused_);
        b->collectElements(out, Point{item.chamber->minX(), item.chamber->minY() + kChamberPadding - item.scrollOffset},
                           rowIndex);
    }
    openPopUpMenusOnPress(out, bodyStart);
    if (forAccessibility) revealBeforeActing(out, bodyStart, item);
    // What is scrolled out of the chamber keeps its place in the tree but takes no click: its frame is cut
    // to the part that shows.
    const Rect& shown = item.visibleChamber;
    if (clipToChamber) clipToShownChamber(out, bodyStart, shown);
    if (item.chamberEdges.hasOverflow) {
        PanelElement bar;
        bar.role = "scrollBar";
        bar.name = text("Scroll Bar");
        bar.value = std::to_string(static_cast<long long>(std::lround(item.scrollOffset)));
        bar.frame = Rect(shown.maxX() - OverlayScroller::kStrip, shown.minY(), OverlayScroller::kStrip, shown.height());
        bar.parent = rowIndex;
        bar.setNumber = [self, s](double offset) { self->scrollChamber(s, offset); };
        bar.number = AccessibleNode::NumberRange{static_cast<double>(std::lround(item.scrollOffset)), 0,
                                                 std::round(item.maxScroll), 1, 1};
        out.push_back(std::move(bar));
    }
}

// A pop-up button's press opens its menu under it (where it shows once scrolled into view).
void PanelView::openPopUpMenusOnPress(std::vector<PanelElement>& out, size_t bodyStart) const {
    PanelView* self = const_cast<PanelView*>(this);
    for (size_t i = bodyStart; i < out.size(); ++i) {
        PanelElement& e = out[i];
        if (e.role != "popUpButton" || !e.menu || e.press || !e.enabled) continue;
        e.press = [self, key = nodeKey(out, i), title = e.name, menu = e.menu] {
            // The frame as it is when the press lands: a press from assistive technology may have
            // scrolled the control first.
            Rect frame;
            const auto now = self->elements(false);
            for (size_t k = 0; k < now.size(); ++k)
                if (nodeKey(now, k) == key) frame = now[k].frame;
            self->openMenuFor(key, title, menu(), frame, DrawnMenu::Placement::below);
        };
    }
}

// A control that does not show whole is scrolled into view before it acts. One without a frame of its own
// (a closed menu's item) brings the control it belongs to.
void PanelView::revealBeforeActing(std::vector<PanelElement>& out, size_t bodyStart, const ItemLayout& item) const {
    PanelView* self = const_cast<PanelView*>(this);
    const PopoverSection s = item.section;
    const double contentTop = item.chamber->minY() - item.scrollOffset;
    for (size_t i = bodyStart; i < out.size(); ++i) {
        size_t holder = i;
        while (out[holder].frame.width() <= 0 && out[holder].frame.height() <= 0 && out[holder].parent >= 0 &&
               static_cast<size_t>(out[holder].parent) >= bodyStart)
            holder = static_cast<size_t>(out[holder].parent);
        const Rect f = out[holder].frame;
        if (f.width() <= 0 && f.height() <= 0) continue;
        if (f.minY() >= item.chamber->minY() && f.maxY() <= item.chamber->maxY()) continue;
        const double top = f.minY() - contentTop, height = f.height();
        revealFirst(
            out[i], [self, s, top, height] { self->revealInChamber(s, top, height); }, out[i].frame);
    }
}

void PanelView::appendOpenMenuElements(std::vector<PanelElement>& out, std::vector<size_t>* sectionRows) const {
    PanelView* self = const_cast<PanelView*>(this);
    int parent = -1;
    for (size_t i = 0; i < out.size(); ++i)
        if (nodeKey(out, i) == menu_.owner()) {
            size_t owner = i;
            out = withoutClosedMenu(std::move(out), i, owner, sectionRows);
            parent = static_cast<int>(owner);
            break;
        }
    const size_t first = out.size();
    self->menu_.appendNodes(out, parent);
    // What an item does changes the panel; the menu closing does too.
    for (size_t i = first; i < out.size(); ++i)
        if (out[i].press)
            out[i].press = [self, press = out[i].press] {
                press();
                if (self->onChange) self->onChange();
            };
}

void PanelView::openMenuFor(std::string key, std::string title, std::vector<MenuItem> items, const Rect& anchor,
                            DrawnMenu::Placement placement) {
    const Rect bounds(0, 0, kCardWidth, layout(now()).height);
    if (!menu_.open(std::move(key), std::move(title), std::move(items), placement, anchor, bounds)) return;
    menuSection_ = root_.openSection();
    if (onMenuShown) onMenuShown(Menu{menu_.items(), false});
    if (onChange) onChange();
}

void PanelView::clearFocus() {
    pressDrag_.reset();
    if (focused_.empty()) return;
    focused_.clear();
    focusVisible_ = false;
    if (onChange) onChange();
}

void PanelView::closeMenu() {
    if (!menu_.isOpen()) return;
    menu_.close();
    if (onChange) onChange();
}

void PanelView::handleLogoTap() {
    const double now = services_.runLoop ? services_.runLoop->absoluteTime() : 0;
    if (logoTaps_.tap(now) && services_.onLogoSecret) services_.onLogoSecret();
}

void PanelView::openAccessibilitySettings() {
    if (services_.urlOpener) services_.urlOpener->open(kAccessibilitySettingsURL);
}

void PanelView::toggleEnabled() {
    if (services_.settings) services_.settings->setIsEnabled(!services_.settings->isEnabled());
}

void PanelView::mouseDown(const PointerPress& press) {
    const Point p = press.at;
    pressDrag_.reset();
    // While a menu is open the press is the menu's: it takes an item, or closes the menu and nothing else.
    if (menu_.isOpen()) {
        menu_.press(p);
        if (onChange) onChange();
        return;
    }
    if (press.button > 1) return;  // the other buttons do nothing in the panel
    if (press.isSecondary()) {
        // The context menu of the front-most control under the pointer, or of the nearest one around it
        // that has one; a secondary press runs nothing.
        const auto list = elements(false);
        for (size_t i = list.size(); i-- > 0;) {
            if (!list[i].frame.contains(p)) continue;
            for (int k = static_cast<int>(i); k >= 0; k = list[static_cast<size_t>(k)].parent) {
                const PanelElement& e = list[static_cast<size_t>(k)];
                if (!e.menu || e.role == "popUpButton" || !e.enabled) continue;
                openMenuFor(nodeKey(list, static_cast<size_t>(k)), e.name, e.menu(), Rect(p.x, p.y, 0, 0),
                            DrawnMenu::Placement::atPoint);
                return;
            }
            return;
        }
        return;
    }
    // The scroller's strip: a press on the knob grabs it, one on the track pages toward the press.
    if (const auto open = root_.openSection()) {
        const Layout l = layout(now());
        for (const ItemLayout& item : l.items) {
            if (item.section != *open || !item.chamber || !item.chamberEdges.hasOverflow) continue;
            const Rect& shown = item.visibleChamber;
            if (!shown.contains(p) || p.x < shown.maxX() - OverlayScroller::kStrip) break;
            OverlayScroller& scroller = scrollers_[*open];
            const auto g = overlayScrollerGeometry(*item.chamber, item.chamber->height() + item.maxScroll,
                                                   item.scrollOffset, true);
            if (!g) break;
            if (p.y >= g->knob.minY() && p.y < g->knob.maxY()) {
                knobDrag_ = KnobDrag{*open, p.y - g->knob.minY()};
                scroller.beginDrag(now());
                scrollerChanged();
            } else {
                // A page is the visible height less a little, so that a line of context stays.
                const double page = std::max(1.0, item.chamber->height() - 24);
                scrollChamber(*open, item.scrollOffset + (p.y < g->knob.minY() ? -page : page));
            }
            return;
        }
    }
    const auto list = elements(false);
    const PanelElement* const node = pressableNodeAt(list, p);
    const auto hit = node ? std::make_reverse_iterator(list.begin() + (node - list.data()) + 1) : list.rend();
    // A press anywhere but in the field being edited takes the keyboard from it, which ends its editing
    // before the control pressed acts (a button of the field's own form keeps it: its action decides).
    const auto editing = std::find_if(list.begin(), list.end(), [](const PanelElement& e) {
        return e.role == "textField" && e.focused && e.endEditing;
    });
    const bool inEditedField = hit != list.rend() && editing != list.end() && &*hit == &*editing;
    if (editing != list.end() && !inEditedField && (hit == list.rend() || !hit->keepsFocus)) {
        editing->endEditing();
        if (onChange) onChange();
    }
    // A press gives the keyboard to the control it lands on, without the focus ring (that shows when the
    // keyboard moves the focus); a press on nothing that takes the keyboard leaves no control with it.
    const std::string focus =
        hit != list.rend() && takesFocus(*hit) ? nodeKey(list, static_cast<size_t>(list.rend() - hit) - 1) : "";
    if (focus != focused_ || focusVisible_) {
        focused_ = focus;
        focusVisible_ = false;
        if (onChange) onChange();
    }
    if (hit == list.rend()) return;
    if (hit->pressAt) {
        const Point origin{hit->frame.minX(), hit->frame.minY()};
        // Kept before the press acts: what it does may rebuild the list.
        auto dragTo = hit->dragTo;
        hit->pressAt(Point{p.x - origin.x, p.y - origin.y});
        // A press in a text field selects as the pointer drags on from it; one on a slider moves its knob.
        if (dragTo) pressDrag_ = PressDrag{std::move(dragTo), origin, root_.openSection()};
        return;
    }
    hit->press();
}

void PanelView::mouseMoved(Point p) {
    // While a menu is open only the menu follows the pointer.
    if (menu_.isOpen()) {
        if (menu_.pointerMoved(p) && onChange) onChange();
        return;
    }
    const Layout l = layout(services_.runLoop ? services_.runLoop->mediaTime() : 0);
    if (const auto open = root_.openSection())
        if (SectionBody* b = body(*open)) {
            // Outside the chamber the pointer is over nothing of the body, even where a row scrolled away.
            bool inChamber = false;
            for (const ItemLayout& item : l.items)
                if (item.section == *open && item.chamber) inChamber = item.visibleChamber.contains(p);
            b->mouseMoved(inChamber ? std::optional<Point>(p) : std::nullopt);
        }
    if (const auto open = root_.openSection()) {
        for (const ItemLayout& item : l.items) {
            if (item.section != *open || !item.chamber) continue;
            const bool over = item.chamberEdges.hasOverflow && item.visibleChamber.contains(p);
            const bool strip = over && p.x >= item.visibleChamber.maxX() - OverlayScroller::kStrip;
            OverlayScroller& scroller = scrollers_[*open];
            if (over != scroller.isPointerOverChamber() || strip != scroller.isPointerOverStrip()) {
                scroller.setPointer(over, strip, now());
                scrollerChanged();
            }
        }
    }
    std::optional<PopoverSection> hovered;
    for (const ItemLayout& item : l.items)
        if (item.row.contains(p)) hovered = item.section;
    const bool gear = l.gear.contains(p);
    if (hovered == hoveredRow_ && gear == gearHovered_) return;
    hoveredRow_ = hovered;
    gearHovered_ = gear;
    if (onChange) onChange();
}

void PanelView::mouseDragged(Point p) {
    if (pressDrag_) {
        // The pointer may have left the panel: the panel holds the drag until the button comes up. The
        // control says when what it shows changed (a slider between two steps shows nothing new).
        const auto dragTo = pressDrag_->dragTo;
        dragTo(Point{p.x - pressDrag_->origin.x, p.y - pressDrag_->origin.y});
        return;
    }
    if (!knobDrag_) return;
    const PopoverSection section = knobDrag_->section;
    const Layout l = layout(now());
    for (const ItemLayout& item : l.items) {
        if (item.section != section || !item.chamber) continue;
        const auto g =
            overlayScrollerGeometry(*item.chamber, item.chamber->height() + item.maxScroll, item.scrollOffset, true);
        if (g) scrollChamber(section, overlayScrollerOffsetForKnobTop(*g, p.y - knobDrag_->grab, item.maxScroll));
        return;
    }
}

void PanelView::mouseUp(Point) {
    pressDrag_.reset();
    if (!knobDrag_) return;
    const PopoverSection section = knobDrag_->section;
    knobDrag_.reset();
    if (const auto it = scrollers_.find(section); it != scrollers_.end()) {
        it->second.endDrag(now());
        scrollerChanged();
    }
}

const OverlayScroller* PanelView::chamberScroller(PopoverSection section) const {
    const auto it = scrollers_.find(section);
    return it == scrollers_.end() ? nullptr : &it->second;
}

void PanelView::scrollerChanged() {
    if (onChange) onChange();
    armScrollerWake();
}

void PanelView::armScrollerWake() {
    if (scrollerWakePending_ || !services_.runLoop) return;
    // The next fade to start; one that starts now is already drawn by the panel's frames.
    const double t = now();
    std::optional<double> due;
    for (const auto& [section, scroller] : scrollers_)
        if (const auto start = scroller.fadeStart(); start && *start > t && (!due || *start < *due)) due = start;
    if (!due) return;
    // While the scroller holds nothing changes: no frames, one wake when the fade starts. Activity in the
    // meantime moves the fade on, and the wake sets itself again for it.
    scrollerWakePending_ = true;
    lifetime_.postAfter(*services_.runLoop, *due - t, [this] {
        scrollerWakePending_ = false;
        bool fading = false;
        for (const auto& [section, scroller] : scrollers_) fading = fading || scroller.isAnimating(now());
        if (fading && onChange) onChange();
        armScrollerWake();
    });
}

void PanelView::revealInChamber(PopoverSection section, double top, double height) {
    const Layout l = layout(now());
    for (const ItemLayout& item : l.items)
        if (item.section == section && item.chamber) {
            scrollChamber(section, scrollOffsetToReveal(item.scrollOffset, item.chamber->height(), top, height));
            return;
        }
}

double PanelView::chamberScrollOffset(PopoverSection section) const {
    const auto it = scrollOffsets_.find(section);
    return it == scrollOffsets_.end() ? 0 : it->second;
}

void PanelView::scrollChamber(PopoverSection section, double offset) {
    const Layout l = layout(services_.runLoop ? services_.runLoop->mediaTime() : 0);
    for (const ItemLayout& item : l.items) {
        if (item.section != section || !item.chamber) continue;
        const double clamped = std::isfinite(offset) ? std::clamp(offset, 0.0, item.maxScroll) : item.scrollOffset;
        if (clamped == item.scrollOffset) return;
        scrollOffsets_[section] = clamped;
        scrollers_[section].scrolled(now());
        scrollerChanged();
        return;
    }
}

void PanelView::scrollWheel(Point p, double deltaY) {
    const Layout l = layout(services_.runLoop ? services_.runLoop->mediaTime() : 0);
    for (const ItemLayout& item : l.items)
        if (item.chamber && item.visibleChamber.contains(p)) {
            scrollChamber(item.section, item.scrollOffset - deltaY);
            return;
        }
}

void PanelView::setScreenHeight(double points) {
    // Told as the controller measures the card: it measures and draws after.
    screenHeight_ = points;
}

void PanelView::mouseExited() {
    for (auto& [section, scroller] : scrollers_)
        if (scroller.isPointerOverChamber()) {
            scroller.setPointer(false, false, now());
            scrollerChanged();
        }
    if (const auto open = root_.openSection())
        if (SectionBody* b = body(*open)) b->mouseMoved(std::nullopt);
    if (!hoveredRow_ && !gearHovered_) return;
    hoveredRow_.reset();
    gearHovered_ = false;
    if (onChange) onChange();
}

// ------------------------------------------------------------------------------------------- keyboard

namespace {

constexpr double kFocusRingWidth = 2.5;

// The line the focus ring around a control's frame runs along: a small control (the header's switch, a size
// slider) is ringed outside, with a gap that keeps the ring apart from an accent-coloured control; a row
// inside its edges.
Rect focusRingPath(const Rect& control) {
    return control.height() < kRowHeight ? control.insetBy(-4, -4) : control.insetBy(2, 1);
}

}  // namespace

void PanelView::drawFocusRing(DisplayList& out, bool dark) const {
    if (!focusRingShown()) return;
    // Around what shows of the control the keyboard moved to.
    const auto list = elements(false);
    for (size_t i = 0; i < list.size(); ++i) {
        if (nodeKey(list, i) != focused_) continue;
        const Rect f = list[i].frame;
        if (f.height() < 2) return;  // scrolled away
        const Rect ring = focusRingPath(f);
        DrawCommand c;
        c.kind = DrawCommand::Kind::strokeRoundedRect;
        c.rect = ring;
        c.radius = std::min(14.0, ring.height() / 2);
        // A slider row's knob at the top of its range sits in the ring's bottom trailing corner: a corner
        // around the knob's centre keeps the same gap all round it.
        if (list[i].role == "slider" && f.height() >= kRowHeight) c.radius = kRowPadding + kSliderKnob / 2 - 2;
        c.lineWidth = kFocusRingWidth;
        c.color = themeAccent.withOpacity(dark ? 0.7 : 0.55).toColor();
        out.push_back(c);
        return;
    }
}

bool PanelView::keyDown(uint16_t keyCode, uint64_t flags) {
    using namespace keycodes;
    // An open menu has the keyboard: it moves through its items and takes one, and other keys do nothing.
    if (menu_.isOpen()) {
        if (menu_.key(keyCode) != DrawnMenu::KeyResult::ignored && onChange) onChange();
        return true;
    }
    if (keyCode == kTab && !(flags & (eventflags::kCommand | eventflags::kControl | eventflags::kOption))) {
        moveFocus((flags & eventflags::kShift) ? -1 : 1);
        return true;
    }
    // The field's keys are the field's, whichever handler hears them first: a control focused before the
    // field took the keyboard (the button that opened it) does not act on a space typed in the field.
    if (fieldHasKeyboard()) return false;
    if (opensContextMenu(keyCode, flags)) return openFocusedContextMenu();
    if (flags & (eventflags::kCommand | eventflags::kControl | eventflags::kOption)) return false;
    // The focused control first, acting as assistive technology does: scrolled into view, then acting.
    if (!focused_.empty()) {
        const auto list = elements(true, false);
        for (size_t i = 0; i < list.size(); ++i) {
            if (nodeKey(list, i) != focused_ || !takesFocus(list[i])) continue;
            const PanelElement& e = list[i];
            if (!e.enabled) break;
            if (e.role == "slider") {
                if (!sliderKeyFor(keyCode)) break;
                const auto send = e.sendKey;
                send(keyCode, flags);
            } else if (e.role == "popUpButton" && (keyCode == kSpace || keyCode == kUpArrow || keyCode == kDownArrow)) {
                const auto press = e.press;
                if (press) press();
                // A menu opened from the keyboard starts on its current choice.
                if (menu_.isOpen()) menu_.highlightInitial();
            } else if (keyCode == kSpace) {
                const std::vector<std::string> before = focusOrderKeys(elements(false, false));
                if (e.press) {
                    const auto press = e.press;
                    press();
                } else {
                    const auto pressAt = e.pressAt;
                    pressAt(Point{e.frame.width() / 2, e.frame.height() / 2});
                }
                keepFocusAfterPress(before);
            } else {
                break;
            }
            if (onChange) onChange();
            return true;
        }
    }
    // The open section scrolls by pages and to its ends.
    const auto open = root_.openSection();
    if (!open || (keyCode != kPageUp && keyCode != kPageDown && keyCode != kHome && keyCode != kEnd)) return false;
    const Layout l = layout(now());
    for (const ItemLayout& item : l.items) {
        if (item.section != *open || !item.chamber) continue;
        if (!item.chamberEdges.hasOverflow) return false;
        // A page is the visible height less a little, as a press on the scroll bar's track moves it.
        const double page = std::max(1.0, item.chamber->height() - 24);
        const double offset = keyCode == kPageUp     ? item.scrollOffset - page
                              : keyCode == kPageDown ? item.scrollOffset + page
                              : keyCode == kHome     ? 0.0
                                                     : item.maxScroll;
        scrollChamber(*open, offset);
        return true;
    }
    return false;
}

bool PanelView::fieldHasKeyboard() const {
    const auto list = elements(false, false);
    return std::any_of(list.begin(), list.end(),
                       [](const PanelElement& e) { return e.role == "textField" && e.focused; });
}

bool PanelView::openFocusedContextMenu() {
    if (focused_.empty()) return false;
    const auto list = elements(false, false);
    std::optional<size_t> at;
    for (size_t i = 0; i < list.size() && !at; ++i)
        if (nodeKey(list, i) == focused_ && takesFocus(list[i])) at = i;
    if (!at) return false;
    // The menu's owner as a secondary press finds it: the control itself or the nearest one around it.
    std::optional<size_t> owner;
    for (int k = static_cast<int>(*at); k >= 0 && !owner; k = list[static_cast<size_t>(k)].parent) {
        const PanelElement& e = list[static_cast<size_t>(k)];
        if (e.menu && e.role != "popUpButton" && e.enabled) owner = static_cast<size_t>(k);
    }
    if (!owner) return false;
    // Scrolled away by the Page keys since it took the focus: shown first, as Tab shows what it reaches.
    size_t top = *at;
    while (list[top].parent >= 0) top = static_cast<size_t>(list[top].parent);
    if (top != *at && list[top].checked.value_or(false)) revealControl(list[*at].frame);
    Rect anchor = list[*at].frame;
    const auto shown = elements(false);
    for (size_t i = 0; i < shown.size(); ++i)
        if (nodeKey(shown, i) == focused_) anchor = shown[i].frame;
    // The menu keeps apart from the focus ring's outer edge, which a row's ring reaches a little past the
    // row and a small control's well past the control.
    anchor = anchor.unionWith(focusRingPath(anchor).insetBy(-kFocusRingWidth / 2, -kFocusRingWidth / 2));
    const PanelElement& e = list[*owner];
    openMenuFor(nodeKey(list, *owner), e.name, e.menu(), anchor, DrawnMenu::Placement::atControl);
    if (!menu_.isOpen()) return false;
    menu_.highlightFirst();
    // The keyboard is in use: the focused control shows its ring under the menu.
    focusVisible_ = true;
    if (onChange) onChange();
    return true;
}

std::vector<std::string> PanelView::focusOrderKeys(const std::vector<PanelElement>& list) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < list.size(); ++i)
        if (takesFocus(list[i])) keys.push_back(nodeKey(list, i));
    return keys;
}

void PanelView::keepFocusAfterPress(const std::vector<std::string>& before) {
    if (focused_.empty() || menu_.isOpen()) return;
    const auto list = elements(false, false);
    const std::vector<std::string> after = focusOrderKeys(list);
    const auto stood = std::find(before.begin(), before.end(), focused_);
    if (stood == before.end() || std::find(after.begin(), after.end(), focused_) != after.end()) return;
    // What the press opened took the keyboard itself (a name field, a shortcut's recorder, which give it back
    // to the control that opened them).
    if (std::any_of(list.begin(), list.end(), [](const PanelElement& e) { return e.focused; })) return;
    // The press took its own control away. Where it put others in its place (a row's Delete asking whether
    // to delete), the keyboard goes to the first of them, the question's safe answer; where it only took
    // it away, to the control that followed it, else the one before it. Never back to the panel, where a
    // screen reader's user would have to find their place again from its first control.
    const auto listed = [&](const std::string& key) {
        return std::find(after.begin(), after.end(), key) != after.end();
    };
    const auto known = [&](const std::string& key) {
        return std::find(before.begin(), before.end(), key) != before.end();
    };
    if (const auto added = std::find_if_not(after.begin(), after.end(), known); added != after.end()) {
        focused_ = *added;
        return;
    }
    if (const auto next = std::find_if(stood + 1, before.end(), listed); next != before.end()) {
        focused_ = *next;
        return;
    }
    const auto back = std::find_if(std::make_reverse_iterator(stood), before.rend(), listed);
    if (back != before.rend()) focused_ = *back;
    else focused_.clear();
}

void PanelView::moveFocus(int direction) {
    auto list = elements(false, false);
    // A text field being edited has the keyboard: Tab leaves it as losing the keyboard does (its editing
    // ends, which may close its form), for the control next to where it stood.
    std::optional<size_t> fieldAt;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].role != "textField" || !list[i].focused || !list[i].endEditing) continue;
        const auto end = list[i].endEditing;
        end();
        fieldAt = i;
        focused_.clear();
        list = elements(false, false);
        break;
    }
    std::vector<size_t> order;
    std::optional<long> at;  // the focused control's place in the order, or, for a field, the place before it
    for (size_t i = 0; i < list.size(); ++i) {
        if (fieldAt && i == *fieldAt && !at) at = static_cast<long>(order.size()) - (direction > 0 ? 1 : 0);
        if (!takesFocus(list[i])) continue;
        if (!focused_.empty() && nodeKey(list, i) == focused_) at = static_cast<long>(order.size());
        order.push_back(i);
    }
    if (order.empty()) return;
    const auto n = static_cast<long>(order.size());
    // From nothing focused, Tab starts at the first control and Shift-Tab at the last.
    const long next = !at ? (direction > 0 ? 0 : n - 1) : ((*at + direction) % n + n) % n;
    const size_t index = order[static_cast<size_t>(next)];
    focused_ = nodeKey(list, index);
    focusVisible_ = true;
    // Only the open section's content scrolls (its controls stand under its row); the header, the section
    // rows and the footer always show.
    size_t top = index;
    while (list[top].parent >= 0) top = static_cast<size_t>(list[top].parent);
    if (top != index && list[top].checked.value_or(false)) revealControl(list[index].frame);
    if (onChange) onChange();
}

void PanelView::revealControl(const Rect& frame) {
    const auto open = root_.openSection();
    if (!open) return;
    const Layout l = layout(now());
    for (const ItemLayout& item : l.items) {
        if (item.section != *open || !item.chamber) continue;
        const double contentTop = item.chamber->minY() - item.scrollOffset;
        if (frame.minY() >= item.chamber->minY() && frame.maxY() <= item.chamber->maxY()) return;
        revealInChamber(*open, frame.minY() - contentTop, frame.height());
        return;
    }
}

}  // namespace qv::panel
