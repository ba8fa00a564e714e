#include "onboarding/views/onboarding_widget.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "onboarding/picture_changes.h"
#include "platform/node_hit_test.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/cached_layer.h"
#include "platform/qt/direct_pane.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/panel_painters.h"
#include "platform/qt/smooth_scale.h"
#include "platform/qt/symbols.h"
#include "platform/qt/view_style.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv::onboarding_views {

namespace {

QRectF toQ(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
    return c;
}

struct Palette {
    bool dark = false;
    QColor primary, secondary, tertiary, accent, accentDeep, green, orange, regular, thick;
    explicit Palette(bool isDark) : dark(isDark) {
        const ColorScheme scheme{isDark, false};
        primary = qt::paletteQColor(PaletteRole::label, scheme);
        primary.setAlphaF(1.0f);
        secondary = qt::paletteQColor(PaletteRole::secondaryLabel, scheme);
        tertiary = qt::paletteQColor(PaletteRole::tertiaryLabel, scheme);
        accent = qt::paletteQColor(PaletteRole::systemAccent, scheme);
        accentDeep = accent.darker(125);
        green = qt::paletteQColor(PaletteRole::systemGreen, scheme);
        orange = qt::paletteQColor(PaletteRole::systemOrange, scheme);
        regular = qt::paletteQColor(PaletteRole::tourWindow, scheme);
        thick = qt::paletteQColor(PaletteRole::tourCard, scheme);
    }
};

void drawText(QPainter& p, const QRectF& box, const QString& text, double size, int weight, const QColor& color,
              int flags = Qt::AlignCenter) {
    p.setFont(qt::textFont(p.device(), size, weight));
    p.setPen(color);
    p.drawText(box, flags, text);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Device pixels per page point of a painter now.
double deviceScaleOf(const QPainter& p);

// A text of a card while it fades: glyphs of some twenty device rows or more blended at an opacity go to the
// raster engine's thread pool, so those are drawn a band of rows at a time (each line is held to its box).
void drawFadingText(QPainter& p, const QRectF& box, const QString& text, double size, int weight, const QColor& color,
                    int flags = Qt::AlignCenter) {
    if (p.opacity() >= 1 || size * deviceScaleOf(p) < 20) {
        drawText(p, box, text, size, weight, color, flags);
        return;
    }
    qt::paintInDeviceBands(p, box, [&] { drawText(p, box, text, size, weight, color, flags); });
}

// Device pixels per page point of a painter now.
double deviceScaleOf(const QPainter& p) {
    const QTransform t = p.deviceTransform();
    return std::hypot(t.m11(), t.m12());
}

// An empty picture of `size` points at `scale` device pixels a point, for drawing once and copying
// often: drawn at its place by blit() it lands one to one on the device's pixels.
QImage deviceImage(QSizeF size, double scale) {
    QImage image(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// Copies a device image made at the painter's scale: without smoothing, so that the raster engine takes
// its straight copy instead of resampling every pixel.
void blit(QPainter& p, QPointF at, const QImage& image, double opacity = 1.0) {
    if (image.isNull() || opacity <= 0) return;
    p.save();
    // One to one, a copy; onto a device of under a pixel a point, the picture is shrunk (see paintEvent).
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(deviceScaleOf(p) - image.devicePixelRatio()) > 1e-9);
    p.setOpacity(opacity * p.opacity());
    p.drawImage(at, image);
    p.restore();
}

// A one-point line centred on the edge of a rounded box, as a pen draws a path.
void strokeAround(QPainter& p, const QRectF& box, double radius, const QColor& color) {
    qt::strokeRoundedRect(p, box.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, 1, color);
}

}  // namespace

// The page where the clip's picture covers it whole, painted as the page paints it there. It takes no input
// (presses and moves reach the page beneath) and is no element of its own for a screen reader (an unnamed
// pane).
class ClipPane final : public QWidget {
public:
    explicit ClipPane(OnboardingWidget& page) : QWidget(&page), page_(page) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.translate(-pos());
        page_.paintPage(p, event->rect().translated(pos()));
    }

private:
    OnboardingWidget& page_;
};

OnboardingWidget::OnboardingWidget(OnboardingTour& tour, QWidget* parent) : QWidget(parent), tour_(tour) {
    accessibility_ = std::make_unique<qt::AccessibleNodeTree>(
        this, [this] { return controls(); }, QAccessible::Client,
        [this](const Rect& frame) { return toWidget(frame); });
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    clipPane_ = new ClipPane(*this);
    direct_ = qt::DirectPane::make(
        *this, [this](QPainter& p, const QRect& area) { paintPage(p, area); },
        [this](const QRect& area) { repaintThroughToolkit(area); });
    resize(int(OnboardingTour::kWidth), int(OnboardingTour::kHeight));
    sync();
}

QRectF OnboardingWidget::toWidget(const Rect& frame) const {
    const double sx = width() / OnboardingTour::kWidth, sy = height() / OnboardingTour::kHeight;
    return QRectF(frame.minX() * sx, frame.minY() * sy, frame.width() * sx, frame.height() * sy);
}

Point OnboardingWidget::toPage(QPointF widget) const {
    return Point{widget.x() * OnboardingTour::kWidth / std::max(1, width()),
                 widget.y() * OnboardingTour::kHeight / std::max(1, height())};
}

namespace {

// The key of a node of the page `step`: each page's controls are elements of their own, so that a screen
// reader meets the focus on a new page's control as a new one, in a new page, and hears the page's title.
std::string pageKey(const std::string& key, OnboardingStep step) { return key + "@" + caseName(step); }

// The key of the node a control of the tour's focus ring is.
std::string focusKey(TourControl control, OnboardingStep step) {
    switch (control) {
        case TourControl::back: return pageKey("back", step);
        case TourControl::finish: return pageKey("finish", step);
        case TourControl::openSettings: return pageKey("openSettings", step);
        case TourControl::tabGroupsSwitch: return pageKey("tabGroupsSwitch", step);
        case TourControl::primary: return pageKey("primary", step);
        default:
            return pageKey("chip" + std::to_string(static_cast<int>(control) - static_cast<int>(TourControl::chip0)),
                           step);
    }
}

}  // namespace

std::vector<AccessibleNode> OnboardingWidget::controls() {
    const OnboardingFlow& flow = tour_.flow();
    const OnboardingStep step = flow.currentStep();
    std::vector<AccessibleNode> out;
    // Each press goes to the tour, and the page follows; the press may close the tour, and this view with it.
    const auto act = [this](std::function<void()> action) {
        return [self = QPointer<OnboardingWidget>(this), action = std::move(action)] {
            action();
            if (self) self->sync();
        };
    };
    const auto add = [&out](std::string role, std::string name, const Rect& frame, std::string key = {},
                            int parent = -1) -> AccessibleNode& {
        AccessibleNode n;
        n.role = std::move(role);
        n.name = std::move(name);
        n.frame = frame;
        n.key = std::move(key);
        n.parent = parent;
        out.push_back(std::move(n));
        return out.back();
    };
    const auto span = [](const std::vector<OnboardingTour::TextLine>& lines) {
        return lines.empty()
                   ? Rect()
                   : Rect(lines.front().frame.origin,
                          Size{lines.front().frame.width(), lines.back().frame.maxY() - lines.front().frame.minY()});
    };
    // Names are read at every listing, so that a change of the interface language reaches them. The tap
    // zones come first: the controls over the media lie in front of them.
    add("button", localized("Previous Step", "Previous Step"), OnboardingTour::leftZoneFrame(), "previous").press =
        act([this] { tour_.clickLeftZone(); });
    add("button", localized("Next Step", "Next Step"), OnboardingTour::rightZoneFrame(), "next").press =
        act([this] { tour_.clickRightZone(); });

    // The page: named by its title and holding its texts and controls, as a dialog holds its labels. A new
    // page is a new element, and the focus coming into it makes a screen reader say its title and read the
    // texts it holds; the page repeats none of them itself, or the reader would say them twice.
    const OnboardingTour::PageText page = tour_.pageText(step);
    const std::string sub = subtitle(step, tour_.hasTrackpad());
    const int pageNode = static_cast<int>(out.size());
    const Rect pageFrame(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight);
    add("group", title(step), pageFrame, pageKey("page", step));
    const auto onPage = [&](std::string role, std::string name, const Rect& frame,
                            std::string key = {}) -> AccessibleNode& {
        return add(std::move(role), std::move(name), frame, key.empty() ? key : pageKey(key, step), pageNode);
    };
    onPage("heading", title(step), page.title.frame, "title").truncated = page.titleTruncated;
    if (!sub.empty()) onPage("text", sub, span(page.subtitle)).truncated = page.subtitleTruncated;
    onPage("button", flow.stepIndex() == 0 ? localized("Close", "Close") : localized("Back", "Back"),
           OnboardingTour::backButtonFrame(), "back")
        .press = act([this] { tour_.flow().backOrClose(); });
    onPage("button", localized("Finish", "Finish"), OnboardingTour::finishButtonFrame(), "finish").press =
        act([this] { tour_.flow().close(); });
    AccessibleNode& primary =
        onPage("button", flow.primaryButtonTitle(), OnboardingTour::primaryButtonFrame(), "primary");
    primary.press = act([this] { tour_.flow().performPrimaryAction(); });
    primary.truncated = tour_.primaryButtonText().truncated;

    const OnboardingTour::CardLayout card = tour_.cardLayout();
    if (card.card == OnboardingCard::accessibilityStatus) {
        const bool granted = flow.isAccessibilityGranted();
        const std::string status = localized(granted ? "Permission granted" : "Waiting for permission",
                                             granted ? "Permission granted" : "Waiting for permission");
        const int group = static_cast<int>(out.size());
        onPage("group", status, card.frame);
        AccessibleNode& statusTitle = add("text", status, span(card.statusTitle), {}, group);
        statusTitle.truncated = card.statusTruncated;
        if (!granted && card.button) {
            AccessibleNode& open = add("button", localized("Open Settings", "Open Settings"), card.button->frame,
                                       pageKey("openSettings", step), group);
            open.truncated = card.buttonTruncated;
            open.press = [this] { tour_.openAccessibilitySettings(); };
        }
    }
    if (const auto chips = tour_.chips()) {
        // What the chips choose the keys of, as the page's subtitle tells it: the chips of the two pages
        // look alike and must not sound alike.
        const std::string chosenFor = card.card == OnboardingCard::pickerModifier
                                          ? localized("onboarding.chips.picker", "Picker modifier")
                                          : localized("onboarding.chips.move", "Modifier for moving and resizing");
        for (size_t i = 0; i < chips->size(); ++i) {
            const ModifierChip& c = (*chips)[i];
            AccessibleNode& chip = onPage("checkBox", c.nameLine(), tour_.chipFrame(i), "chip" + std::to_string(i));
            chip.context = chosenFor;
            chip.checked = c.isSelected;
            chip.enabled = c.isEnabled();
            chip.help = c.tooltip();
            chip.refusal = c.refusal(localized);
            chip.press = act([this, key = c.key] { tour_.toggleChip(key); });
        }
    }
    if (card.card == OnboardingCard::pickerModifier)
        onPage("text",
               localized("Shared between Throw to Zone and Layout Picker.",
                         "Shared between Throw to Zone and Layout Picker."),
               span(card.note));
    if (card.card == OnboardingCard::tabGroupsToggle) {
        // The whole card is the switch's to press.
        AccessibleNode& toggle =
            onPage("checkBox", localized("Enable Tab Groups", "Enable Tab Groups"), card.frame, "tabGroupsSwitch");
        toggle.checked = tour_.tabbingEnabled();
        toggle.press = act([this] { tour_.setTabbingEnabled(!tour_.tabbingEnabled()); });
    }
    // The control the focus ring is on: told focused, and heard as the ring reaches it. With the ring on
    // none, the keyboard is the page's (Return takes its primary button), and the page is told focused.
    const std::string key = tour_.focusedControl() ? focusKey(*tour_.focusedControl(), step) : pageKey("page", step);
    for (AccessibleNode& n : out)
        if (n.key == key) n.focused = true;
    return out;
}

void OnboardingWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const std::vector<AccessibleNode> all = controls();
    const AccessibleNode* control = pressableNodeAt(all, toPage(event->position()));
    pressedKey_ = control ? control->key : std::string();
}

void OnboardingWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // A click is a press and a release on the same control, as a button takes it.
    const std::string pressed = std::exchange(pressedKey_, std::string());
    const std::vector<AccessibleNode> all = controls();
    const AccessibleNode* control = pressableNodeAt(all, toPage(event->position()));
    if (pressed.empty() || !control || control->key != pressed) return;
    const auto press = control->press;
    press();
}

void OnboardingWidget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // The hand over a tap zone, unless a control over the media is in front of it.
    const std::vector<AccessibleNode> all = controls();
    const AccessibleNode* control = pressableNodeAt(all, toPage(event->position()));
    const std::string key = control ? control->key : std::string();
    if (key == "previous") tour_.pointerMoved(OnboardingTour::leftZoneFrame().center());
    else if (key == "next") tour_.pointerMoved(OnboardingTour::rightZoneFrame().center());
    else tour_.pointerExited();
}

void OnboardingWidget::leaveEvent(QEvent*) { tour_.pointerExited(); }

bool OnboardingWidget::event(QEvent* event) {
    // The keyboard came into the tour's window: after the window, which the toolkit tells first, a screen
    // reader hears where the keyboard is in it, on the page it is on.
    if (event->type() == QEvent::WindowActivate) {
        accessibility_->keyboardArrivedUnheard();
        QMetaObject::invokeMethod(
            this, [this] { accessibility_->announceChanges(); }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::vector<AccessibleNode> all = controls();
        if (const AccessibleNode* node = toolTipNodeAt(all, toPage(help->pos()))) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(node->help), this);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

OnboardingWidget::~OnboardingWidget() { cancelTick(); }

void OnboardingWidget::showEvent(QShowEvent*) { scheduleTick(); }

void OnboardingWidget::resizeEvent(QResizeEvent*) { placeClipPane(); }

void OnboardingWidget::hideEvent(QHideEvent*) { cancelTick(); }

void OnboardingWidget::keyPressEvent(QKeyEvent* event) {
    const auto code = qt::keyCodeForKeyEvent(*event);
    if (code && tour_.handleKeyDown(*code, qt::eventFlagsForModifiers(event->modifiers()))) {
        event->accept();
        sync();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OnboardingWidget::focusNextPrevChild(bool next) {
    tour_.moveFocus(next);
    sync();
    return true;
}

void OnboardingWidget::cancelTick() {
    if (frames_) frames_->stop();
}

void OnboardingWidget::scheduleTick() {
    RunLoop* loop = tour_.services().runLoop;
    if (!loop) return;
    if (!frames_)
        frames_ = std::make_unique<FrameScheduler>(
            *loop, [this] { return isVisible() ? tour_.nextRedrawIn() : std::nullopt; }, [this] { repaintMoved(); });
    frames_->update();
}

void OnboardingWidget::repaintMoved() {
    // An animation frame (the last one too, which draws the page at rest) repaints the page; a wake for
    // the clip alone only its area, and of that only where the new picture differs from the one asked for
    // last (the clips are recordings of a desktop: mostly the pointer moves).
    placeClipPane();
    if (frames_->isTicking()) {
        askedPicture_.reset();
        layerChange_ = {};
        repaintArea(rect());
        return;
    }
    const Rect m = tour_.mediaFrame();
    const double sx = width() / OnboardingTour::kWidth, sy = height() / OnboardingTour::kHeight;
    const QRect area = QRectF(m.minX() * sx, m.minY() * sy, m.width() * sx, m.height() * sy).toAlignedRect();
    const VideoFrame* picture = tour_.player().currentFrame();
    // Sharp and in its place: a picture's pixel lands on the page where the comparison says.
    const bool atRest = tour_.stepTransition() == 1 && tour_.blurRadius() * scale_ < 0.25;
    if (!picture || !atRest || !askedPicture_ || picture->width <= 0 || picture->height <= 0) {
        if (picture) askedPicture_ = *picture;
        else askedPicture_.reset();
        layerChange_ = {};
        repaintArea(area);
        return;
    }
    std::vector<Rect> changes = changedAreas(*askedPicture_, *picture);
    const bool sameSize = askedPicture_->width == picture->width && askedPicture_->height == picture->height;
    // The squares told down to what changed in them: a change near the picture's edge then stays off the
    // edge, which the clip's pane does not cover.
    if (sameSize)
        for (Rect& r : changes) r = changedBounds(*askedPicture_, *picture, r);
    if (!sameSize) {
        askedPicture_ = *picture;
        layerChange_ = {};
    } else {
        // The layer takes the changes asked for since it was made (several pictures may come between two
        // paints).
        if (!currentLayer_.source || layerChange_.from != currentLayer_.source)
            layerChange_ = {currentLayer_.source, nullptr, {}};
        layerChange_.to = picture;
        layerChange_.areas.insert(layerChange_.areas.end(), changes.begin(), changes.end());
        // What the screen shows: the new picture where it changed, the old one elsewhere (so that a drift
        // within the noise, picture after picture, is still measured from what is shown).
        for (const Rect& r : changes) {
            const auto left = static_cast<size_t>(r.minX()), count = static_cast<size_t>(r.width());
            for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(picture->width) + left;
                std::copy_n(picture->argb.begin() + static_cast<std::ptrdiff_t>(at), count,
                            askedPicture_->argb.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    if (changes.empty()) return;
    // A picture's pixel is smoothed into its neighbours' as the picture is scaled: a pixel more each way,
    // and a point for the rounding to device pixels.
    // One rectangle around them all: a paint clipped to several would leave the painter's quick paths for
    // its span-by-span one, which hands large blends to the thread pool (and wakes its threads).
    const double px = m.width() / picture->width, py = m.height() / picture->height;
    QRect dirty;
    for (const Rect& r : changes) {
        const QRectF page(m.minX() + (r.minX() - 1) * px - 1, m.minY() + (r.minY() - 1) * py - 1,
                          (r.width() + 2) * px + 2, (r.height() + 2) * py + 2);
        dirty |= QRectF(page.x() * sx, page.y() * sy, page.width() * sx, page.height() * sy).toAlignedRect() & area;
    }
    repaintPicture(area, dirty);
}

void OnboardingWidget::stepChanged() {
    // What the media area showed last slides out; the new step's pictures are new, even where one happens
    // to reuse the memory of an old one. The new step's layer takes the memory of the one that slid out
    // before, when nothing else holds it.
    if (shownSource_ && currentLayer_.source != shownSource_ && masked_.source == shownSource_) {
        // The picture shown last was blurred, drawn from its coarse copies alone: its layer is made now,
        // from the picture masked at its own pixels (the clip it came from may be gone).
        if (currentLayer_.image.size() != masked_.layerPixels || !currentLayer_.image.isDetached())
            currentLayer_.image = QImage(masked_.layerPixels, QImage::Format_ARGB32_Premultiplied);
        currentLayer_.image.setDevicePixelRatio(1);
        qt::scaleSmoothly(masked_.image, currentLayer_.image);
        currentLayer_.image.setDevicePixelRatio(scale_);
        currentLayer_.source = shownSource_;
    }
    std::swap(leavingLayer_, currentLayer_);
    currentLayer_.source = nullptr;
    masked_.source = nullptr;
    shownSource_ = nullptr;
    if (tour_.flow().currentStep() == OnboardingStep::allSet && !stillLoaded_) {
        stillLoaded_ = true;
        if (const auto file = tour_.stillImageFile()) {
            QImage image(QString::fromStdString(file->string()));
            // In the layout the media's layers are resampled from.
            if (!image.isNull()) still_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
}

void OnboardingWidget::sync() {
    // The window is kept between tours, and the interface language may change in between. A new name is
    // announced to assistive technology, so it is set only when it differs.
    if (const QString name = QString::fromStdString(localized("Welcome Tour", "Welcome Tour"));
        accessibleName() != name)
        setAccessibleName(name);
    const OnboardingFlow& flow = tour_.flow();
    if (flow.stepIndex() != shownIndex_) {
        if (shownIndex_ >= 0) stepChanged();
        shownIndex_ = flow.stepIndex();
        if (flow.currentStep() == OnboardingStep::allSet) stepChanged();
    }
    askedPicture_.reset();
    placeClipPane();
    repaintArea(rect());
    scheduleTick();
    // A screen reader hears where the focus ring went, a control's new name, the new page's title.
    accessibility_->announceChanges();
}

void OnboardingWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // What the clip's pane covers it paints itself (the toolkit leaves it out of this widget's region); the
    // rest is painted a rectangle at a time, each a plain rectangle clip that keeps the painter's quick paths.
    QRegion parts(event->rect());
    if (clipPane_->isVisible()) parts -= clipPane_->geometry();
    for (const QRect& part : parts) paintPage(p, part);
}

void OnboardingWidget::paintPage(QPainter& p, const QRect& area) {
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double sx = width() / OnboardingTour::kWidth, sy = height() / OnboardingTour::kHeight;
    p.scale(sx, sy);
    // A new picture of the clip repaints the clip's area alone: what lies wholly outside the area painted
    // (the page's texts, its card, its buttons) is not drawn at all. Page points, a point wider each way
    // for the edges' smoothing.
    const QRectF dirty(area.x() / sx - 1, area.y() / sy - 1, area.width() / sx + 2, area.height() / sy + 2);
    const auto touches = [&dirty](const Rect& r) { return dirty.intersects(toQ(r)); };
    const Palette c(tour_.isDark());
    // The painter takes a picture's pixel ratio under one as one, both drawing into it and drawing it: on a
    // device of under a pixel a point (the desktop zoomed out) the pictures are kept at a pixel a point,
    // and shrunk as they are drawn.
    scale_ = std::max(1.0, deviceScaleOf(p));

    // The panel, and the faint gradient behind the page column: the same every frame, so drawn once. What
    // lies on it stays inside its rounded edge by the page's own layout (nothing is drawn in the corners),
    // so the painter keeps a plain rectangle clip and its quick paths.
    const QSize backgroundPixels(int(std::ceil(OnboardingTour::kWidth * scale_)),
                                 int(std::ceil(OnboardingTour::kHeight * scale_)));
    const bool blurred = backdropBlurred && backdropBlurred();
    if (background_.size() != backgroundPixels || backgroundDark_ != c.dark || backgroundBlurred_ != blurred) {
        background_ = deviceImage(QSizeF(OnboardingTour::kWidth, OnboardingTour::kHeight), scale_);
        backgroundDark_ = c.dark;
        backgroundBlurred_ = blurred;
        QPainter bp(&background_);
        bp.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight),
                             OnboardingTour::kCornerRadius, OnboardingTour::kCornerRadius);
        // Translucent only where the desktop blurs what shows through it.
        bp.fillPath(panel, blurred ? c.regular : withAlpha(c.regular, 1.0));
        QLinearGradient bottom(0, OnboardingTour::kHeight, 0, 0);
        bottom.setColorAt(0, withAlpha(c.primary, 0.04));
        bottom.setColorAt(0.6, withAlpha(c.primary, 0.02));
        bottom.setColorAt(1, withAlpha(c.primary, 0));
        bp.fillPath(panel, bottom);
        bp.setPen(QPen(withAlpha(c.primary, 0.10), 0.5));
        bp.drawPath(panel);
    }
    const double progress = tour_.stepTransition();
    // The panel is drawn around the part of the clip's picture that covers it whole: a new picture of the
    // clip repaints the clip's area, most of which that part is.
    const QRectF core = mediaOpaqueCore(progress);
    if (core.isEmpty()) {
        blit(p, QPointF(0, 0), background_);
    } else {
        const QRectF whole(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight);
        for (const QRectF& around : {QRectF(0, 0, whole.width(), core.top()),
                                     QRectF(0, core.bottom(), whole.width(), whole.height() - core.bottom()),
                                     QRectF(0, core.top(), core.left(), core.height()),
                                     QRectF(core.right(), core.top(), whole.width() - core.right(), core.height())}) {
            if (!dirty.intersects(around)) continue;
            p.save();
            p.setClipRect(around, Qt::IntersectClip);
            blit(p, QPointF(0, 0), background_);
            p.restore();
        }
    }
    paintMedia(p, progress);

    // Page dots, where the dot spring has them now.
    if (touches(Rect(0, 480, OnboardingTour::kWidth, 6))) {
        const std::vector<Rect> dots = tour_.pageDotFrames();
        for (size_t i = 0; i < dots.size(); ++i) {
            QPainterPath dot;
            dot.addRoundedRect(QRectF(dots[i].minX(), dots[i].minY(), dots[i].width(), dots[i].height()), 3, 3);
            p.fillPath(dot, withAlpha(c.primary, tour_.dotOpacity(static_cast<int>(i))));
        }
    }

    if (touches(OnboardingTour::textPagesFrame())) paintTexts(p, progress);

    // The card area: the old card leaves towards one edge while the new one comes in from the other.
    const bool forward = tour_.flow().goingForward();
    const double travel = 80;
    const bool granted = tour_.flow().isAccessibilityGranted();
    const auto cardTouches = [&](OnboardingStep step) {
        return touches(OnboardingTour::cardLayout(step, granted, tour_.hasTrackpad()).frame.insetBy(-(travel + 2), -2));
    };
    if (const auto leaving = tour_.leavingStep();
        leaving && OnboardingTour::card(*leaving) != tour_.currentCard() && cardTouches(*leaving))
        paintCard(p, *leaving, (forward ? -travel : travel) * progress, 1 - progress);
    if (cardTouches(tour_.flow().currentStep()))
        paintCard(p, tour_.flow().currentStep(), (forward ? travel : -travel) * (1 - progress), progress);

    const Rect button = OnboardingTour::primaryButtonFrame();
    if (touches(Rect(button.minX() - 12, button.minY() - 12, button.width() + 24, button.height() + 28)))
        paintPrimaryButton(p);
    if (touches(OnboardingTour::backButtonFrame()) || touches(OnboardingTour::finishButtonFrame())) paintTopBar(p);
    paintFocusRing(p);
    p.restore();
}

void OnboardingWidget::repaintArea(const QRect& area) {
    // The clip's pictures went around the toolkit: it paints their area again as their window goes off.
    if (direct_) direct_->withdraw();
    repaintThroughToolkit(area);
}

void OnboardingWidget::repaintPicture(const QRect& media, const QRect& area) {
    if (direct_) direct_->show(media, area);
    else repaintThroughToolkit(area);
}

void OnboardingWidget::repaintThroughToolkit(const QRect& area) {
    // The toolkit repaints an opaque child only when that child asks: a change of the page asks for the
    // pane's part too.
    update(area);
    if (clipPane_->isVisible())
        if (const QRect part = area.intersected(clipPane_->geometry()); !part.isEmpty())
            clipPane_->update(part.translated(-clipPane_->pos()));
}

void OnboardingWidget::placeClipPane() {
    // On the widget's whole pixels inside the picture's opaque part, so that every pixel of the pane is one
    // the picture covers.
    const QRectF core = mediaOpaqueCore(tour_.stepTransition());
    const double sx = width() / OnboardingTour::kWidth, sy = height() / OnboardingTour::kHeight;
    const QPoint topLeft(int(std::ceil(core.left() * sx)), int(std::ceil(core.top() * sy)));
    const QPoint bottomRight(int(std::floor(core.right() * sx)), int(std::floor(core.bottom() * sy)));
    const QRect pane(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
    if (core.isEmpty() || pane.isEmpty()) {
        if (!clipPane_->isHidden()) clipPane_->hide();
        return;
    }
    if (clipPane_->geometry() != pane) clipPane_->setGeometry(pane);
    if (clipPane_->isHidden()) clipPane_->show();
}

void OnboardingWidget::paintFocusRing(QPainter& p) {
    const auto focused = tour_.focusedControl();
    if (!focused) return;
    const std::string key = focusKey(*focused, tour_.flow().currentStep());
    double radius = 12;  // a chip's
    switch (*focused) {
        case TourControl::back:
        case TourControl::finish: radius = 15; break;
        case TourControl::openSettings: radius = 7; break;
        case TourControl::tabGroupsSwitch: radius = 14; break;
        case TourControl::primary: radius = 19; break;
        default: break;
    }
    // Around the control where it is now, as placed on the widget's pixels; nothing when it is not shown.
    const std::vector<AccessibleNode> all = controls();
    const auto control = std::find_if(all.begin(), all.end(), [&](const AccessibleNode& n) { return n.key == key; });
    if (control == all.end()) return;
    const double sx = width() / OnboardingTour::kWidth, sy = height() / OnboardingTour::kHeight;
    const QRect placed = toWidget(control->frame).toRect();
    const QRectF box(placed.x() / sx, placed.y() / sy, placed.width() / sx, placed.height() / sy);
    const Palette c(tour_.isDark());
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(c.accent, 0.55), 3));
    const QRectF ring = box.adjusted(-2.5, -2.5, 2.5, 2.5);
    p.drawRoundedRect(ring, radius + 2.5, radius + 2.5);
    p.restore();
}

void OnboardingWidget::paintMediaMask(QPainter& p, QSize pixels) const {
    // The rounded, downward-fading mask: opaque over the top 78 %, fading out to the bottom edge.
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = kMediaCornerRadius * scale_;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, pixels.width(), pixels.height()), radius, radius);
    QLinearGradient fade(0, 0, 0, pixels.height());
    fade.setColorAt(0, QColor(0, 0, 0, 255));
    fade.setColorAt(kMediaFadeFrom, QColor(0, 0, 0, 255));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillPath(shape, fade);
}

const QImage& OnboardingWidget::coarseMask(QSize size, QSize pixels) {
    const auto key = std::make_tuple(size.width(), size.height(), pixels.width(), pixels.height(), scale_);
    auto it = coarseMasks_.find(key);
    if (it != coarseMasks_.end()) return it->second;
    if (coarseMasks_.size() >= 32) coarseMasks_.clear();
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter mp(&mask);
    mp.scale(double(size.width()) / pixels.width(), double(size.height()) / pixels.height());
    paintMediaMask(mp, pixels);
    mp.end();
    return coarseMasks_.emplace(key, std::move(mask)).first->second;
}

const OnboardingWidget::MediaMask& OnboardingWidget::mediaMask(QSize pixels) {
    if (mask_.pixels == pixels && mask_.scale == scale_) return mask_;
    // Drawn once, at the device pixels, and kept as runs.
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter mp(&mask);
    paintMediaMask(mp, pixels);
    mp.end();
    mask_ = MediaMask{pixels, scale_, {}};
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < pixels.width();) {
            const int coverage = qAlpha(row[x]);
            const int from = x;
            while (x < pixels.width() && qAlpha(row[x]) == coverage) ++x;
            if (coverage != 255) mask_.runs.push_back({y, from, x - from, uchar(coverage)});
        }
    }
    return mask_;
}

const QImage& OnboardingWidget::mediaLayer(MediaLayer& layer, const void* source, const QImage& picture,
                                           const Rect& frame) {
    const QSize pixels = mediaPixels(frame);
    if (layer.source == source && layer.image.size() == pixels && !layer.image.isNull()) return layer.image;
    const MediaMask& mask = mediaMask(pixels);
    const auto applyMask = [&layer, &mask](const QRect& within) {
        // Each pixel the mask does not leave whole, times the mask's coverage there, rounded as Qt's raster
        // engine rounds a DestinationIn: channel by channel, which the compiler does many at a time.
        const qsizetype stride = layer.image.bytesPerLine();
        uchar* bits = layer.image.bits();
        for (const MediaMask::Run& run : mask.runs) {
            if (run.y < within.top() || run.y > within.bottom()) continue;
            const int from = std::max(run.x, within.left()), to = std::min(run.x + run.length, within.right() + 1);
            if (to <= from) continue;
            // Locals: a store through a byte pointer could otherwise change the run, read again at each step.
            uchar* channel = bits + stride * run.y + qsizetype(from) * 4;
            const uint coverage = run.coverage;
            const int channels = (to - from) * 4;
            for (int i = 0; i < channels; ++i) {
                const uint t = channel[i] * coverage;
                channel[i] = uchar((t + (t >> 8) + 0x80) >> 8);
            }
        }
    };
    // The next picture of the clip where it changed, around a layer made from the one before: each layer
    // pixel is blended from the picture's pixels around its centre, so a picture pixel more each way.
    if (&layer == &currentLayer_ && layer.source && layerChange_.from == layer.source && layerChange_.to == source &&
        layer.image.size() == pixels && layer.image.isDetached() && !picture.isNull()) {
        const double sx = double(pixels.width()) / picture.width(), sy = double(pixels.height()) / picture.height();
        const QRect all(QPoint(0, 0), pixels);
        layer.image.setDevicePixelRatio(1);
        const qsizetype stride = layer.image.bytesPerLine();
        uchar* bits = layer.image.bits();
        for (const Rect& r : layerChange_.areas) {
            const QRect target =
                QRect(QPoint(int(std::floor((r.minX() - 1) * sx)), int(std::floor((r.minY() - 1) * sy))),
                      QPoint(int(std::ceil((r.maxX() + 1) * sx)), int(std::ceil((r.maxY() + 1) * sy))))
                    .intersected(all);
            if (target.isEmpty()) continue;
            QImage part(bits + stride * target.y() + qsizetype(target.x()) * 4, target.width(), target.height(), stride,
                        QImage::Format_ARGB32_Premultiplied);
            qt::scaleSmoothly(picture, pixels, target.topLeft(), part);
            applyMask(target);
        }
        layer.source = source;
        layerChange_ = {};
        layer.image.setDevicePixelRatio(scale_);
        return layer.image;
    }
    // A new picture (the clip moved on, or the media was reframed): scaled once to the pixels it covers,
    // then masked; every repaint until the next picture copies it. The layer's memory is kept from one
    // picture to the next unless something else still shows the old one.
    layer.source = source;
    if (layer.image.size() != pixels || !layer.image.isDetached())
        layer.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.image.setDevicePixelRatio(1);
    qt::scaleSmoothly(picture, layer.image);
    applyMask(QRect(QPoint(0, 0), pixels));
    layer.image.setDevicePixelRatio(scale_);
    return layer.image;
}

QSize OnboardingWidget::coarseSize(QSize pixels, double radius) {
    // A cheap blur: down to a coarser picture, stretched back smoothly over the layer's place.
    const double factor = 1.0 + radius;
    return QSize(std::max(1, int(pixels.width() / factor)), std::max(1, int(pixels.height() / factor)));
}

const QImage& OnboardingWidget::coarseCopy(qint64 identity, QSize size, const std::function<QImage(QSize)>& make) {
    const auto key = std::make_tuple(identity, size.width(), size.height());
    auto it = shrunk_.find(key);
    if (it != shrunk_.end()) return it->second;
    QImage coarse = make(size);
    coarse.setDevicePixelRatio(1);
    // Enough for a pulse's copies of both pages and of one picture of the clip at twice the points.
    constexpr qsizetype kShrunkBudget = qsizetype(32) << 20;
    if (shrunkBytes_ + coarse.sizeInBytes() > kShrunkBudget) {
        shrunk_.clear();
        shrunkBytes_ = 0;
    }
    shrunkBytes_ += coarse.sizeInBytes();
    return shrunk_.emplace(key, std::move(coarse)).first->second;
}

void OnboardingWidget::drawStretched(QPainter& p, QPointF at, QSize pixels, const QImage& coarse, double opacity) {
    const double strength = std::clamp(opacity * p.opacity(), 0.0, 1.0);
    if (coarse.isNull() || pixels.isEmpty() || strength <= 0) return;
    const QPointF origin(std::round(at.x() * scale_) / scale_, std::round(at.y() * scale_) / scale_);
    if (qt::layersPaintDirectly()) {
        // What the bands below come to: the coarse copy drawn stretched over the layer's place.
        p.save();
        p.setOpacity(strength);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(origin, QSizeF(pixels) / scale_), coarse);
        p.restore();
        return;
    }
    // Only the rows and columns the page shows (a sliding layer is partly off it), each band of rows
    // stretched into a small picture that stays in the processor's cache until it is blended: a copy at
    // the opacity, blended at full strength, where the raster engine's own smooth stretch costs several
    // times as much a pixel and hands large ones to its thread pool.
    QRectF seen(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight);
    if (p.hasClipping()) seen &= p.clipBoundingRect();
    const QRect part =
        QRectF((seen.topLeft() - origin) * scale_, seen.size() * scale_).toAlignedRect() & QRect(QPoint(0, 0), pixels);
    if (part.isEmpty()) return;
    constexpr int kBand = 32;
    if (band_.width() < part.width() || band_.height() < kBand)
        band_ = QImage(std::max(part.width(), band_.width()), kBand, QImage::Format_ARGB32_Premultiplied);
    const int alpha = int(std::lround(strength * 256));
    p.save();
    p.setOpacity(1);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = part.top(); y <= part.bottom(); y += kBand) {
        // A view of the band's first rows and columns: written in place, drawn without a copy.
        QImage rows(band_.bits(), part.width(), std::min(kBand, part.bottom() + 1 - y), band_.bytesPerLine(),
                    QImage::Format_ARGB32_Premultiplied);
        qt::scaleSmoothly(coarse, pixels, QPoint(part.left(), y), rows, alpha);
        rows.setDevicePixelRatio(scale_);
        p.drawImage(origin + QPointF(part.left(), y) / scale_, rows);
    }
    p.restore();
}

QRectF OnboardingWidget::mediaOpaqueCore(double progress) const {
    // Only a clip's picture at rest (the step change settled, the picture in its place), sharp and at full
    // strength, is opaque (a still may not be); where the mask leaves it whole: below the rounded corners
    // and above the fade, a point in from every edge and on whole points, so that any rounding of the
    // layer's place still covers it.
    if (progress != 1 || tour_.blurRadius() * scale_ >= 0.25 || tour_.flow().currentStep() == OnboardingStep::allSet)
        return {};
    const VideoFrame* f = tour_.player().currentFrame();
    if (!f || f->width <= 0 || f->height <= 0) return {};
    const Rect frame = tour_.mediaFrame();
    const double left = std::ceil(frame.minX() + 1), right = std::floor(frame.maxX() - 1);
    const double top = std::ceil(frame.minY() + kMediaCornerRadius + 1);
    const double bottom = std::floor(frame.minY() + frame.height() * kMediaFadeFrom - 1);
    if (right <= left || bottom <= top) return {};
    return QRectF(left, top, right - left, bottom - top);
}

QSize OnboardingWidget::mediaPixels(const Rect& frame) const {
    return QSize(std::max(1, int(std::ceil(frame.width() * scale_))),
                 std::max(1, int(std::ceil(frame.height() * scale_))));
}

OnboardingWidget::MaskedPicture& OnboardingWidget::maskedPicture(const void* source, const QImage& picture,
                                                                 QSize layerPixels) {
    if (masked_.source == source && masked_.layerPixels == layerPixels && !masked_.image.isNull()) return masked_;
    // The mask as it lies over the picture's own pixels: a coarse copy of the picture so masked is the
    // coarse copy of the masked layer, but for a trace more softness at the rounded corners.
    masked_.source = source;
    masked_.serial = ++maskedSerial_;
    masked_.layerPixels = layerPixels;
    masked_.image = picture.copy();
    masked_.image.setDevicePixelRatio(1);
    QPainter mp(&masked_.image);
    mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    mp.drawImage(QPoint(0, 0), coarseMask(picture.size(), layerPixels));
    mp.end();
    return masked_;
}

void OnboardingWidget::paintMedia(QPainter& p, double progress) {
    const Rect frame = tour_.mediaFrame();
    const bool forward = tour_.flow().goingForward();
    const double width = OnboardingTour::kWidth;

    if (progress < 1 && !leavingLayer_.image.isNull()) {
        // On whole device pixels, as the layer was made.
        const double x = frame.minX() + (forward ? -width : width) * progress;
        blit(p, QPointF(std::round(x * scale_) / scale_, frame.minY()), leavingLayer_.image, 1 - progress);
    }
    double blur = tour_.blurRadius();
    const QImage* picture = nullptr;
    const void* source = nullptr;
    QImage clipPicture;
    if (tour_.flow().currentStep() == OnboardingStep::allSet) {
        if (still_) {
            picture = &*still_;
            source = still_->constBits();
        }
        blur = 0;
    } else if (const VideoFrame* f = tour_.player().currentFrame(); f && f->width > 0 && f->height > 0) {
        // The clip's own pixels, shown without a copy. They are opaque, so premultiplied already: the
        // format the raster engine resamples from without a conversion.
        clipPicture = QImage(reinterpret_cast<const uchar*>(f->argb.data()), f->width, f->height, f->width * 4,
                             QImage::Format_ARGB32_Premultiplied);
        picture = &clipPicture;
        source = f;
    }
    if (!picture) return;  // a missing clip or still shows nothing
    const QPointF at(frame.minX() + (forward ? width : -width) * (1 - progress), frame.minY());
    const double radius = blur * scale_;
    shownSource_ = source;
    if (radius < 0.25) {
        blit(p, QPointF(std::round(at.x() * scale_) / scale_, at.y()),
             mediaLayer(currentLayer_, source, *picture, frame), progress);
        return;
    }
    // Blurred, the picture is seen at the coarse copy's few pixels: the layer at the device's is not made
    // for it. The coarse copy comes from the clip's own few pixels masked once a picture (a new picture
    // comes every few frames of the pulse, each at another size), never finer than the clip itself: the
    // layer has no more detail than that, only more pixels.
    const QSize pixels = mediaPixels(frame);
    const QSize small = coarseSize(pixels, radius);
    const QSize size = small.boundedTo(picture->size());
    if (qt::layersPaintDirectly()) {
        // The picture brought to the coarse size, then masked there.
        QImage coarse = size == picture->size()
                            ? picture->copy()
                            : picture->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter cp(&coarse);
        cp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        cp.drawImage(QPoint(0, 0), coarseMask(size, pixels));
        cp.end();
        drawStretched(p, at, pixels, coarse, progress);
        return;
    }
    MaskedPicture& masked = maskedPicture(source, *picture, pixels);
    const QImage& coarse = coarseCopy(-masked.serial, size, [&masked](QSize wanted) {
        if (wanted == masked.image.size()) return masked.image;
        QImage coarse(wanted, QImage::Format_ARGB32_Premultiplied);
        qt::averageDown(masked.image, coarse);
        return coarse;
    });
    drawStretched(p, at, pixels, coarse, progress);
}

const QImage& OnboardingWidget::pageLayer(OnboardingStep step, bool dark) {
    const OnboardingTour::PageText text = tour_.pageText(step);
    const std::string texts = title(step) + "\n" + subtitle(step, tour_.hasTrackpad());
    PageLayer& layer = pageLayers_[int(step)];
    if (layer.texts == texts && layer.scale == scale_ && layer.dark == dark && !layer.image.isNull())
        return layer.image;
    // A page's texts at full strength, drawn once: a step change fades whole pages, so it blends these
    // instead of drawing every glyph again at each frame's opacity.
    const Palette c(dark);
    const Rect pages = OnboardingTour::textPagesFrame();
    layer.texts = texts;
    layer.scale = scale_;
    layer.dark = dark;
    layer.image = deviceImage(QSizeF(pages.width(), std::ceil(text.bottom - pages.minY()) + 1), scale_);
    QPainter lp(&layer.image);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.translate(-pages.minX(), -pages.minY());
    drawText(lp, toQ(text.title.frame), q(text.title.text), 28, 600, c.primary, Qt::AlignCenter | Qt::TextSingleLine);
    for (const OnboardingTour::TextLine& line : text.subtitle)
        drawText(lp, toQ(line.frame), q(line.text), 14, 400, withAlpha(c.primary, 0.75),
                 Qt::AlignCenter | Qt::TextSingleLine);
    return layer.image;
}

void OnboardingWidget::paintTexts(QPainter& p, double progress) {
    const bool dark = tour_.isDark();
    const Rect pages = OnboardingTour::textPagesFrame();
    const auto leaving = tour_.leavingStep();
    const double radius = tour_.blurRadius() * scale_;
    const QPointF at(pages.minX(), pages.minY());
    // Cross-fading, each page at its share: each page's layer, and its coarse copies for the blur pulse,
    // stay the same through the change, where the two pages blended anew at every frame would not.
    const auto draw = [&](OnboardingStep step, double opacity) {
        const QImage& layer = pageLayer(step, dark);
        if (radius < 0.25) {
            blit(p, at, layer, opacity);
            return;
        }
        const QSize pixels = layer.size();
        const QSize small = coarseSize(pixels, radius);
        if (qt::layersPaintDirectly()) {
            drawStretched(p, at, pixels, layer.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), opacity);
            return;
        }
        const QImage& coarse = coarseCopy(layer.cacheKey(), small, [&](QSize wanted) {
            QImage coarse(wanted, QImage::Format_ARGB32_Premultiplied);
            qt::averageDown(layer, coarse);
            return coarse;
        });
        drawStretched(p, at, pixels, coarse, opacity);
    };
    if (leaving && progress < 1) draw(*leaving, 1 - progress);
    if (progress > 0) draw(tour_.flow().currentStep(), std::min(progress, 1.0));
}

namespace {

using Chips = std::vector<ModifierChip>;

// A step's card as laid out, in the scheme's colours, at an opacity.
void drawCard(QPainter& p, const OnboardingTour::CardLayout& layout, const Palette& c, const Chips* chips, bool granted,
              bool tabbing, double opacity) {
    const OnboardingCard card = layout.card;
    const auto lines = [&](const std::vector<OnboardingTour::TextLine>& text, double size, int weight,
                           const QColor& color, int flags) {
        for (const OnboardingTour::TextLine& line : text)
            drawFadingText(p, toQ(line.frame), q(line.text), size, weight, color,
                           flags | Qt::AlignVCenter | Qt::TextSingleLine);
    };
    switch (card) {
        case OnboardingCard::moveModifier:
        case OnboardingCard::pickerModifier: {
            if (!chips) break;
            for (size_t i = 0; i < chips->size() && i < layout.chips.size(); ++i) {
                const ModifierChip& chip = (*chips)[i];
                const QRectF box = toQ(layout.chips[i]);
                p.save();
                p.setOpacity(opacity * chip.opacity());
                qt::fillRoundedRect(p, box, 12, chip.isSelected ? c.accent : c.thick);
                if (!chip.isSelected) strokeAround(p, box, 12, withAlpha(c.primary, 0.08));
                const QColor fg = chip.isSelected ? QColor(Qt::white) : withAlpha(c.primary, 0.78);
                const QRectF symbolBox(box.left(), box.top() + 8, box.width(), 24);
                const std::string symbol = chip.symbol();
                if (symbol.empty()) {
                    // The desktop's word alone, as its keyboard says it ("Strg").
                    drawFadingText(p, box, q(chip.nameLine()), kChipWordFont.size, kChipWordFont.weight, fg);
                } else {
                    if (chip.symbolIsSystemImage()) qt::drawSymbol(p, symbolBox, symbol, fg, 14);
                    else drawFadingText(p, symbolBox, q(symbol), 17, 600, fg);
                    drawFadingText(p, QRectF(box.left(), box.top() + 33, box.width(), 14), q(chip.nameLine()), 9, 500,
                                   withAlpha(fg, fg.alphaF() * 0.85));
                }
                p.restore();
            }
            lines(layout.note, 11, 400, c.tertiary, Qt::AlignHCenter);
            break;
        }
        case OnboardingCard::accessibilityStatus: {
            const QRectF box = toQ(layout.frame);
            qt::fillRoundedRect(p, box, 14, c.thick);
            strokeAround(p, box, 14, granted ? withAlpha(c.green, 0.35) : withAlpha(c.primary, 0.08));
            const QRectF badge = toQ(layout.badge);
            qt::fillRoundedRect(p, badge, std::min(badge.width(), badge.height()) / 2,
                                withAlpha(granted ? c.green : c.orange, 0.18));
            qt::drawSymbol(p, badge, granted ? "checkmark" : "lock.shield.fill", granted ? c.green : c.orange,
                           granted ? 18 : 16);
            lines(layout.statusTitle, 13, 600, c.primary, Qt::AlignLeft);
            lines(layout.statusPath, 11, 400, c.secondary, Qt::AlignLeft);
            if (layout.button) {
                const QRectF button = toQ(layout.button->frame);
                qt::fillRoundedRect(p, button, 7, c.accent);
                drawFadingText(p, button, q(layout.button->text), 12, 600, Qt::white,
                               Qt::AlignCenter | Qt::TextSingleLine);
            }
            break;
        }
        case OnboardingCard::tabGroupsToggle: {
            const QRectF box = toQ(layout.frame);
            qt::fillRoundedRect(p, box, 14, c.thick);
            strokeAround(p, box, 14, withAlpha(c.primary, 0.08));
            lines(layout.toggleTitle, 13, 500, c.primary, Qt::AlignLeft);
            const bool on = tabbing;
            const QRectF track = toQ(layout.toggleSwitch);
            qt::fillRoundedRect(p, track, 11, on ? c.accent : withAlpha(c.primary, 0.18));
            qt::fillRoundedRect(p, QRectF(on ? track.right() - 20 : track.left() + 2, track.top() + 2, 18, 18), 9,
                                Qt::white);
            break;
        }
        case OnboardingCard::none: break;
    }
}

}  // namespace

void OnboardingWidget::paintCard(QPainter& p, OnboardingStep step, double dx, double opacity) {
    const bool granted = tour_.flow().isAccessibilityGranted();
    const OnboardingTour::CardLayout layout = OnboardingTour::cardLayout(step, granted, tour_.hasTrackpad());
    const OnboardingCard card = layout.card;
    if (card == OnboardingCard::none || opacity <= 0) return;
    const Palette c(tour_.isDark());
    const bool tabbing = tour_.tabbingEnabled();
    std::optional<Chips> chips;
    if (const AppSettings* settings = tour_.services().settings) {
        if (card == OnboardingCard::moveModifier)
            chips = modifierChips(settings->activeModifierKeys(), settings->activeLayoutPickerModifierKeys());
        else if (card == OnboardingCard::pickerModifier)
            chips = modifierChips(settings->activeLayoutPickerModifierKeys(), settings->activeModifierKeys());
    }
    const Chips* shownChips = chips ? &*chips : nullptr;
    // Everything the card's pixels depend on, and the area they cover (page points).
    qt::LayerKey key("tourCard");
    key << int(card) << granted << tabbing << c.primary << c.secondary << c.tertiary << c.accent << c.green << c.orange
        << c.thick;
    QRectF area = toQ(layout.frame);
    for (const auto* text : {&layout.statusTitle, &layout.statusPath, &layout.note, &layout.toggleTitle})
        for (const OnboardingTour::TextLine& line : *text) {
            key << line.text << toQ(line.frame);
            area |= toQ(line.frame);
        }
    if (layout.button) key << layout.button->text << toQ(layout.button->frame);
    if (chips) {
        for (const ModifierChip& chip : *chips)
            key << int(chip.key) << chip.isSelected << chip.isEnabled() << chip.nameLine();
        for (const Rect& chip : layout.chips) area |= toQ(chip);
    }
    area.adjust(-2, -2, 2, 2);

    if (dx == 0 && opacity >= 1) {
        // At rest: drawn once with the panel under it, so that its text is blended onto the same opaque
        // pixels as when drawn directly, and copied until something it shows changes.
        key << int64_t(background_.cacheKey());
        qt::paintCachedLayer(p, area, key, [&](QPainter& q) {
            blit(q, QPointF(0, 0), background_);
            drawCard(q, layout, c, shownChips, granted, tabbing, 1);
        });
        return;
    }
    // Sliding and fading: the card as one layer at its opacity, as a view fades as a whole, drawn once for
    // the change and moved on whole device pixels.
    const QRectF pixels(std::floor(area.left() * scale_), std::floor(area.top() * scale_), 0, 0);
    const QPointF origin(pixels.left() / scale_, pixels.top() / scale_);
    key << scale_;
    auto it = movingCards_.find(key.bytes());
    if (it == movingCards_.end()) {
        if (movingCards_.size() >= 4) movingCards_.clear();
        QImage image = deviceImage(QSizeF(area.right() - origin.x(), area.bottom() - origin.y()), scale_);
        QPainter cp(&image);
        cp.setRenderHint(QPainter::Antialiasing);
        cp.translate(-origin);
        drawCard(cp, layout, c, shownChips, granted, tabbing, 1);
        cp.end();
        it = movingCards_.emplace(key.bytes(), std::move(image)).first;
    }
    blit(p, QPointF(origin.x() + std::round(dx * scale_) / scale_, origin.y()), it->second, opacity);
}

void OnboardingWidget::paintPrimaryButton(QPainter& p) {
    const Palette c(tour_.isDark());
    const QRectF box = toQ(OnboardingTour::primaryButtonFrame());
    // The capsule with its soft accent shadow is the same until its title or the scheme changes.
    const QRectF around = box.adjusted(-12, -12, 12, 16);
    const ButtonKey key{q(tour_.flow().primaryButtonTitle()), c.dark, scale_};
    auto it =
        std::find_if(buttonImages_.begin(), buttonImages_.end(), [&](const auto& kept) { return kept.first == key; });
    if (it == buttonImages_.end()) {
        // A few titles: those of the steps just shown.
        if (buttonImages_.size() >= 4) buttonImages_.erase(buttonImages_.begin());
        QImage image = deviceImage(around.size(), scale_);
        QPainter bp(&image);
        bp.setRenderHint(QPainter::Antialiasing);
        bp.translate(-around.topLeft());
        paintPrimaryButtonFace(bp);
        bp.end();
        buttonImages_.emplace_back(key, std::move(image));
        it = std::prev(buttonImages_.end());
    }
    blit(p, around.topLeft(), it->second);
}

void OnboardingWidget::paintPrimaryButtonFace(QPainter& p) {
    const Palette c(tour_.isDark());
    const QRectF box = toQ(OnboardingTour::primaryButtonFrame());
    // The accent-coloured shadow under the capsule, 4 pt down, soft over about 10 pt.
    for (int i = 10; i >= 1; --i) {
        QPainterPath halo;
        const QRectF r = box.translated(0, 4).adjusted(-i, -i, i, i);
        halo.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(halo, withAlpha(c.accent, 0.28 / 10.0 * (1.0 - i / 11.0)));
    }
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, c.accent.lighter(112));
    fill.setColorAt(1, c.accent);
    p.fillPath(capsule, fill);
    drawText(p, box, q(tour_.primaryButtonText().text), 13, 500, Qt::white, Qt::AlignCenter | Qt::TextSingleLine);
}

void OnboardingWidget::paintTopBar(QPainter& p) {
    const Palette c(tour_.isDark());
    // Each button the same until its symbol or the scheme changes: drawn once and copied, also over the
    // clip's pictures, which repaint the area under the buttons.
    auto button = [&](const Rect& frame, const char* symbol) {
        const QRectF box = toQ(frame);
        qt::LayerKey key("tourTopBarButton");
        key << std::string_view(symbol) << c.thick << c.primary;
        qt::paintCachedLayer(p, box.adjusted(-1, -1, 1, 1), key, [&](QPainter& q) {
            qt::fillRoundedRect(q, box, box.height() / 2, c.thick);
            // A half-point line centred a quarter point inside the edge: a stroke inside the box.
            qt::strokeRoundedRect(q, box, box.height() / 2, 0.5, withAlpha(c.primary, 0.08));
            qt::drawSymbol(q, box, symbol, withAlpha(c.primary, 0.75), 12);
        });
    };
    button(OnboardingTour::backButtonFrame(), tour_.flow().backSymbol());
    button(OnboardingTour::finishButtonFrame(), "checkmark");
}

// ------------------------------------------------------------------------------------------ hosting

namespace {

class QtSurface final : public OnboardingSurface {
public:
    QtSurface(qt::ContentWidgetPanel& panel, const Panel& window, OnboardingTour& tour) : panel_(&panel), tour_(tour) {
        widget_ = new OnboardingWidget(tour);
        // The widget goes with the surface, before the window.
        widget_->backdropBlurred = [w = &window] { return w->backdropBlurred(); };
        panel.setContentWidget(widget_);
        tour.onChange = [this] {
            if (widget_) widget_->sync();
        };
    }
    ~QtSurface() override {
        tour_.onChange = nullptr;
        if (panel_ && panel_->contentWidget() == widget_) panel_->setContentWidget(nullptr);
        delete widget_.data();
    }

private:
    qt::ContentWidgetPanel* panel_;
    OnboardingTour& tour_;
    QPointer<OnboardingWidget> widget_;
};

}  // namespace

OnboardingSurfaceMaker qtOnboardingSurfaces() {
    return [](Panel& window, OnboardingTour& tour) -> std::unique_ptr<OnboardingSurface> {
        auto* panel = dynamic_cast<qt::ContentWidgetPanel*>(&window);
        if (!panel) return nullptr;
        return std::make_unique<QtSurface>(*panel, window, tour);
    };
}

}  // namespace qv::onboarding_views
