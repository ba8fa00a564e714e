#include "workspaces/restore_toast.h"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qv::workspaces {

namespace {

constexpr double kTitleFontSize = 12;
constexpr double kBodyFontSize = 11;
constexpr double kTitleLineHeight = 15;
constexpr double kBodyLineHeight = 14;
constexpr double kSideInset = 16;
constexpr double kVerticalInset = 12;
constexpr double kIconSize = 16;
constexpr double kIconSpacing = 10;
constexpr double kLabelSpacing = 4;
constexpr double kFrameInterval = 1.0 / 60.0;

// East Asian wide and full-width characters take about a full em; the rest about half of one.
double advance(UChar32 c, double fontSize) {
    const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    return (width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 1.0 : 0.55) * fontSize;
}

}  // namespace

double textWidth(const std::string& text, double fontSize) {
    double width = 0;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        width += advance(c < 0 ? 0xFFFD : c, fontSize);
    }
    return width;
}

std::vector<std::string> wrapText(const std::string& text, double fontSize, double width) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        size_t pos = 0;
        while (pos <= paragraph.size()) {
            size_t next = paragraph.find(' ', pos);
            if (next == std::string::npos) next = paragraph.size();
            const std::string word = paragraph.substr(pos, next - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && textWidth(candidate, fontSize) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            pos = next + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

ToastLayout WorkspaceRestoreToastManager::layout(const std::string& title, const std::string& body) {
    const auto lines = wrapText(body, kBodyFontSize, kLabelMaxWidth);
    double labelWidth = std::min(textWidth(title, kTitleFontSize), kLabelMaxWidth);
    for (const auto& l : lines) labelWidth = std::max(labelWidth, std::min(textWidth(l, kBodyFontSize), kLabelMaxWidth));
    const double fittingWidth = kSideInset + kIconSize + kIconSpacing + labelWidth + kSideInset;
    const double fittingHeight =
        kVerticalInset + kTitleLineHeight + kLabelSpacing + kBodyLineHeight * static_cast<double>(lines.size()) + kVerticalInset;

    ToastLayout l;
    l.size = {std::max(std::min(fittingWidth, kMaxWidth), kMinWidth), std::max(fittingHeight, kMinHeight)};
    l.icon = Rect(kSideInset, kVerticalInset, kIconSize, kIconSize);
    const double labelX = kSideInset + kIconSize + kIconSpacing;
    const double labelW = l.size.width - labelX - kSideInset;
    l.title = Rect(labelX, kVerticalInset, labelW, kTitleLineHeight);
    double y = kVerticalInset + kTitleLineHeight + kLabelSpacing;
    for (const auto& line : lines) {
        l.bodyLines.push_back({Rect(labelX, y, labelW, kBodyLineHeight), line});
        y += kBodyLineHeight;
    }
    return l;
}

DisplayList WorkspaceRestoreToastManager::draw(const ToastLayout& l, const std::string& title) {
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
    titleText.text = title;
    titleText.fontSize = kTitleFontSize;
    titleText.fontWeight = 600;
    titleText.color = Color::rgba(1, 1, 1, 0.92);
    list.push_back(titleText);
    for (const auto& [rect, text] : l.bodyLines) {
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

WorkspaceRestoreToastManager::WorkspaceRestoreToastManager(PanelFactory* panels, RunLoop& runLoop, const Screens& screens)
    : panels_(panels), runLoop_(runLoop), screens_(screens) {}

WorkspaceRestoreToastManager::~WorkspaceRestoreToastManager() {
    if (dismissWorkItem_) dismissWorkItem_->cancel();
    if (fadeTimer_) fadeTimer_->invalidate();
}

void WorkspaceRestoreToastManager::setAlpha(double alpha) {
    alpha_ = alpha;
    if (panel_) panel_->setAlpha(alpha);
}

void WorkspaceRestoreToastManager::showRestoreToast(const std::string& title, const std::string& body) {
    shown_ = std::make_pair(title, body);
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
        ScreenRef screen = screens_.mainScreen();
        if (!screen) {
            const auto list = screens_.screens();
            if (!list.empty()) screen = list.front();
        }
        // Without any display the panel keeps the frame it had.
        if (screen) {
            const Rect& v = screen->visibleFrame;
            panel_->setFrame(Rect(v.midX() - l.size.width / 2, v.maxY() - l.size.height - kTopInset, l.size.width,
                                  l.size.height));
        }
        panel_->setContent(draw(l, title));
    }
    if (dismissWorkItem_) dismissWorkItem_->cancel();
    dismissWorkItem_.reset();

    if (phase_ != Phase::hidden) {
        // Already up (or on its way out): full opacity at once.
        if (fadeTimer_) fadeTimer_->invalidate();
        fadeTimer_.reset();
        setAlpha(1);
        phase_ = Phase::shown;
    } else {
        setAlpha(0);
        if (panel_) panel_->orderFront();
        phase_ = Phase::fadingIn;
        startFade(1, kFadeInDuration);
    }
    dismissWorkItem_ = scope_.postAfter(runLoop_, kDisplayDuration, [this] { dismiss(); });
}

void WorkspaceRestoreToastManager::dismiss() {
    dismissWorkItem_.reset();
    if (phase_ == Phase::hidden) return;
    phase_ = Phase::fadingOut;
    startFade(0, kFadeOutDuration);
}

void WorkspaceRestoreToastManager::startFade(double to, double duration) {
    if (fadeTimer_) fadeTimer_->invalidate();
    fadeFrom_ = alpha_;
    fadeTo_ = to;
    fadeStart_ = runLoop_.mediaTime();
    fadeDuration_ = duration;
    fadeTimer_ = runLoop_.scheduleRepeating(kFrameInterval, RunLoopMode::Common, scope_.bind([this] { fadeStep(); }));
}

void WorkspaceRestoreToastManager::fadeStep() {
    const double t = std::clamp((runLoop_.mediaTime() - fadeStart_) / fadeDuration_, 0.0, 1.0);
    // Ease in and out, as the platform's default animation timing does.
    const double eased = t * t * (3 - 2 * t);
    setAlpha(fadeFrom_ + (fadeTo_ - fadeFrom_) * eased);
    if (t < 1) return;
    if (fadeTimer_) fadeTimer_->invalidate();
    if (phase_ == Phase::fadingIn) {
        phase_ = Phase::shown;
    } else if (phase_ == Phase::fadingOut && alpha_ == 0) {
        phase_ = Phase::hidden;
        shown_.reset();
        if (panel_) panel_->orderOut();
    }
}

}  // namespace qv::workspaces
