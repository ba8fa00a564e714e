/*
 * Measures, draws and times the restore toast. A show stores the texts, lays them out, places the
 * panel and posts a dismissal; the fades then move the phase from hidden through fadingIn, shown
 * and fadingOut back to hidden. Layout and drawing are static and keep no state, so they work
 * without a panel. Every change of opacity takes a new fade generation, and a fade's completion
 * acts only while its generation is still current.
 */
#include "workspaces/restore_toast.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/text_metrics.h"
#include "settings/localization.h"

namespace qv::workspaces {

namespace {

// The interface language's code, whose rules line breaking follows (Japanese between phrases).
std::string interfaceLanguage() {
    // Without a localization manager, line breaking is given an empty language code.
    const LocalizationManager* languages = LocalizationManager::sharedIfAvailable();
    return languages ? languages->effectiveLanguageCode() : std::string();
}

constexpr double kTitleFontSize = 12;
constexpr double kBodyFontSize = 11;
constexpr double kTitleLineHeight = 15;
constexpr double kBodyLineHeight = 14;
constexpr double kSideInset = 16;
constexpr double kVerticalInset = 12;
constexpr double kIconSize = 16;
constexpr double kIconSpacing = 10;
constexpr double kLabelSpacing = 4;

const TextFont kTitleFont{kTitleFontSize, 600, false};
const TextFont kBodyFont{kBodyFontSize, 400, false};

}  // namespace

ToastLayout WorkspaceRestoreToastManager::layout(const std::string& title, const std::string& body) {
    const TextMetrics& metrics = textMetrics();
    const auto lines = metrics.breakLines(body, kBodyFont, kLabelMaxWidth, interfaceLanguage());
    // The title keeps to one line: a longer one is elided, and the layout says so.
    const ElidedText shownTitle = metrics.elide(title, kTitleFont, kLabelMaxWidth);
    // Rounding up keeps a fractional text width from being cut by its own label. The outer minimum
    // holds the cap even if a line still measures wider than it.
    const double labelWidth =
        std::min(kLabelMaxWidth, std::ceil(std::max(shownTitle.width, metrics.widest(lines, kBodyFont))));
    // The fixed parts add up to 58, so a label at its 362 maximum gives exactly the 420 of
    // kMaxWidth.
    const double fittingWidth = kSideInset + kIconSize + kIconSpacing + labelWidth + kSideInset;
    // The height is 43 plus 14 for each body line: 57 for one line, while an empty list of lines
    // gives 43 and is raised to the 48 minimum.
    const double fittingHeight = kVerticalInset + kTitleLineHeight + kLabelSpacing +
                                 kBodyLineHeight * static_cast<double>(lines.size()) + kVerticalInset;

    ToastLayout l;
    l.size = {std::max(std::min(fittingWidth, kMaxWidth), kMinWidth), std::max(fittingHeight, kMinHeight)};
    l.icon = Rect(kSideInset, kVerticalInset, kIconSize, kIconSize);
    const double labelX = kSideInset + kIconSize + kIconSpacing;
    // Taken from the final width, so the labels fill a panel that was widened to the minimum: a
    // 100 wide label asks for 158, the panel becomes 280 and the label 222.
    const double labelW = l.size.width - labelX - kSideInset;
    l.title = Rect(labelX, kVerticalInset, labelW, kTitleLineHeight);
    l.titleText = shownTitle.text;
    l.titleTruncated = shownTitle.truncated;
    // The first body line starts at 31, the next at 45.
    double y = kVerticalInset + kTitleLineHeight + kLabelSpacing;
    for (const auto& line : lines) {
        l.bodyLines.push_back({Rect(labelX, y, labelW, kBodyLineHeight), line});
        y += kBodyLineHeight;
    }
    return l;
}

DisplayList WorkspaceRestoreToastManager::draw(const ToastLayout& l) {
    // The commands are added from back to front: shadow, background, border, icon, then texts.
    DisplayList list;
    DrawCommand shadow;
    shadow.kind = DrawCommand::Kind::shadow;
    shadow.rect = Rect(0, 0, l.size.width, l.size.height);
    shadow.radius = 12;
    shadow.color = Color::rgba(0, 0, 0, 0.35);
    list.push_back(shadow);
    DrawCommand background;
    background.kind = DrawCommand::Kind::fillRoundedRect;
    background.rect = shadow.rect;
    background.radius = 12;
    background.color = Color::rgba(0.16, 0.16, 0.18, 0.92);  // the heads-up material
    list.push_back(background);
    // Copying the background keeps the border on the same rectangle and corner radius.
    DrawCommand border = background;
    border.kind = DrawCommand::Kind::strokeRoundedRect;
    border.lineWidth = 0.5;
    border.color = Color::rgba(1, 1, 1, 0.18);
    list.push_back(border);
    DrawCommand icon;
    icon.kind = DrawCommand::Kind::symbol;
    icon.rect = l.icon;
    icon.text = "exclamationmark.triangle.fill";
    icon.fontSize = 16;
    icon.color = Color::rgba(1.0, 0.62, 0.04);  // the system orange
    list.push_back(icon);
    DrawCommand titleText;
    titleText.kind = DrawCommand::Kind::text;
    titleText.rect = l.title;
    titleText.text = l.titleText;
    titleText.fontSize = kTitleFontSize;
    titleText.fontWeight = 600;
    titleText.color = Color::rgba(1, 1, 1, 0.92);
    list.push_back(titleText);
    for (const auto& [rect, text] : l.bodyLines) {
        // The copy carries over the text kind and whatever else the title sets; the fields that
        // differ for body text are replaced below.
        DrawCommand line = titleText;
        line.rect = rect;
        line.text = text;
        line.fontSize = kBodyFontSize;
        line.fontWeight = 400;
        line.color = Color::rgba(1, 1, 1, 0.62);
        list.push_back(line);
    }
    return list;
}

WorkspaceRestoreToastManager::WorkspaceRestoreToastManager(PanelFactory* panels, RunLoop& runLoop,
                                                           const Screens& screens)
    : panels_(panels), runLoop_(runLoop), screens_(screens), animator_(runLoop), alpha_(animator_, 0) {
    // Animation steps reach the panel through this callback. The panel is created at the first
    // show, or not at all without a factory, hence the test.
    alpha_.onChange = [this](double alpha) {
        if (panel_) panel_->setAlpha(alpha);
    };
}

WorkspaceRestoreToastManager::~WorkspaceRestoreToastManager() {
    if (dismissWorkItem_) dismissWorkItem_->cancel();
}

void WorkspaceRestoreToastManager::setAlpha(double alpha) {
    // Taking a new generation first makes the completion of a fade interrupted here do nothing.
    ++fadeGeneration_;
    alpha_.set(alpha);
    // The panel is also set directly, so it gets the value even where setting the animated value
    // reports no change.
    if (panel_) panel_->setAlpha(alpha);
}

void WorkspaceRestoreToastManager::showRestoreToast(const std::string& title, const std::string& body) {
    shown_ = std::make_pair(title, body);
    // The panel is made once and kept: hiding only orders it out, and later shows reuse it.
    if (panels_ && !panel_) {
        PanelStyle style;
        style.identifier = "restoreToast";
        style.level = kLevel;
        style.hasShadow = true;
        style.ignoresMouseEvents = true;
        style.nonActivating = true;
        style.canBecomeKey = false;
        panel_ = panels_->makePanel(style);
    }
    const ToastLayout l = layout(title, body);
    if (panel_) {
        // The first listed screen stands in when there is no main one.
        ScreenRef screen = screens_.mainScreen();
        if (!screen) {
            const auto list = screens_.screens();
            if (!list.empty()) screen = list.front();
        }
        // Without any display the panel keeps the frame it had.
        if (screen) {
            const Rect& v = screen->visibleFrame;
            // As large as the desktop's own windows on that screen.
            panel_->setContentScale(panels_->contentScaleAt(Point{v.midX(), v.midY()}));
            // The layout is in points and the frame in screen units. At scale 2 a 280 by 57 toast
            // takes 560 by 114, and the top inset becomes 32.
            const double scale = panel_->contentScale();
            const Size size{std::round(l.size.width * scale), std::round(l.size.height * scale)};
            // Here y grows upwards, unlike in the layout. With the visible top at 1000, scale 1
            // and height 57, y is 927 and the toast's top edge is at 984, 16 below the top.
            panel_->setFrame(Rect(std::round(v.midX() - size.width / 2),
                                  v.maxY() - size.height - std::round(kTopInset * scale), size.width, size.height));
        }
        panel_->setContent(draw(l));
    }
    // The earlier timer must go first: for shows at 0 s and 3 s it would otherwise dismiss the
    // second toast at 4 s instead of 7 s.
    if (dismissWorkItem_) dismissWorkItem_->cancel();
    dismissWorkItem_.reset();

    if (phase_ != Phase::hidden) {
        // Already up (or on its way out): full opacity at once.
        setAlpha(1);
        phase_ = Phase::shown;
    } else {
        // Opacity drops to zero before the panel is ordered front, so it can't flash up at an
        // earlier value.
        setAlpha(0);
        if (panel_) panel_->orderFront();
        // Set before the fade starts, because fadeEnded decides by the phase what the end of a
        // fade means.
        phase_ = Phase::fadingIn;
        startFade(1, kFadeInDuration);
    }
    // The time runs from the show, so it includes the fade-in: about 3.82 s at full opacity, and
    // gone at about 4.35 s.
    dismissWorkItem_ = scope_.postAfter(runLoop_, kDisplayDuration, [this] { dismiss(); });
}

void WorkspaceRestoreToastManager::dismiss() {
    // The handle belongs to the work item that is now running, so it is dropped and not cancelled.
    dismissWorkItem_.reset();
    if (phase_ == Phase::hidden) return;
    phase_ = Phase::fadingOut;
    startFade(0, kFadeOutDuration);
}

void WorkspaceRestoreToastManager::startFade(double to, double duration) {
    // The completion remembers this number; a later fade or setAlpha raises the counter and so
    // makes it stale.
    const uint64_t generation = ++fadeGeneration_;
    // Ease in and out: the platform's default animation timing.
    alpha_.animate(to, Animation::easeInEaseOut(duration), [this, generation] {
        if (generation == fadeGeneration_) fadeEnded();
    });
}

void WorkspaceRestoreToastManager::fadeEnded() {
    if (phase_ == Phase::fadingIn) {
        phase_ = Phase::shown;
    } else if (phase_ == Phase::fadingOut && alpha_.value() == 0) {
        // The texts and the panel go only now, so shown() still returns the texts during the
        // fade-out.
        phase_ = Phase::hidden;
        shown_.reset();
        if (panel_) panel_->orderOut();
    }
}

}  // namespace qv::workspaces
