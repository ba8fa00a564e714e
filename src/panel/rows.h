#pragma once
// The rows as section bodies use them: navigation, disclosure, switch, switch-with-disclosure, slider
// and menu rows, hairlines, reveal groups and nested groups, stacked in a `RowStack` that lays them out,
// draws them, exposes their controls to accessibility and runs their clicks. Rows own no settings: they
// read and write through the closures their section gives them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/slot_glyph_content.h"
#include "panel/panel_view.h"
#include "panel/panel_theme.h"

namespace qv::panel {

struct RowContext {
    ThemeEnvironment env;  // with the nesting depth where the item stands
    double now = 0;
    std::function<std::string(const std::string&)> localize;  // titles are localisation keys
    std::function<void()> changed;                            // view state of the section changed
    std::string hovered;   // the key of the control under the pointer (`PanelElement::key`), empty for none
    std::string focused;   // the identity of the control with the keyboard focus, empty for none
    std::string language;  // the interface language's code, whose rules texts of several lines break by
    bool isHovered(const std::string& key) const { return !key.empty() && key == hovered; }
    // The pointer, or the keyboard's focus, is on the control `key` or on one of its own controls (whose
    // keys start with `key` and a colon).
    bool isHoveredWithin(const std::string& key) const { return within(hovered, key); }
    bool hasFocusWithin(const std::string& key) const { return within(focused, key); }

private:
    static bool within(const std::string& candidate, const std::string& key) {
        return !key.empty() && candidate.compare(0, key.size(), key) == 0 &&
               (candidate.size() == key.size() || candidate[key.size()] == ':');
    }
};

// A title through the context's lookup; the key itself where there is none.
std::string localized(const RowContext& ctx, const std::string& key);

class RowItem;

// One row item as the layout pass placed it: its frame and, for a group, its items' nodes. Drawing,
// hit testing, hover and accessibility read these frames; nothing measures again until the next pass.
// A piece of an item that the layout pass placed (a shortcut chip, a chevron, a badge), by name.
struct RowPart {
    std::string name;
    Rect frame;
};

struct RowNode {
    const RowItem* item = nullptr;
    Rect frame;
    std::vector<RowNode> children;
    // The item's own pieces: it draws them, hit-tests them and lists them from these frames.
    std::vector<RowPart> parts;
    const Rect* part(const std::string& name) const {
        for (const RowPart& p : parts)
            if (p.name == name) return &p.frame;
        return nullptr;
    }
};

class RowItem {
public:
    virtual ~RowItem() = default;
    // How tall a row is. Measuring has no effects: whatever mounts or rebuilds happens in `update`.
    virtual double height(const RowContext& ctx) const = 0;
    virtual void draw(DisplayList& out, const Rect& frame, const RowContext& ctx, double opacity) const = 0;
    virtual void collectElements(std::vector<PanelElement>& /*out*/, const Rect& /*frame*/, const RowContext& /*ctx*/,
                                 int /*parent*/) const {}
    virtual bool isAnimating(double /*now*/) const { return false; }
    // The pointer moved to `point` (none: it left the panel); items that follow it compare with `frame`.
    virtual void hover(const Rect& /*frame*/, std::optional<Point> /*point*/, const RowContext& /*ctx*/) {}

    // The update step, before a layout pass: a group mounts, unmounts or rebuilds what it shows, and
    // starts its animations, here and nowhere else.
    virtual void update(const RowContext& /*ctx*/) {}
    // The layout pass: the item's node at the top left of `rect`, as wide as it. A row is as tall as `height`
    // says; a group lays its items out inside and overrides the node methods below to read their nodes.
    virtual RowNode layout(const RowContext& ctx, const Rect& rect) const;
    virtual void drawNode(DisplayList& out, const RowNode& node, const RowContext& ctx, double opacity) const {
        draw(out, node.frame, ctx, opacity);
    }
    virtual void collectNode(std::vector<PanelElement>& out, const RowNode& node, const RowContext& ctx,
                             int parent) const {
        collectElements(out, node.frame, ctx, parent);
    }
    virtual void hoverNode(const RowNode& node, std::optional<Point> point, const RowContext& ctx) {
        const_cast<RowItem*>(node.item)->hover(node.frame, point, ctx);
    }
};
using RowItems = std::vector<std::unique_ptr<RowItem>>;

// Items stacked top to bottom from the top left of `rect`, each as tall as its layout says: the node of
// the stack (no item of its own) with one child per item.
RowNode layoutStack(const RowItems& items, const RowContext& ctx, const Rect& rect);
void updateStack(const RowItems& items, const RowContext& ctx);
void drawNodes(const std::vector<RowNode>& nodes, DisplayList& out, const RowContext& ctx, double opacity);
void collectNodes(const std::vector<RowNode>& nodes, std::vector<PanelElement>& out, const RowContext& ctx, int parent);
void hoverNodes(const std::vector<RowNode>& nodes, std::optional<Point> point, const RowContext& ctx);
bool stackAnimating(const RowItems& items, double now);

// Watches the layout pass: called once for every item a pass lays out (tests count passes per frame).
class RowLayoutObserver {
public:
    explicit RowLayoutObserver(std::function<void(const RowItem&)> observe);
    ~RowLayoutObserver();
    RowLayoutObserver(const RowLayoutObserver&) = delete;
    RowLayoutObserver& operator=(const RowLayoutObserver&) = delete;

private:
    std::function<void(const RowItem&)> observe_;
    RowLayoutObserver* previous_;
    friend void noteLaidOut(const RowItem& item);
};
void noteLaidOut(const RowItem& item);

struct RowBase {
    RowBase() = default;
    RowBase(std::string rowTitle, std::string rowIcon, std::optional<SlotGlyph::Content> rowGlyph = std::nullopt)
        : title(std::move(rowTitle)), icon(std::move(rowIcon)), glyph(std::move(rowGlyph)) {}
    std::string title;
    std::string icon;
    std::optional<SlotGlyph::Content> glyph;  // a miniature the badge shows instead of the icon
    // The row's value as a screen reader says it, where the one shown is a bare count or a compact summary
    // ("7" said "7 shortcuts", "8·8pt" said "inner 8 pt, outer 8 pt"); none: the shown one is said.
    std::function<std::optional<std::string>()> spokenValue;
};

std::unique_ptr<RowItem> makeNavRow(RowBase row, std::function<std::optional<std::string>()> value,
                                    std::function<void()> action);
std::unique_ptr<RowItem> makeDisclosureRow(RowBase row, std::function<std::optional<std::string>()> value,
                                           std::function<bool()> isOpen, std::function<void()> action);
std::unique_ptr<RowItem> makeToggleRow(RowBase row, std::function<bool()> isOn, std::function<void(bool)> setOn);
std::unique_ptr<RowItem> makeToggleDisclosureRow(RowBase row, std::function<std::optional<std::string>()> value,
                                                 std::function<bool()> isOn, std::function<void(bool)> setOn,
                                                 std::function<bool()> isOpen, std::function<void()> action);
struct SliderSpec {
    double lower = 0;
    double upper = 1;
    double step = 1;
    std::optional<double> defaultValue;
    // Without one, the rows' default label (whole points).
    std::function<std::string(double)> valueLabel;
};
std::unique_ptr<RowItem> makeSliderRow(RowBase row, std::function<double()> value, std::function<void(double)> setValue,
                                       SliderSpec spec);
// Gives a slider's node its pointer, keyboard and value (`track` in the node's coordinates, as `pressAt`
// takes them): a press on the knob or the track (where `onTrack` holds; elsewhere the press goes to
// `elsewhere`) begins a drag that writes each new stepped value until the release (`dragTo`); the arrows,
// Home and End step it (`sendKey`); `setNumber` sets it, snapped to the step. Every write calls `changed`.
// Its number (value, range and step) is told in the unit its value is shown in, `shownPerValue` of those to
// one of the value.
void attachSliderActions(PanelElement& e, const SliderTrack& track, std::function<double()> value,
                         std::function<void(double)> write, std::function<void()> changed,
                         std::function<bool(Point)> onTrack = {}, std::function<void(Point)> elsewhere = {},
                         double shownPerValue = 1);
struct MenuChoice {
    std::string title;
    std::function<bool()> checked;
    std::function<void()> action;
};
std::unique_ptr<RowItem> makeMenuRow(RowBase row, std::function<std::string()> value, std::vector<MenuChoice> choices);
std::unique_ptr<RowItem> makeHairline();
// Reveals its items while `isOpen` holds, with the rows' reveal.
std::unique_ptr<RowItem> makeRevealGroup(RunLoop& runLoop, std::function<bool()> isOpen, RowItems items);
// Its items one nesting level deeper, closed by a group end rule.
std::unique_ptr<RowItem> makeNestedGroup(RowItems items);

// A section body made of row items. Its layout is computed once per change and frame (the update step first),
// and height, drawing, hit testing, hover and accessibility read it.
class RowStack final : public SectionBody {
public:
    RowStack(RunLoop& runLoop, RowItems items, std::function<std::string(const std::string&)> localize = {});
    void beginFrame(double now) override;
    void invalidate() override { ++generation_; }
    double height() const override;
    void draw(DisplayList& out, Point origin, const ThemeEnvironment& env, double opacity) override;
    void collectElements(std::vector<PanelElement>& out, Point origin, int parent) override;
    bool isAnimating(double now) const override;
    void mouseMoved(std::optional<Point> point) override;
    void setFocusedControl(const std::string& key) override;

    // The slider's height: the row and the track line under it.
    static constexpr double kSliderRowHeight = kRowHeight + 18;

private:
    RowContext context(const ThemeEnvironment& env) const;
    // The tree with its top left at `origin`, laid out again only when stale (a change, a new frame time,
    // another environment).
    const RowNode& tree(Point origin) const;

    RunLoop& runLoop_;
    std::string hovered_;  // the key of the control under the pointer
    std::string focused_;  // the identity of the control with the keyboard focus
    RowItems items_;
    std::function<std::string(const std::string&)> localize_;
    ThemeEnvironment lastEnv_;
    Point origin_;  // where the panel last placed the stack
    std::optional<double> frameTime_;
    uint64_t generation_ = 0;
    bool updating_ = false;
    struct Cache {
        uint64_t generation = 0;
        double time = 0;
        ThemeEnvironment env;
        RowNode tree;
    };
    mutable std::optional<Cache> cache_;
};

}  // namespace qv::panel
