/*
 * Runs the onboarding tour's window content: it holds the flow, plays the current step's clip,
 * lays out texts and cards, and turns pointer and keyboard input into flow operations. A change of
 * step comes back from the flow through stepChanged(), which stamps the time, replaces the player
 * and reports the change. Animation keeps no ticking state: widths, opacities, blur and framing
 * are computed on request from the run loop's media time and two stamps, stepChangedAt_ and
 * aspectChangedAt_. Layout runs top down, with the card's place following from where the page's
 * texts end.
 */
#include "onboarding/onboarding_tour.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "onboarding/tour_page.h"
#include "platform/input.h"
#include "platform/key_convention.h"
#include "platform/node_hit_test.h"
#include "platform/keyboard_layout.h"
#include "platform/kit/palette.h"
#include "platform/workspace.h"
#include "settings/localization.h"
#include "settings/app_settings.h"

namespace qv {

// ------------------------------------------------------------------------------------------ tap zones

void TourTapZone::enter(bool canMove) {
    // pushed_ keeps pushes and pops paired: entering twice pushes one hand, and a zone that cannot
    // move pushes none, which leave() then knows not to pop.
    if (!canMove || pushed_ || !cursors_) return;
    cursors_->push(CursorKind::pointingHand);
    pushed_ = true;
}

void TourTapZone::leave() {
    if (!pushed_) return;
    // Cleared before the pop, so a second leave() does nothing. didDisappear() relies on that,
    // since it calls leave() on both zones wherever the pointer is.
    pushed_ = false;
    if (cursors_) cursors_->pop();
}

// ------------------------------------------------------------------------------------------ the tour

OnboardingTour::OnboardingTour(OnboardingMode mode, Services services)
    : services_(std::move(services)),
      flow_(mode, OnboardingFlow::Services{services_.runLoop, services_.isAccessibilityGranted, services_.startPolling,
                                           services_.closeWindow,
                                           [this] {
                                               // The settings are looked up when the tour
                                               // completes, not when it is built; without settings
                                               // the completion is not recorded.
                                               if (services_.settings)
                                                   services_.settings->setHasCompletedOnboarding(true);
                                           },
                                           services_.asksForPermission}),
      leftZone_(services_.cursors), rightZone_(services_.cursors) {
    // services_ has to be declared before flow_ and the two zones in the class, because members
    // initialise in declaration order and those three are built from it.
    flow_.onStepChanged = [this](int from, int to) { stepChanged(from, to); };
    flow_.onChanged = [this] { changed(); };
    makePlayer();
}

void OnboardingTour::makePlayer() {
    // Media and run loop are dereferenced here, so both must be set before a tour is built.
    // Assigning the new player destroys the one before it, which is why the callbacks below are
    // attached afresh each time.
    player_ = std::make_unique<LoopingPlayer>(*services_.media, *services_.runLoop, services_.resources);
    player_->onAspectReady = [this](double aspect) {
        // The shape on screen now is taken before the stamp and the flow's aspect change, since
        // framingAspect() reads both. If a new aspect arrives halfway through an ease, the frame
        // carries on from where it stands instead of jumping.
        aspectFrom_ = framingAspect();
        aspectChangedAt_ = services_.runLoop->mediaTime();
        flow_.applyVideoAspect(aspect);
    };
    player_->onClipReady = [this] {
        if (onMediaChange) onMediaChange();
    };
}

OnboardingTour::~OnboardingTour() {
    // Both callbacks capture this tour. The flow is a member and outlives this body, so they are
    // detached first, and nothing its teardown does can call into a tour that is half destroyed.
    flow_.onStepChanged = nullptr;
    flow_.onChanged = nullptr;
}

void OnboardingTour::changed() {
    if (onChange) onChange();
}

void OnboardingTour::didAppear() {
    // onAppearSetup() may change the step, which lands in stepChanged() at once. The flag tells
    // that method to skip the transition and to leave the start of the media to the call below, so
    // the clip is configured once.
    appearing_ = true;
    flow_.onAppearSetup();
    appearing_ = false;
    startMedia();
    changed();
}

void OnboardingTour::didDisappear() {
    leftZone_.leave();
    rightZone_.leave();
    // The cursors are popped above, so the hover must be forgotten as well. Otherwise a pointer
    // coming back to the same zone would look unchanged to pointerMoved() and get no hand.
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
        // A stamp this far in the past makes the springs read as settled and the blur as over from
        // the first frame.
        stepChangedAt_ = -1e9;
    } else {
        // The dots and the leaving page need the old index for as long as the transition runs, and
        // the stamp starts that transition.
        previousIndex_ = from;
        stepChangedAt_ = services_.runLoop->mediaTime();
    }
    // The media is replaced, not updated, when the step changes: a new player for the new clip.
    player_->stopPlayback();
    // The new player has no clip yet; startMedia() gives it one, here or, while appearing, from
    // didAppear().
    makePlayer();
    if (!appearing_) startMedia();
    // The focus stays on a control the new step has too (the top bar, the primary button).
    focused_ = focusedControl();
    // Reported last, when the player, the transition and the focus already belong to the new step.
    changed();
}

void OnboardingTour::startMedia() {
    const OnboardingMedia m = media(flow_.currentStep());
    // On a step with a still image the new player is left without a clip.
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
    // Files are numbered from 1 and steps from 0: welcome (0) plays onboardVideo-1 and workspaces
    // (6) plays onboardVideo-7. The still above takes number 8, so inserting a step shifts the
    // file names of those after it.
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
        // Both steps edit the same picker modifier, so a choice made on the first is what the
        // second shows.
        case OnboardingStep::layoutPicker: return OnboardingCard::pickerModifier;
        case OnboardingStep::tabGroups: return OnboardingCard::tabGroupsToggle;
        default: return OnboardingCard::none;
    }
}

std::optional<std::vector<ModifierChip>> OnboardingTour::chips() const {
    if (!services_.settings) return std::nullopt;
    // The card's own modifier set goes first and the other card's set second, so the two calls
    // below mirror each other. Nothing is returned without settings or on a card that has no
    // chips.
    const AppSettings& s = *services_.settings;
    switch (currentCard()) {
        case OnboardingCard::moveModifier:
            return modifierChips(s.activeModifierKeys(), s.activeLayoutPickerModifierKeys());
        case OnboardingCard::pickerModifier:
            return modifierChips(s.activeLayoutPickerModifierKeys(), s.activeModifierKeys());
        default: return std::nullopt;
    }
}

void OnboardingTour::toggleChip(ModifierKey key) {
    if (!services_.settings) return;
    // The card decides which set the key is toggled in: the same key pressed on the modifierKey
    // step and on the layoutPicker step changes different settings. Cards without chips leave
    // before the redraw is asked for.
    switch (currentCard()) {
        case OnboardingCard::moveModifier: services_.settings->toggleModifierKey(key); break;
        case OnboardingCard::pickerModifier: services_.settings->toggleLayoutPickerModifierKey(key); break;
        default: return;
    }
    changed();
}

bool OnboardingTour::tabbingEnabled() const { return services_.settings && services_.settings->tabbingEnabled(); }

void OnboardingTour::setTabbingEnabled(bool on) {
    // A setter supplied by the host takes precedence and the settings are then not written here;
    // they are the fallback when no setter was given.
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
    // With an error code, the file check reports a failure as false instead of throwing, so an
    // unreadable path ends up as no image.
    std::error_code ec;
    if (services_.resources.empty() || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

// ------------------------------------------------------------------------------------------ geometry

Rect OnboardingTour::mediaFrame() const {
    // The floor keeps the division below away from zero when the aspect is zero or negative.
    const double aspect = std::max(0.01, framingAspect());
    const double maxW = kWidth - 2 * kMediaInset;
    // The clip fills the full media height until its width would pass maxW. Wider clips are then
    // held at maxW and lose height instead, keeping their aspect, and the result is centred in the
    // media area both ways.
    double w = kMediaHeight * aspect, h = kMediaHeight;
    if (w > maxW) {
        w = maxW;
        h = w / aspect;
    }
    return Rect((kWidth - w) / 2, kMediaTop + (kMediaHeight - h) / 2, w, h);
}

namespace {

// The interface language's code, whose rules line breaking follows (Japanese between phrases).
std::string interfaceLanguage() {
    const LocalizationManager* languages = LocalizationManager::sharedIfAvailable();
    return languages ? languages->effectiveLanguageCode() : std::string();
}

const TextFont kTitleFont{28, 600, false};
const TextFont kSubtitleFont{14, 400, false};
const TextFont kStatusTitleFont{13, 600, false};
const TextFont kStatusPathFont{11, 400, false};
const TextFont kSettingsButtonFont{12, 600, false};
const TextFont kNoteFont{11, 400, false};
const TextFont kToggleTitleFont{13, 500, false};
const TextFont kPrimaryButtonFont{13, 500, false};

// The card look: content 16 pt in from the sides, 12 pt from the top and bottom.
constexpr double kCardPadX = 16, kCardPadY = 12;
// The least room kept above and below a card. keepClearOfTheButton() moves cards by it, and the
// accessibility card's text limit subtracts it twice, so both must use the same value.
constexpr double kMinimumCardGap = 4;
constexpr double kBadgeSide = 40, kStatusSpacing = 14, kStatusSpacer = 8, kStatusLineGap = 2;
constexpr double kSettingsButtonPad = 14, kSettingsButtonHeight = 28;
constexpr double kChipsRowWidth = 352, kChipHeight = 54, kChipSpacing = 8, kNoteGap = 8;
constexpr double kSwitchWidth = 38, kSwitchHeight = 22, kToggleSpacing = 8;

// Lines of `text` broken at `width`, stacked from `top` and centred or leading in a box from `left`.
std::vector<OnboardingTour::TextLine> stacked(const std::vector<std::string>& lines, const TextFont& font, double left,
                                              double top, double width) {
    // Heights are measured line by line, because a line set in a fallback font can be taller than
    // its neighbours. Each box spans the full width, not the line's own, which leaves alignment to
    // the drawing.
    std::vector<OnboardingTour::TextLine> out;
    for (const std::string& line : lines) {
        const double height = textMetrics().lineHeight(line, font);
        out.push_back({Rect(left, top, width, height), line});
        top += height;
    }
    return out;
}

// The lines of `text` at `width`, at most `most` of them: the last one then takes the rest, elided.
std::vector<std::string> limitedLines(const std::string& text, const TextFont& font, double width, size_t most,
                                      bool& cut) {
    std::vector<std::string> lines = textMetrics().breakLines(text, font, width, interfaceLanguage());
    if (lines.size() <= most) return lines;
    // `most` must be at least 1. The last line kept is located in the original text and everything
    // from there on is elided into it, so the ellipsis stands for the words dropped. If the line
    // is not found there as it is, it is used alone.
    const size_t from = text.find(lines[most - 1]);
    std::string rest = from == std::string::npos ? lines[most - 1] : text.substr(from);
    // The rest is shown on one line, so line breaks in it become spaces.
    std::replace(rest.begin(), rest.end(), '\n', ' ');
    lines.resize(most);
    lines.back() = textMetrics().elide(rest, font, width).text;
    // The flag is set here but not cleared, so one variable can gather the result of several
    // calls, as the title and path of the status card do.
    cut = true;
    return lines;
}

// The lower edge of a stack of lines; `otherwise` stands in when there are none, which keeps
// callers from reading the last of an empty list.
double foot(const std::vector<OnboardingTour::TextLine>& lines, double otherwise) {
    return lines.empty() ? otherwise : lines.back().frame.maxY();
}

}  // namespace

OnboardingTour::PageText OnboardingTour::pageText(OnboardingStep step, bool trackpad) {
    const TextMetrics& metrics = textMetrics();
    const Rect column = textPagesFrame();
    PageText page;
    // The title keeps to one line, cut with an ellipsis if it is too wide; its height is measured
    // on the text actually shown.
    const ElidedText heading = metrics.elide(title(step), kTitleFont, column.width());
    page.title = {Rect(column.minX(), column.minY(), column.width(), metrics.lineHeight(heading.text, kTitleFont)),
                  heading.text};
    page.titleTruncated = heading.truncated;
    // The running lower edge of the texts. It stops here when there is no subtitle, and
    // cardLayout() places the card from whatever it finally is.
    page.bottom = page.title.frame.maxY();
    const std::string sub = subtitle(step, trackpad);
    if (sub.empty()) return page;
    std::vector<std::string> lines = metrics.breakLines(sub, kSubtitleFont, column.width(), interfaceLanguage());
    if (lines.size() > 2) {
        // Two lines at most: the second takes the rest of the text, elided.
        const size_t second = sub.find(lines[1], lines[0].size());
        std::string rest = second == std::string::npos ? lines[1] : sub.substr(second);
        std::replace(rest.begin(), rest.end(), '\n', ' ');
        lines.resize(2);
        lines[1] = metrics.elide(rest, kSubtitleFont, column.width()).text;
        page.subtitleTruncated = true;
    }
    // Every line as tall as the tallest, so the block keeps an even rhythm.
    const double lineHeight = metrics.lineHeight(sub, kSubtitleFont);
    double y = page.bottom + 6;
    for (const std::string& line : lines) {
        page.subtitle.push_back({Rect(column.minX(), y, column.width(), lineHeight), line});
        y += lineHeight;
    }
    page.bottom = y;
    return page;
}

namespace {

// Texts set in a taller fallback font (Chinese, Japanese, Korean), or a title that wraps, can leave the card
// too little room above the primary button: it then moves up into the gap under the page's texts, to
// halfway between them and the button, keeping a little room on either side. A card flush with the button
// would read as one block with it, the button's shadow lying on the card.
void keepClearOfTheButton(OnboardingTour::CardLayout& l, double textsBottom, double buttonTop) {
    // With texts ending at 300, the button at 400 and a card 80 high placed at 324, the card ends
    // at 404, past the limit of 396. Halfway is 300 + (400 - 300 - 80) / 2 = 310, so it moves up
    // by 14 and has 10 points free on both sides.
    if (l.frame.maxY() <= buttonTop - kMinimumCardGap) return;
    const double halfway = textsBottom + std::max(kMinimumCardGap, (buttonTop - textsBottom - l.frame.height()) / 2);
    // The move is capped at zero: a card that already stands above the halfway point stays where
    // it is and is not pushed down towards the button.
    const double dy = std::min(0.0, halfway - l.frame.minY());
    l.frame.origin.y += dy;
    l.badge.origin.y += dy;
    l.toggleSwitch.origin.y += dy;
    if (l.button) l.button->frame.origin.y += dy;
    for (auto* lines : {&l.statusTitle, &l.statusPath, &l.note, &l.toggleTitle})
        for (OnboardingTour::TextLine& line : *lines) line.frame.origin.y += dy;
}

}  // namespace

OnboardingTour::CardLayout OnboardingTour::cardLayout(OnboardingStep step, bool accessibilityGranted, bool trackpad) {
    const TextMetrics& metrics = textMetrics();
    const Rect column = textPagesFrame();
    // Measuring the page's texts first is what lets the card follow a subtitle of none, one or two
    // lines.
    const double top = pageText(step, trackpad).bottom + kCardGap;
    CardLayout l;
    l.card = card(step);
    switch (l.card) {
        // An empty frame in the middle of the column; the clearance step at the end skips it.
        case OnboardingCard::none: l.frame = Rect(column.midX(), top, 0, 0); break;
        case OnboardingCard::moveModifier:
        case OnboardingCard::pickerModifier: {
            double height = kChipHeight;
            if (l.card == OnboardingCard::pickerModifier) {
                const std::string note = localized("Shared between Throw to Zone and Layout Picker.",
                                                   "Shared between Throw to Zone and Layout Picker.");
                l.note = stacked(metrics.breakLines(note, kNoteFont, column.width(), interfaceLanguage()), kNoteFont,
                                 column.minX(), top + kChipHeight + kNoteGap, column.width());
                // The card's height runs from the chips' top to the note's foot, so a note that
                // wraps makes the card taller. If the note has no lines, the chips' height
                // remains.
                height = foot(l.note, top + kChipHeight) - top;
            }
            // The symbol chips' row is kChipsRowWidth wide; chips with words take what the words need.
            std::vector<double> widths;
            double row = 0;
            // Just the chips' widths are wanted, so no modifier sets are passed and the layout
            // does not depend on the settings.
            for (const ModifierChip& chip : modifierChips({}, std::nullopt)) {
                widths.push_back(chip.width());
                // The gap is added before each chip but the first. Five chips of 64 would come to
                // 5 * 64 + 4 * 8 = 352, exactly kChipsRowWidth.
                row += (widths.size() > 1 ? kChipSpacing : 0) + widths.back();
            }
            double x = (kWidth - row) / 2;
            for (double w : widths) {
                l.chips.push_back(Rect(x, top, w, kChipHeight));
                x += w + kChipSpacing;
            }
            // Narrow chips keep the card at kChipsRowWidth, while a wider row widens it, both
            // centred on the page.
            const double width = std::max(kChipsRowWidth, row);
            l.frame = Rect((kWidth - width) / 2, top, width, height);
            break;
        }
        case OnboardingCard::accessibilityStatus: {
            const double width = std::min(kMaxCardWidth, column.width());
            const double left = (kWidth - width) / 2;
            const double inner = width - 2 * kCardPadX;
            // The button grows with its title; the texts take what is left and wrap.
            double textWidth = inner - kBadgeSide - kStatusSpacing;
            if (!accessibilityGranted) {
                const std::string label = localized("Open Settings", "Open Settings");
                // The label is elided so that the button takes about half of the inner width at
                // most, leaving the other half to the badge and the texts.
                const double widest = inner / 2 - 2 * kSettingsButtonPad;
                const ElidedText shown = metrics.elide(label, kSettingsButtonFont, widest);
                // Rounded up, so the label gets no less than the width it was measured at.
                const double buttonWidth = std::ceil(shown.width) + 2 * kSettingsButtonPad;
                // The button's vertical place is not known yet: y stays 0 until the texts have
                // decided the card's height.
                l.button = TextLine{Rect(left + width - kCardPadX - buttonWidth, 0, buttonWidth, kSettingsButtonHeight),
                                    shown.text};
                l.buttonTruncated = shown.truncated;
                textWidth -= kStatusSpacing + kStatusSpacer + kStatusSpacing + buttonWidth;
            }
            const double textLeft = left + kCardPadX + kBadgeSide + kStatusSpacing;
            const std::string statusTitle =
                localized(accessibilityGranted ? "Permission granted" : "Waiting for permission",
                          accessibilityGranted ? "Permission granted" : "Waiting for permission");
            const std::string path = accessibilityGranted ? std::string()
                                                          : localized("Privacy & Security \u2192 Accessibility",
                                                                      "Privacy & Security \u2192 Accessibility");
            // The texts wrap; where the card would then come closer to the primary button than the little room
            // kept on either side even moved up as far as it may (below), the path and then the title keep to
            // one line, elided.
            const double room = primaryButtonFrame().minY() - (top - kCardGap) - 2 * kMinimumCardGap - 2 * kCardPadY;
            double textHeight = 0;
            // Each pair limits the title's lines and then the path's, 99 meaning in practice no
            // limit. The first pass that fits ends the loop; if none does, the last one stands,
            // with one line each.
            for (const auto& [titleLines, pathLines] :
                 {std::pair<size_t, size_t>{99, 99}, std::pair<size_t, size_t>{99, 1},
                  std::pair<size_t, size_t>{1, 1}}) {
                bool cut = false;
                // Lines are stacked from y = 0 here, because the card's height depends on how tall
                // they turn out. They are shifted into the card once it is known.
                l.statusTitle = stacked(limitedLines(statusTitle, kStatusTitleFont, textWidth, titleLines, cut),
                                        kStatusTitleFont, textLeft, 0, textWidth);
                textHeight = foot(l.statusTitle, 0);
                // A pass that did not fit leaves its path lines behind, so they are cleared before
                // the next one.
                l.statusPath.clear();
                if (!path.empty()) {
                    l.statusPath = stacked(limitedLines(path, kStatusPathFont, textWidth, pathLines, cut),
                                           kStatusPathFont, textLeft, textHeight + kStatusLineGap, textWidth);
                    textHeight = foot(l.statusPath, textHeight);
                }
                // Overwritten on every pass, so it describes the texts finally kept and not an
                // attempt that was discarded.
                l.statusTruncated = cut;
                if (textHeight <= room) break;
            }
            // The tallest part decides. Texts 32 high are less than the badge's 40, so the card
            // becomes 40 + 2 * 12 = 64 high and the texts start 16 below its top.
            const double content = std::max({kBadgeSide, textHeight, l.button ? kSettingsButtonHeight : 0.0});
            l.frame = Rect(left, top, width, content + 2 * kCardPadY);
            const double middle = l.frame.midY();
            l.badge = Rect(left + kCardPadX, middle - kBadgeSide / 2, kBadgeSide, kBadgeSide);
            // The texts stand as one block in the middle of the card.
            const double shift = middle - textHeight / 2;
            for (auto* lines : {&l.statusTitle, &l.statusPath})
                for (TextLine& line : *lines) line.frame.origin.y += shift;
            if (l.button) l.button->frame.origin.y = middle - kSettingsButtonHeight / 2;
            break;
        }
        case OnboardingCard::tabGroupsToggle: {
            const double width = std::min(kMaxCardWidth, column.width());
            const double left = (kWidth - width) / 2;
            const double textWidth = width - 2 * kCardPadX - kToggleSpacing - kSwitchWidth;
            const std::string title = localized("Enable Tab Groups", "Enable Tab Groups");
            l.toggleTitle = stacked(metrics.breakLines(title, kToggleTitleFont, textWidth, interfaceLanguage()),
                                    kToggleTitleFont, left + kCardPadX, 0, textWidth);
            const double textHeight = foot(l.toggleTitle, 0);
            const double content = std::max(textHeight, 24.0);
            l.frame = Rect(left, top, width, content + 2 * kCardPadY);
            const double shift = l.frame.midY() - textHeight / 2;
            for (TextLine& line : l.toggleTitle) line.frame.origin.y += shift;
            l.toggleSwitch = Rect(l.frame.maxX() - kCardPadX - kSwitchWidth, l.frame.midY() - kSwitchHeight / 2,
                                  kSwitchWidth, kSwitchHeight);
            break;
        }
    }
    // Runs after the card's height is final, since the move depends on it. The second argument is
    // the foot of the page's texts, recovered by taking the gap off again.
    if (l.card != OnboardingCard::none) keepClearOfTheButton(l, top - kCardGap, primaryButtonFrame().minY());
    return l;
}

ElidedText OnboardingTour::primaryButtonText() const {
    // The title is elided to leave 16 points free on either side inside the button.
    return textMetrics().elide(flow_.primaryButtonTitle(), kPrimaryButtonFont, primaryButtonFrame().width() - 2 * 16);
}

Rect OnboardingTour::chipFrame(size_t index) const {
    const CardLayout l = cardLayout();
    // An index past the last chip, or a step without chips, gives an empty frame.
    return index < l.chips.size() ? l.chips[index] : Rect();
}

// ------------------------------------------------------------------------------------------ animation

namespace {
double springProgress(double response, double elapsed) {
    if (elapsed <= 0) return 0;
    const Animation a = Animation::spring(response, 1.0);
    // Past the settling time the value is exactly 1, not something close to it. leavingStep()
    // compares with 1 to drop the old page and relies on this.
    if (elapsed >= a.settlingDuration(0, 1, 0)) return 1;
    return a.state(0, 1, 0, elapsed).value;
}
}  // namespace

double OnboardingTour::stepTransition() const {
    return springProgress(kStepSpring, services_.runLoop->mediaTime() - stepChangedAt_);
}

int OnboardingTour::dotStep(int position) const {
    // A dot's position differs from its step's index once a step is hidden. Without the
    // accessibility step the shown indices start 0, 2, 3, so position 1 is step 2. A position out
    // of range gives -1, which matches no step.
    const std::vector<int> shown = flow_.shownStepIndices();
    return position >= 0 && static_cast<size_t>(position) < shown.size() ? shown[static_cast<size_t>(position)] : -1;
}

double OnboardingTour::dotWidth(int position) const {
    const int index = dotStep(position);
    const double p = springProgress(kDotSpring, services_.runLoop->mediaTime() - stepChangedAt_);
    // Moving from step 2 to step 3, the dot of step 2 shrinks from 25 to 6 while that of step 3
    // grows from 6 to 25; halfway both are 15.5. The remaining dots have equal ends and stay at 6.
    const double was = index == previousIndex_ ? 25 : 6;
    const double is = index == flow_.stepIndex() ? 25 : 6;
    return was + (is - was) * p;
}

double OnboardingTour::dotOpacity(int position) const {
    const int index = dotStep(position);
    const double p = springProgress(kDotSpring, services_.runLoop->mediaTime() - stepChangedAt_);
    const double was = index == previousIndex_ ? 1.0 : 0.25;
    const double is = index == flow_.stepIndex() ? 1.0 : 0.25;
    return was + (is - was) * p;
}

std::vector<Rect> OnboardingTour::pageDotFrames() const {
    const int count = static_cast<int>(flow_.shownStepIndices().size());
    std::vector<double> widths;
    // Eight dots at rest take 25 + 7 * 6 for the dots and 7 * 6 for the gaps, 109 in all. The
    // shrinking and the growing dot share one progress value, so their sum is constant and the
    // centred row does not wobble during a step change.
    double total = (count - 1) * 6.0;
    for (int i = 0; i < count; ++i) total += widths.emplace_back(dotWidth(i));
    std::vector<Rect> frames;
    double x = (kWidth - total) / 2;
    for (const double width : widths) {
        frames.push_back(Rect(x, 480, width, 6));
        x += width + 6;
    }
    return frames;
}

double OnboardingTour::framingAspect() const {
    const double elapsed = services_.runLoop->mediaTime() - aspectChangedAt_;
    // Once the ease is over the flow's aspect is returned as it is, with no rounding left from the
    // interpolation.
    if (elapsed >= kAspectEase) return flow_.videoAspect();
    // An elapsed time below zero counts as the start of the ease.
    const double t = ease(Easing::easeOut, std::max(0.0, elapsed) / kAspectEase);
    return aspectFrom_ + (flow_.videoAspect() - aspectFrom_) * t;
}

double OnboardingTour::blurRadius() const {
    const double elapsed = services_.runLoop->mediaTime() - stepChangedAt_;
    if (elapsed <= 0 || elapsed >= kBlurPulse) return 0;
    const double half = kBlurPulse / 2;
    // Rises from 0 to 1 over the first half of the pulse and falls back over the second, so a
    // quarter and three quarters of the way through both give 0.5. The radius peaks at the middle.
    const double t = elapsed < half ? elapsed / half : (kBlurPulse - elapsed) / half;
    return 4 * ease(Easing::easeInEaseOut, t);
}

std::optional<OnboardingStep> OnboardingTour::leavingStep() const {
    // While the step spring runs, the page being left is still reported so it can be drawn on its
    // way out; once the spring has settled there is none.
    if (stepTransition() >= 1) return std::nullopt;
    return onboardingStep(previousIndex_);
}

double OnboardingTour::animationsEndAt() const {
    // Computed once, as the springs' settling times depend on constants alone. The longest of the
    // three step animations counts, so that none is cut off when redraws stop.
    static const double stepSettles =
        std::max({Animation::spring(kStepSpring, 1.0).settlingDuration(0, 1, 0),
                  Animation::spring(kDotSpring, 1.0).settlingDuration(0, 1, 0), kBlurPulse});
    return std::max(stepChangedAt_ + stepSettles, aspectChangedAt_ + kAspectEase);
}

bool OnboardingTour::isAnimating() const { return services_.runLoop->mediaTime() < animationsEndAt(); }

std::optional<double> OnboardingTour::nextRedrawIn() const {
    // Frames run until the first one at which everything rests, so the page is drawn settled.
    if (isAnimating()) return 0.0;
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
    // Moves inside the same zone end here, so the cursor stack is touched when the zone changes
    // and not on every move.
    if (now == hover_) return;
    // The old zone is left before the new one is entered: its cursor has to come off the stack
    // before another goes on, or the pop would take the wrong one.
    if (hover_ == Hover::left) leftZone_.leave();
    if (hover_ == Hover::right) rightZone_.leave();
    hover_ = now;
    if (now == Hover::left) leftZone_.enter(flow_.canRetreatByZone());
    if (now == Hover::right) rightZone_.enter(flow_.canAdvanceByZone());
}

// A point outside the page counts as in neither zone, so the usual path clears the hover and pops
// the cursor.
void OnboardingTour::pointerExited() { pointerMoved(Point{-1, -1}); }

void OnboardingTour::mouseDown(const PointerPress& press) {
    if (press.button != 0) return;
    const std::vector<AccessibleNode> all = controls();
    const AccessibleNode* control = pressableNodeAt(all, press.at);
    // The key is remembered, not the node: nodes live in a list built for this call and are gone
    // by the time the button is released.
    pressedKey_ = control ? control->key : std::string();
}

bool OnboardingTour::hasControlAt(Point at) {
    const std::vector<AccessibleNode> all = controls();
    return pressableNodeAt(all, at) != nullptr;
}

void OnboardingTour::mouseUp(Point at) {
    // The stored key is taken and cleared in one go, so a release that presses nothing also ends
    // the press.
    const std::string pressed = std::exchange(pressedKey_, std::string());
    const std::vector<AccessibleNode> all = controls();
    const AccessibleNode* control = pressableNodeAt(all, at);
    // A control is pressed when the button goes down and comes up on the same one. Pressing "next"
    // and releasing over "previous" does nothing.
    if (pressed.empty() || !control || control->key != pressed) return;
    const auto press = control->press;
    press();
}

void OnboardingTour::mouseMoved(Point at) {
    const std::vector<AccessibleNode> all = controls();
    const AccessibleNode* control = pressableNodeAt(all, at);
    const std::string key = control ? control->key : std::string();
    // The hover follows the control found under the pointer, not the zone's rectangle. Over a
    // different control that lies within a zone, no hand is shown; over the zone's own control,
    // its centre stands in for the pointer.
    if (key == "previous") pointerMoved(leftZoneFrame().center());
    else if (key == "next") pointerMoved(rightZoneFrame().center());
    else pointerExited();
}

// ------------------------------------------------------------------------------------------ keyboard

std::vector<TourControl> OnboardingTour::focusableControls() const {
    // The order of this list is the Tab order: the top bar, the card's controls, then the primary
    // button. Those three fixed entries mean that it is not empty on any step, which moveFocus()
    // counts on. The chip entries are computed from chip0, so the chip enumerators must stay
    // consecutive.
    std::vector<TourControl> out{TourControl::back, TourControl::finish};
    switch (currentCard()) {
        case OnboardingCard::accessibilityStatus:
            if (!flow_.isAccessibilityGranted()) out.push_back(TourControl::openSettings);
            break;
        case OnboardingCard::moveModifier:
        case OnboardingCard::pickerModifier:
            // Every chip, those that cannot be chosen now included: the keyboard reaches them as the pointer
            // does, and a screen reader on one says it is unavailable, and why.
            if (const auto c = chips())
                for (size_t i = 0; i < c->size(); ++i)
                    out.push_back(static_cast<TourControl>(static_cast<int>(TourControl::chip0) + int(i)));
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
    // The stored focus can outlive its control: once the permission is granted, Open Settings
    // leaves the list and a focus on it counts as none.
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
        // Wraps at both ends. With four controls, forward from 3 gives 4 % 4 = 0, and back from 0
        // gives (0 + 4 - 1) % 4 = 3; adding the size first keeps the unsigned index from going
        // below zero.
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
        case TourControl::chip4: {
            const auto c = chips();
            // The distance from chip0 is the index into the chips, the reverse of how
            // focusableControls() made the control. On a card without chips, or past the last one,
            // nothing is toggled.
            const size_t index = static_cast<size_t>(static_cast<int>(control) - static_cast<int>(TourControl::chip0));
            if (c && index < c->size()) toggleChip((*c)[index].key);
            return;
        }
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
            // Space is taken even when nothing has the focus, so it does not travel on to other
            // handlers.
            return true;
        case keycodes::kReturn:
        case keycodes::kKeypadEnter: {
            // Where Return presses the focused button (a PC desktop's dialogs), a button the focus reached is
            // what a screen reader said: Back there goes back. On a switch or a chip, and elsewhere, Return
            // takes the primary button.
            const auto f = focusedControl();
            const bool button = f && (*f == TourControl::back || *f == TourControl::finish ||
                                      *f == TourControl::openSettings || *f == TourControl::primary);
            pressControl(button && keyConvention().returnPressesFocusedButton() ? *f : TourControl::primary);
            return true;
        }
        // Closes the tour from whichever step it stands on, unlike the back control, which goes
        // through backOrClose().
        case keycodes::kEscape: flow_.close(); return true;
        default: return false;
    }
}

// ------------------------------------------------------------------------------------------ display list

DisplayList OnboardingTour::displayList(bool opaque) const { return drawTourPage(*this, opaque); }

// Built afresh on each call. The mouse methods above search this same list, so what can be clicked
// and what is exposed as accessible come from one source.
std::vector<AccessibleNode> OnboardingTour::controls() { return tourControls(*this); }

}  // namespace qv
