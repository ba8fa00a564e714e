#include "onboarding/onboarding_tour.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "platform/workspace.h"
#include "settings/app_settings.h"

namespace qv {

// ------------------------------------------------------------------------------------------ tap zones

void TourTapZone::enter(bool canMove) {
    if (!canMove || pushed_ || !cursors_) return;
    cursors_->push(CursorKind::pointingHand);
    pushed_ = true;
}

void TourTapZone::leave() {
    if (!pushed_) return;
    pushed_ = false;
    if (cursors_) cursors_->pop();
}

// ------------------------------------------------------------------------------------------ the tour

OnboardingTour::OnboardingTour(OnboardingMode mode, Services services)
    : services_(std::move(services)),
      flow_(mode,
            OnboardingFlow::Services{services_.runLoop, services_.isAccessibilityGranted, services_.startPolling,
                                     services_.closeWindow, [this] {
                                         if (services_.settings) services_.settings->setHasCompletedOnboarding(true);
                                     }}),
      leftZone_(services_.cursors),
      rightZone_(services_.cursors) {
    flow_.onStepChanged = [this](int from, int to) { stepChanged(from, to); };
    flow_.onChanged = [this] { changed(); };
    makePlayer();
}

void OnboardingTour::makePlayer() {
    player_ = std::make_unique<LoopingPlayer>(*services_.media, *services_.runLoop, services_.resources);
    player_->onAspectReady = [this](double aspect) {
        aspectFrom_ = framingAspect();
        aspectChangedAt_ = services_.runLoop->mediaTime();
        flow_.applyVideoAspect(aspect);
    };
}

OnboardingTour::~OnboardingTour() {
    flow_.onStepChanged = nullptr;
    flow_.onChanged = nullptr;
}

void OnboardingTour::changed() {
    if (onChange) onChange();
}

void OnboardingTour::didAppear() {
    appearing_ = true;
    flow_.onAppearSetup();
    appearing_ = false;
    startMedia();
    changed();
}

void OnboardingTour::didDisappear() {
    leftZone_.leave();
    rightZone_.leave();
    hover_ = Hover::none;
    player_->stopPlayback();
    flow_.onDisappear();
}

void OnboardingTour::accessibilityChanged(bool oldValue, bool newValue) {
    flow_.handleAccessibilityGrantedChange(oldValue, newValue);
}

void OnboardingTour::stepChanged(int from, int to) {
    if (appearing_) {
        // The window opens on this step (the accessibility step of a tour opened for a lost permission):
        // it is there from the start, nothing slides in from the step before.
        previousIndex_ = to;
        stepChangedAt_ = -1e9;
    } else {
        previousIndex_ = from;
        stepChangedAt_ = services_.runLoop->mediaTime();
    }
    // The media is replaced, not updated, when the step changes: a new player for the new clip.
    player_->stopPlayback();
    makePlayer();
    if (!appearing_) startMedia();
    // The focus stays on a control the new step has too (the top bar, the primary button).
    focused_ = focusedControl();
    changed();
}

void OnboardingTour::startMedia() {
    const OnboardingMedia m = media(flow_.currentStep());
    if (m.kind == OnboardingMedia::Kind::video) player_->configure(m.resource, m.fileExtension, m.loops);
}

OnboardingMedia OnboardingTour::media(OnboardingStep step) {
    OnboardingMedia m;
    if (step == OnboardingStep::allSet) {
        m.kind = OnboardingMedia::Kind::still;
        m.resource = "onboardImage-8";
        m.fileExtension = "jpg";
        return m;
    }
    m.resource = "onboardVideo-" + std::to_string(static_cast<int>(step) + 1);
    m.fileExtension = "mp4";
    m.loops = step != OnboardingStep::welcome && step != OnboardingStep::layoutPicker;
    return m;
}

OnboardingCard OnboardingTour::card(OnboardingStep step) {
    switch (step) {
        case OnboardingStep::accessibility: return OnboardingCard::accessibilityStatus;
        case OnboardingStep::modifierKey: return OnboardingCard::moveModifier;
        case OnboardingStep::throwToZone:
        case OnboardingStep::layoutPicker: return OnboardingCard::pickerModifier;
        case OnboardingStep::tabGroups: return OnboardingCard::tabGroupsToggle;
        default: return OnboardingCard::none;
    }
}

std::optional<std::array<ModifierChip, 5>> OnboardingTour::chips() const {
    if (!services_.settings) return std::nullopt;
    const AppSettings& s = *services_.settings;
    switch (currentCard()) {
        case OnboardingCard::moveModifier: return modifierChips(s.selectedModifierKeys(), s.layoutPickerModifierKeys());
        case OnboardingCard::pickerModifier:
            return modifierChips(s.layoutPickerModifierKeys(), s.selectedModifierKeys());
        default: return std::nullopt;
    }
}

void OnboardingTour::toggleChip(ModifierKey key) {
    if (!services_.settings) return;
    switch (currentCard()) {
        case OnboardingCard::moveModifier: services_.settings->toggleModifierKey(key); break;
        case OnboardingCard::pickerModifier: services_.settings->toggleLayoutPickerModifierKey(key); break;
        default: return;
    }
    changed();
}

bool OnboardingTour::tabbingEnabled() const { return services_.settings && services_.settings->tabbingEnabled(); }

void OnboardingTour::setTabbingEnabled(bool on) {
    if (services_.setTabbingEnabled) services_.setTabbingEnabled(on);
    else if (services_.settings) services_.settings->setTabbingEnabled(on);
    changed();
}

void OnboardingTour::openAccessibilitySettings() {
    if (services_.urlOpener) services_.urlOpener->open(kAccessibilitySettingsUrl);
}

std::optional<std::filesystem::path> OnboardingTour::stillImageFile() const {
    const OnboardingMedia m = media(OnboardingStep::allSet);
    const std::filesystem::path file = LoopingPlayer::clipFile(services_.resources, m.resource + "." + m.fileExtension);
    std::error_code ec;
    if (services_.resources.empty() || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

// ------------------------------------------------------------------------------------------ geometry

Rect OnboardingTour::mediaFrame() const {
    const double aspect = std::max(0.01, framingAspect());
    const double maxW = kWidth - 2 * kMediaInset;
    double w = kMediaHeight * aspect, h = kMediaHeight;
    if (w > maxW) {
        w = maxW;
        h = w / aspect;
    }
    return Rect((kWidth - w) / 2, kMediaTop + (kMediaHeight - h) / 2, w, h);
}

Rect OnboardingTour::pageDotFrame(int index, int current) {
    // Eight dots 6 pt apart: the current one 25 pt wide, the others 6 pt.
    const double total = 7 * 6.0 + 25 + 7 * 6.0;
    double x = (kWidth - total) / 2;
    for (int i = 0; i < index; ++i) x += (i == current ? 25 : 6) + 6;
    return Rect(x, 480, index == current ? 25 : 6, 6);
}

Rect OnboardingTour::cardFrame() const {
    const Rect area = cardAreaFrame();
    switch (currentCard()) {
        case OnboardingCard::none: return Rect(area.midX(), area.minY(), 0, 0);
        case OnboardingCard::moveModifier: return Rect((kWidth - 352) / 2, area.minY(), 352, 54);
        case OnboardingCard::pickerModifier: return Rect((kWidth - 352) / 2, area.minY(), 352, 54 + 8 + 14);
        case OnboardingCard::accessibilityStatus:
        case OnboardingCard::tabGroupsToggle: {
            const double w = std::min(kMaxCardWidth, area.width());
            const double h = currentCard() == OnboardingCard::tabGroupsToggle ? 48 : 64;
            return Rect((kWidth - w) / 2, area.minY(), w, h);
        }
    }
    return area;
}

Rect OnboardingTour::chipFrame(size_t index) const {
    const Rect c = cardFrame();
    return Rect(c.minX() + static_cast<double>(index) * (64 + 8), c.minY(), 64, 54);
}

// ------------------------------------------------------------------------------------------ animation

namespace {
double springProgress(double response, double elapsed) {
    if (elapsed <= 0) return 0;
    const Animation a = Animation::spring(response, 1.0);
    if (elapsed >= a.settlingDuration(0, 1, 0)) return 1;
    return a.state(0, 1, 0, elapsed).value;
}
}  // namespace

double OnboardingTour::stepTransition() const {
    return springProgress(kStepSpring, services_.runLoop->mediaTime() - stepChangedAt_);
}

double OnboardingTour::dotWidth(int index) const {
    const double p = springProgress(kDotSpring, services_.runLoop->mediaTime() - stepChangedAt_);
    const double was = index == previousIndex_ ? 25 : 6;
    const double is = index == flow_.stepIndex() ? 25 : 6;
    return was + (is - was) * p;
}

double OnboardingTour::dotOpacity(int index) const {
    const double p = springProgress(kDotSpring, services_.runLoop->mediaTime() - stepChangedAt_);
    const double was = index == previousIndex_ ? 1.0 : 0.25;
    const double is = index == flow_.stepIndex() ? 1.0 : 0.25;
    return was + (is - was) * p;
}

double OnboardingTour::framingAspect() const {
    const double elapsed = services_.runLoop->mediaTime() - aspectChangedAt_;
    if (elapsed >= kAspectEase) return flow_.videoAspect();
    const double t = ease(Easing::easeOut, std::max(0.0, elapsed) / kAspectEase);
    return aspectFrom_ + (flow_.videoAspect() - aspectFrom_) * t;
}

double OnboardingTour::blurRadius() const {
    const double elapsed = services_.runLoop->mediaTime() - stepChangedAt_;
    if (elapsed <= 0 || elapsed >= kBlurPulse) return 0;
    const double half = kBlurPulse / 2;
    const double t = elapsed < half ? elapsed / half : (kBlurPulse - elapsed) / half;
    return 4 * ease(Easing::easeInEaseOut, t);
}

std::optional<OnboardingStep> OnboardingTour::leavingStep() const {
    if (stepTransition() >= 1) return std::nullopt;
    return onboardingStep(previousIndex_);
}

double OnboardingTour::animationsEndAt() const {
    static const double stepSettles = std::max({Animation::spring(kStepSpring, 1.0).settlingDuration(0, 1, 0),
                                                Animation::spring(kDotSpring, 1.0).settlingDuration(0, 1, 0),
                                                kBlurPulse});
    return std::max(stepChangedAt_ + stepSettles, aspectChangedAt_ + kAspectEase);
}

bool OnboardingTour::isAnimating() const { return services_.runLoop->mediaTime() < animationsEndAt(); }

std::optional<double> OnboardingTour::nextRedrawIn() const {
    const double now = services_.runLoop->mediaTime();
    const double end = animationsEndAt();
    // The last animation frame lands on the moment everything rests, so the page is drawn settled.
    if (now < end) return std::min(kAnimationFrameInterval, end - now);
    if (media(flow_.currentStep()).kind != OnboardingMedia::Kind::video) return std::nullopt;
    return player_->nextFrameIn();
}

// ------------------------------------------------------------------------------------------ input

void OnboardingTour::clickLeftZone() { flow_.retreat(); }

void OnboardingTour::clickRightZone() { flow_.advanceByZone(); }

void OnboardingTour::pointerMoved(Point p) {
    Hover now = Hover::none;
    if (leftZoneFrame().contains(p)) now = Hover::left;
    else if (rightZoneFrame().contains(p)) now = Hover::right;
    if (now == hover_) return;
    if (hover_ == Hover::left) leftZone_.leave();
    if (hover_ == Hover::right) rightZone_.leave();
    hover_ = now;
    if (now == Hover::left) leftZone_.enter(flow_.canRetreatByZone());
    if (now == Hover::right) rightZone_.enter(flow_.canAdvanceByZone());
}

void OnboardingTour::pointerExited() { pointerMoved(Point{-1, -1}); }

// ------------------------------------------------------------------------------------------ keyboard

std::vector<TourControl> OnboardingTour::focusableControls() const {
    std::vector<TourControl> out{TourControl::back, TourControl::finish};
    switch (currentCard()) {
        case OnboardingCard::accessibilityStatus:
            if (!flow_.isAccessibilityGranted()) out.push_back(TourControl::openSettings);
            break;
        case OnboardingCard::moveModifier:
        case OnboardingCard::pickerModifier:
            if (const auto c = chips())
                for (size_t i = 0; i < c->size(); ++i)
                    if ((*c)[i].isEnabled()) out.push_back(static_cast<TourControl>(static_cast<int>(TourControl::chip0) + int(i)));
            break;
        case OnboardingCard::tabGroupsToggle: out.push_back(TourControl::tabGroupsSwitch); break;
        case OnboardingCard::none: break;
    }
    out.push_back(TourControl::primary);
    return out;
}

std::optional<TourControl> OnboardingTour::focusedControl() const {
    if (!focused_) return std::nullopt;
    const auto controls = focusableControls();
    if (std::find(controls.begin(), controls.end(), *focused_) == controls.end()) return std::nullopt;
    return focused_;
}

void OnboardingTour::moveFocus(bool forward) {
    const auto controls = focusableControls();
    const auto at = focused_ ? std::find(controls.begin(), controls.end(), *focused_) : controls.end();
    if (at == controls.end()) {
        // The first Tab focuses the first control, the first Shift-Tab the last.
        focused_ = forward ? controls.front() : controls.back();
    } else {
        const size_t i = static_cast<size_t>(at - controls.begin());
        focused_ = controls[forward ? (i + 1) % controls.size() : (i + controls.size() - 1) % controls.size()];
    }
    changed();
}

void OnboardingTour::pressControl(TourControl control) {
    switch (control) {
        case TourControl::back: flow_.backOrClose(); return;
        case TourControl::finish: flow_.close(); return;
        case TourControl::openSettings: openAccessibilitySettings(); return;
        case TourControl::chip0:
        case TourControl::chip1:
        case TourControl::chip2:
        case TourControl::chip3:
        case TourControl::chip4:
            toggleChip(kAllModifierKeys[static_cast<size_t>(static_cast<int>(control) - static_cast<int>(TourControl::chip0))]);
            return;
        case TourControl::tabGroupsSwitch: setTabbingEnabled(!tabbingEnabled()); return;
        case TourControl::primary: flow_.performPrimaryAction(); return;
    }
}

bool OnboardingTour::handleKeyDown(uint16_t keyCode, uint64_t flags) {
    // Keys with Command, Control or Option are the menus' and the system's, not the buttons'.
    if (flags & (eventflags::kCommand | eventflags::kControl | eventflags::kOption)) return false;
    switch (keyCode) {
        case keycodes::kTab: moveFocus(!(flags & eventflags::kShift)); return true;
        case keycodes::kSpace:
            if (const auto f = focusedControl()) pressControl(*f);
            return true;
        case keycodes::kReturn:
        case keycodes::kKeypadEnter: pressControl(TourControl::primary); return true;
        case keycodes::kEscape: flow_.close(); return true;
        default: return false;
    }
}

// ------------------------------------------------------------------------------------------ display list

DisplayList OnboardingTour::displayList() const {
    DisplayList list;
    DrawCommand panel;
    panel.kind = DrawCommand::Kind::fillRoundedRect;
    panel.rect = Rect(0, 0, kWidth, kHeight);
    panel.radius = kCornerRadius;
    panel.color = Color::rgba(0.96, 0.96, 0.97);
    list.push_back(panel);

    const OnboardingStep step = flow_.currentStep();
    DrawCommand heading;
    heading.kind = DrawCommand::Kind::text;
    heading.rect = Rect(28, 504, kWidth - 56, 34);
    heading.text = title(step);
    heading.fontSize = 28;
    heading.fontWeight = 600;
    heading.alignment = DrawCommand::Alignment::center;
    heading.color = Color::rgba(0, 0, 0, 0.85);
    list.push_back(heading);
    if (const std::string sub = subtitle(step); !sub.empty()) {
        DrawCommand line = heading;
        line.rect = Rect(28, 544, kWidth - 56, 36);
        line.text = sub;
        line.fontSize = 14;
        line.fontWeight = 400;
        line.color = Color::rgba(0, 0, 0, 0.64);
        list.push_back(line);
    }
    DrawCommand button;
    button.kind = DrawCommand::Kind::fillRoundedRect;
    button.rect = primaryButtonFrame();
    button.radius = 19;
    button.color = Color::rgba(0.0, 0.48, 1.0);
    list.push_back(button);
    DrawCommand label = heading;
    label.rect = primaryButtonFrame();
    label.text = flow_.primaryButtonTitle();
    label.fontSize = 13;
    label.fontWeight = 500;
    label.color = Color::rgba(1, 1, 1);
    list.push_back(label);
    return list;
}

}  // namespace qv
