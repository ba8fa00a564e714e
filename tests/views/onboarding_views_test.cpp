// The tour's window content: every step in light and dark with its clip's frame (pictures written to
// QV_SCREENSHOT_DIR or the build folder), a missing clip, the controls as a screen reader and a script
// drive them, and the example script with the program's windows.

#include <QAccessible>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QToolTip>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/onboarding_window.h"
#include "onboarding/ffmpeg_video.h"
#include "onboarding/onboarding_test_support.h"
#include "onboarding/views/tour_media_view.h"
#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "settings/settings_enums.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/cached_layer.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/sim/host/view_harness.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/sim/fixed_screens.h"
#include "example_run.h"
#include "qt_test_support.h"
#include "reader_log.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using nlohmann::json;
using onboardingtest::FakeMedia;

std::filesystem::path shotDir() {
    const auto d = pictureFolder() / "onboarding-views";
    std::filesystem::create_directories(d);
    return d;
}

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

struct TourView {
    testing::SettingsWorld settingsWorld;
    sim::SimCursors cursors;
    onboardingtest::RecordingUrls urls;
    std::unique_ptr<VideoMedia> media;
    sim::FixedScreens screens{Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 775)};
    std::unique_ptr<qt::TopLevelPanelFactory> panels;
    std::unique_ptr<app::OnboardingWindow> window;
    OnboardingTour* tour = nullptr;
    std::unique_ptr<qt::ViewHarness> harness;
    // The tour's window as a real desktop shows it: the page drawn as its display list by the one painter,
    // with the clip's view over the media's band.
    QWidget* page = nullptr;
    onboarding_views::TourMediaView* clip = nullptr;
    bool granted = false;
    int closes = 0;

    // With the program's own media, or with `fake` when given; `resources` may lack the clips.
    TourView(bool dark, std::filesystem::path resources, bool realMedia = true,
             std::unique_ptr<VideoMedia> given = {}) {
        qtApp();
        settingsWorld.start();
        panels = std::make_unique<qt::TopLevelPanelFactory>(screens);
        harness = std::make_unique<qt::ViewHarness>(
            qt::ViewHarness::Options{QSize(720, 740), ColorScheme{dark, false}, 1.0}, [&](RunLoop& loop) -> QWidget* {
                if (given) media = std::move(given);
                else if (realMedia) media = std::make_unique<FfmpegVideoMedia>(loop);
                else media = std::make_unique<FakeMedia>(loop);
                const auto makeTour = [&, dark](OnboardingMode mode, std::function<void()> close) {
                    OnboardingTour::Services s;
                    s.runLoop = &loop;
                    s.settings = settingsWorld.settings.get();
                    s.cursors = &cursors;
                    s.urlOpener = &urls;
                    s.media = media.get();
                    s.resources = resources;
                    s.isAccessibilityGranted = [this] { return granted; };
                    s.closeWindow = [this, close] {
                        ++closes;
                        close();
                    };
                    s.isDark = [dark] { return dark; };
                    return std::make_unique<OnboardingTour>(mode, std::move(s));
                };
                window = std::make_unique<app::OnboardingWindow>(*panels, OnboardingMode::help, makeTour,
                                                                 onboarding_views::qtOnboardingSurfaces(),
                                                                 app::OnboardingWindow::Keyboard{});
                window->setFrameOrigin(Point{280, 30});
                window->makeKeyAndOrderFront();
                tour = &window->view();
                auto& panel = static_cast<qt::TopLevelPanel&>(window->panel());
                page = panel.window();
                clip = dynamic_cast<onboarding_views::TourMediaView*>(panel.insetView());
                return page;
            });
    }
    ~TourView() {
        // The tour's window and its views go before the run loop they run on.
        window.reset();
        harness.reset();
        panels.reset();
    }
    // The tour changed where it tells nobody (the settings changed under it): its window follows.
    void changed() {
        if (tour->onChange) tour->onChange();
    }
    void settle() {
        harness->runLoop().runUntilIdle();
        harness->advance(1.2);
    }
    QColor panelColour() { return harness->pixel(3, 300); }
    QColor mediaCentre() {
        const Rect f = tour->mediaFrame();
        return harness->pixel(f.midX(), f.minY() + f.height() * 0.4);
    }
};

const std::filesystem::path kResources = std::filesystem::path(QV_SOURCE_DIR) / "resources";

// On a real desktop the tour's window is a top-level window of its own, which draws the page; the clip's
// view lies over the media's band of it, takes no input and is no element for a screen reader, and leaves
// the window with the surface.
TEST(OnboardingViews, OnATopLevelWindowTheClipsViewLiesOverTheMediaBandUntilItsSurfaceGoes) {
    qtApp();
    const sim::FixedScreens screens{Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 775)};
    testing::SettingsWorld settingsWorld;
    settingsWorld.start();
    sim::VirtualRunLoop loop;
    sim::SimCursors cursors;
    onboardingtest::RecordingUrls urls;
    FakeMedia media{loop};
    OnboardingTour::Services s;
    s.runLoop = &loop;
    s.settings = settingsWorld.settings.get();
    s.cursors = &cursors;
    s.urlOpener = &urls;
    s.media = &media;
    s.resources = kResources;
    s.isAccessibilityGranted = [] { return true; };
    s.closeWindow = [] {};
    s.isDark = [] { return false; };
    OnboardingTour tour(OnboardingMode::help, std::move(s));

    qt::TopLevelPanelFactory panels(screens);
    PanelStyle style;
    style.canBecomeKey = true;
    style.nonActivating = false;
    style.ignoresMouseEvents = false;
    std::unique_ptr<Panel> window = panels.makePanel(style);
    window->setFrame(Rect(280, 30, OnboardingTour::kWidth, OnboardingTour::kHeight));
    auto& panel = static_cast<qt::TopLevelPanel&>(*window);

    std::unique_ptr<OnboardingSurface> surface = onboarding_views::qtOnboardingSurfaces()(*window, tour);
    ASSERT_NE(surface, nullptr) << "the tour has no view on a top-level window";
    auto* view = dynamic_cast<onboarding_views::TourMediaView*>(panel.insetView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(panel.contentWidget(), nullptr) << "the page is the window's own drawing";
    EXPECT_EQ(view->parentWidget(), panel.window());
    EXPECT_EQ(view->geometry(),
              QRect(0, int(OnboardingTour::kMediaTop), int(OnboardingTour::kWidth), int(OnboardingTour::kMediaHeight)));
    // Paint only, it and the pane inside it: no press, no focus, no name.
    QList<QWidget*> all = view->findChildren<QWidget*>();
    all.push_back(view);
    for (const QWidget* w : all) {
        EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(w->accessibleName().isEmpty());
    }

    const QPointer<onboarding_views::TourMediaView> held = view;
    surface.reset();
    EXPECT_EQ(panel.insetView(), nullptr);
    EXPECT_TRUE(held.isNull());
}

TEST(OnboardingViews, EveryStepInLightAndDarkShowsItsMedia) {
    QColor lightPanel, darkPanel;
    for (const bool dark : {false, true}) {
        TourView v(dark, kResources);
        for (int i = 0; i <= 7; ++i) {
            if (i > 0) v.tour->flow().advance();
            v.settle();
            const std::string name = "onboarding-step-" + std::to_string(i + 1) + (dark ? "-dark" : "-light");
            v.harness->savePng(shotDir(), name);
            EXPECT_GT(distance(v.mediaCentre(), v.panelColour()), 60)
                << name << ": the clip's frame or the still shows";
        }
        (dark ? darkPanel : lightPanel) = v.panelColour();
    }
    EXPECT_LT(darkPanel.lightness(), 80);
    EXPECT_GT(lightPanel.lightness(), 200);
}

TEST(OnboardingViews, AReportedAspectReframesTheClip) {
    TourView v(false, kResources);
    v.settle();
    // The clips are recorded at the desktop's 16:10.
    EXPECT_NEAR(v.tour->flow().videoAspect(), 1.6, 0.01);
    EXPECT_NEAR(v.tour->mediaFrame().width(), 704, 0.5);
}

TEST(OnboardingViews, AMissingClipShowsNothingWhereTheMediaWouldBe) {
    onboardingtest::ClipFolder empty;
    empty.remove("onboardVideo-1.mp4");
    testing::LogCapture logs;
    TourView v(false, empty.path(), false);
    v.settle();
    EXPECT_LT(distance(v.mediaCentre(), v.panelColour()), 12);
    EXPECT_TRUE(logs.sink().contains("app", "Onboarding video missing from bundle: onboardVideo-1.mp4"));
}

TEST(OnboardingViews, TheControlsAsAScreenReaderAndAScriptDriveThem) {
    TourView v(false, kResources);
    const json first = v.harness->dumpUi();
    // The page's controls, in the page.
    std::vector<std::string> names;
    const std::function<void(const json&)> collect = [&](const json& items) {
        for (const auto& e : items) {
            names.push_back(e["name"]);
            if (e.contains("items")) collect(e["items"]);
        }
    };
    collect(first);
    for (const char* expected : {"Close", "Finish", "Get Started", "Welcome to Quorvane", "Previous Step", "Next Step"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " in " << first;

    EXPECT_EQ(v.harness->pressUi({"Get Started"}), std::nullopt);
    EXPECT_EQ(v.tour->flow().currentStep(), OnboardingStep::accessibility);
    EXPECT_EQ(v.harness->pressUi({"Open Settings"}), std::nullopt);
    EXPECT_EQ(v.urls.opened.size(), 1u);
    EXPECT_EQ(v.harness->pressUi({"Skip for now"}), std::nullopt);

    // The move modifier: with option alone, the option chip cannot go, and shift would be the picker's keys.
    AppSettings& settings = *v.settingsWorld.settings;
    settings.setSelectedModifierKeys({ModifierKey::option});
    settings.setLayoutPickerModifierKeys({ModifierKey::option, ModifierKey::shift});
    v.changed();
    EXPECT_EQ(v.harness->pressUi({"Shift"}), std::optional<std::string>("is disabled"));
    EXPECT_EQ(v.harness->pressUi({"Command"}), std::nullopt);
    EXPECT_EQ(settings.selectedModifierKeys(), (std::set<ModifierKey>{ModifierKey::option, ModifierKey::command}));

    for (int i = 0; i < 3; ++i) v.tour->flow().advance();
    ASSERT_EQ(v.tour->currentCard(), OnboardingCard::tabGroupsToggle);
    EXPECT_EQ(v.harness->setUi({"Enable Tab Groups"}, false), std::nullopt);
    EXPECT_FALSE(settings.tabbingEnabled());

    EXPECT_EQ(v.harness->pressUi({"Finish"}), std::nullopt);
    EXPECT_EQ(v.closes, 1);
}

// A screen reader follows the tour's focus ring page by page: each control the ring reaches is heard taking
// the focus by the name it shows then and is the one element told focused. Each page is an element of its own,
// named by its title: with the ring on no control the page has the focus, and a new page is heard as the focus
// arriving in it (the desktop's bridge carries no new name to a reader, so a renamed control would say nothing).
TEST(OnboardingViews, AScreenReaderHearsTheFocusRingAndEachPagesNewNames) {
    TourView v(false, kResources, false);
    v.granted = true;
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    v.changed();
    v.settle();
    EXPECT_EQ(reader.take(), std::vector<std::string>{"focus elsewhere Welcome to Quorvane"})
        << "the page has the focus";
    const auto focused = [&v] {
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(QAccessible::queryAccessibleInterface(v.page), all);
        std::vector<std::string> names;
        for (QAccessibleInterface* e : all) {
            EXPECT_TRUE(e->state().focusable || e->role() == QAccessible::StaticText ||
                        e->role() == QAccessible::Heading || e->role() == QAccessible::Grouping)
                << e->text(QAccessible::Name).toStdString() << " is a control out of the focus ring";
            if (e->state().focused) names.push_back(e->text(QAccessible::Name).toStdString());
        }
        return names;
    };
    struct Step {
        const char* what;
        uint16_t key;
        std::vector<std::string> heard;
        std::string focused;  // the one element told focused after it
    };
    const Step steps[] = {
        {"Tab: the close button", keycodes::kTab, {"focus elsewhere Close"}, "Close"},
        {"Tab: the finish button", keycodes::kTab, {"focus elsewhere Finish"}, "Finish"},
        {"Tab: the primary button", keycodes::kTab, {"focus elsewhere Get Started"}, "Get Started"},
        {"Space: the next page, the ring stays on its primary button",
         keycodes::kSpace,
         {"focus elsewhere Continue"},
         "Continue"},
        {"Tab: round to the back button", keycodes::kTab, {"focus elsewhere Back"}, "Back"},
        {"Tab: the finish button", keycodes::kTab, {"focus elsewhere Finish"}, "Finish"},
        {"Tab: the primary button, the permission granted", keycodes::kTab, {"focus elsewhere Continue"}, "Continue"},
        {"Space: the modifier's page", keycodes::kSpace, {"focus elsewhere Continue"}, "Continue"},
        {"Tab: round to the back button", keycodes::kTab, {"focus elsewhere Back"}, "Back"},
        {"Tab: the finish button", keycodes::kTab, {"focus elsewhere Finish"}, "Finish"},
        {"Tab: the first chip", keycodes::kTab, {"focus elsewhere Shift"}, "Shift"},
        {"Tab: the next chip", keycodes::kTab, {"focus elsewhere Function"}, "Function"},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(v.tour->handleKeyDown(step.key, 0)) << step.what;
        v.settle();
        EXPECT_EQ(reader.take(), step.heard) << step.what;
        EXPECT_EQ(focused(), std::vector<std::string>{step.focused}) << step.what;
    }
    // The focused chip lies in its page, and says what it chooses the key for, unlike the next page's chips.
    const auto focusedElement = [&v]() -> QAccessibleInterface* {
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(QAccessible::queryAccessibleInterface(v.page), all);
        for (QAccessibleInterface* e : all)
            if (e->state().focused) return e;
        return nullptr;
    };
    QAccessibleInterface* chip = focusedElement();
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(chip->parent(), nullptr);
    EXPECT_EQ(chip->parent()->text(QAccessible::Name).toStdString(), "Pick a Modifier");
    EXPECT_EQ(chip->text(QAccessible::Description).toStdString().rfind("Modifier for moving and resizing", 0), 0u)
        << chip->text(QAccessible::Description).toStdString();
    v.tour->flow().advance();
    v.changed();
    v.settle();
    EXPECT_EQ(reader.take(), std::vector<std::string>{"focus elsewhere Function"})
        << "the ring stays on the second chip";
    chip = focusedElement();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->parent()->text(QAccessible::Name).toStdString(), "Throw to Zone");
    EXPECT_EQ(chip->text(QAccessible::Description).toStdString().rfind("Picker modifier", 0), 0u)
        << chip->text(QAccessible::Description).toStdString();
}

// A chip that refuses a press says why to a screen reader, whether it is faded (choosing it would make the two
// triggers equal) or chosen (letting it go would): a reader pressing the chosen one hears nothing change, and
// must have heard the reason. The pointer's tooltip of a chosen chip stays its key's name.
TEST(OnboardingViews, AChipThatRefusesAPressTellsAScreenReaderWhy) {
    TourView v(false, kResources, false);
    AppSettings& settings = *v.settingsWorld.settings;
    settings.setSelectedModifierKeys({ModifierKey::option});
    settings.setLayoutPickerModifierKeys({ModifierKey::control, ModifierKey::option});
    while (v.tour->currentCard() != OnboardingCard::pickerModifier && v.tour->flow().stepIndex() < 8)
        v.tour->flow().advance();
    ASSERT_EQ(v.tour->currentCard(), OnboardingCard::pickerModifier);
    v.changed();
    const std::string why = "Same combo would conflict with the other trigger";
    const auto description = [&v](const std::string& name) {
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(QAccessible::queryAccessibleInterface(v.page), all);
        for (QAccessibleInterface* e : all)
            if (e->role() == QAccessible::CheckBox && e->text(QAccessible::Name).toStdString() == name)
                return e->text(QAccessible::Description).toStdString();
        return std::string("(no chip)");
    };
    const std::string control = modifierKeyWord(ModifierKey::control);
    EXPECT_NE(description(control).find(why), std::string::npos) << description(control);
    EXPECT_EQ(description(modifierKeyWord(ModifierKey::shift)).find(why), std::string::npos)
        << "a chip that takes a press gives no reason";
    EXPECT_EQ(v.harness->pressUi({"Throw to Zone", control}), std::nullopt);
    EXPECT_EQ(settings.layoutPickerModifierKeys(), (std::set<ModifierKey>{ModifierKey::control, ModifierKey::option}));
    const auto chips = *v.tour->chips();
    for (const ModifierChip& c : chips)
        if (c.key == ModifierKey::control) {
            EXPECT_EQ(c.tooltip().find(why), std::string::npos) << c.tooltip();
        }
    // The tooltip the pointer is shown over the chip, its help.
    const auto help = [&v](const std::string& name) {
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(QAccessible::queryAccessibleInterface(v.page), all);
        for (QAccessibleInterface* e : all)
            if (e->role() == QAccessible::CheckBox && e->text(QAccessible::Name).toStdString() == name)
                return e->text(QAccessible::Help).toStdString();
        return std::string("(no chip)");
    };
    EXPECT_EQ(help(control).find(why), std::string::npos) << help(control);
}

TEST(OnboardingViews, ThePointerFindsTheControlsWhereTheTourLaysThemOut) {
    TourView v(false, kResources, false);
    const Rect primary = OnboardingTour::primaryButtonFrame();
    v.harness->click(primary.midX(), primary.midY());
    EXPECT_EQ(v.tour->flow().currentStep(), OnboardingStep::accessibility);

    // A press on one control released on another clicks neither.
    const Rect back = OnboardingTour::backButtonFrame(), finish = OnboardingTour::finishButtonFrame();
    v.harness->press(back.midX(), back.midY());
    v.harness->release(finish.midX(), finish.midY());
    EXPECT_EQ(v.tour->flow().currentStep(), OnboardingStep::accessibility);
    EXPECT_EQ(v.closes, 0);
    v.harness->click(back.midX(), back.midY());
    EXPECT_EQ(v.tour->flow().currentStep(), OnboardingStep::welcome);

    // The hand shows over a tap zone, and not over the button that lies in front of it.
    const Rect right = OnboardingTour::rightZoneFrame();
    v.harness->drag(right.midX(), right.midY());
    EXPECT_TRUE(v.tour->rightZone().hasPushed());
    ASSERT_TRUE(right.contains(Point{finish.midX(), finish.maxY() - 2}));
    v.harness->drag(finish.midX(), finish.maxY() - 2);
    EXPECT_FALSE(v.tour->rightZone().hasPushed());
    v.harness->drag(right.midX(), right.midY());
    v.harness->click(right.midX(), right.midY());
    EXPECT_EQ(v.tour->flow().currentStep(), OnboardingStep::accessibility) << "a click on the zone moves on";

    // A chip's tooltip shows over it.
    v.tour->flow().advance();
    v.settle();
    const Rect chip = v.tour->chipFrame(0);
    QHelpEvent help(QEvent::ToolTip, QPoint(int(chip.midX()), int(chip.midY())),
                    v.page->mapToGlobal(QPoint(int(chip.midX()), int(chip.midY()))));
    QCoreApplication::sendEvent(v.page, &help);
    ASSERT_TRUE(v.tour->chips());
    EXPECT_EQ(QToolTip::text().toStdString(), (*v.tour->chips())[0].tooltip());
    QToolTip::hideText();
}

TEST(OnboardingViews, APageThatStandsStillWakesForNothingAndAClipWakesAtItsOwnRate) {
    onboardingtest::ClipFolder clips;
    TourView v(false, clips.path(), false);  // fake clips: 2 s, 20 frames of 0.1 s
    struct Count {
        uint64_t wakes = 0;
    };
    // The run loop's wakes over a stretch of virtual time: the page draws again only when it wakes.
    auto over = [&](double seconds) {
        const uint64_t wakes = v.harness->runLoop().wakeCount();
        for (int i = 0; i < int(std::lround(seconds * 100)); ++i) v.harness->advance(0.01);
        return Count{v.harness->runLoop().wakeCount() - wakes};
    };

    // The welcome clip plays once, frame by frame, then holds its last frame: nothing more to draw.
    const Count playing = over(1.5);
    EXPECT_GE(playing.wakes, 13u);
    EXPECT_LE(playing.wakes, 17u);
    over(1.0);
    const Count held = over(5);
    EXPECT_EQ(held.wakes, 0u);

    // A looping clip: ten pictures a second, so ten repaints a second, not one per animation frame.
    v.tour->flow().advance();
    over(2.5);  // the step change settles
    const Count looping = over(3);
    EXPECT_GE(looping.wakes, 29u);
    EXPECT_LE(looping.wakes, 31u);

    // A hidden page has no timer: at most the one wake that was already due.
    v.page->hide();
    const Count hidden = over(3);
    EXPECT_LE(hidden.wakes, 1u);
    v.page->show();
    EXPECT_GE(over(1).wakes, 9u) << "shown again, the clip goes on";
}

// The areas a widget is asked to paint, in order, in its own coordinates; with `inside`, the areas of the
// widgets within it too (the clip's pane).
class PaintLog final : public QObject {
public:
    explicit PaintLog(QWidget& widget, bool inside = true) : widget_(widget) {
        widget.installEventFilter(this);
        if (inside)
            for (QWidget* child : widget.findChildren<QWidget*>()) child->installEventFilter(this);
    }
    std::vector<QRegion> regions;
    // What was painted since the entry `from`, all together.
    QRegion since(size_t from) const {
        QRegion all;
        for (size_t i = from; i < regions.size(); ++i) all += regions[i];
        return all;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QPoint at = static_cast<QWidget*>(object)->mapTo(&widget_, QPoint());
            regions.push_back(static_cast<QPaintEvent*>(event)->region().translated(at));
        }
        return false;
    }

private:
    QWidget& widget_;
};

TEST(OnboardingViews, AClipsNextPictureRepaintsTheClipsAreaAloneAndAHeldClipNothing) {
    onboardingtest::ClipFolder clips;
    TourView v(false, clips.path(), false);  // fake clips: 2 s, 20 frames of 0.1 s
    PaintLog paints(*v.page);
    // The window system asks for paints a moment after a widget's update: some real time at each step. What
    // each step painted, the steps that painted nothing left out.
    auto over = [&](double seconds) {
        std::vector<QRegion> painted;
        for (int i = 0; i < int(std::lround(seconds * 20)); ++i) {
            const size_t from = paints.regions.size();
            v.harness->advance(0.05);
            pump(6);
            if (const QRegion step = paints.since(from); !step.isEmpty()) painted.push_back(step);
        }
        return painted;
    };
    const auto clipArea = [&] {
        const Rect m = v.tour->mediaFrame();
        return QRegion(QRectF(m.minX(), m.minY(), m.width(), m.height()).toAlignedRect());
    };

    // The welcome clip plays once and holds its last picture: from then on nothing is painted.
    over(3);
    EXPECT_EQ(over(3).size(), 0u) << "a held clip repaints nothing";

    // A looping clip: each new picture once, over the clip's area and nothing else of the page.
    v.tour->flow().advance();
    over(2.5);  // the step change settles
    const std::vector<QRegion> looping = over(2);
    EXPECT_GE(looping.size(), 19u);
    EXPECT_LE(looping.size(), 21u);
    for (const QRegion& area : looping) EXPECT_EQ(area, clipArea()) << "a picture of the clip repaints its area alone";

    // Back on the held clip's step: the change is painted, then nothing more.
    v.tour->flow().retreat();
    EXPECT_FALSE(over(2).empty());
    EXPECT_EQ(over(3).size(), 0u) << "the held clip is painted once";
}

// A clip whose pictures differ in one small place: a grey picture with a white square that moves along a
// row, a tenth of a second a place.
class MovingSquareMedia final : public VideoMedia {
public:
    static constexpr int kWidth = 160, kHeight = 100, kSide = 4, kStep = 8, kRow = 40, kPlaces = 6;
    static Rect square(int place) { return Rect(10 + place * kStep, kRow, kSide, kSide); }

    class Clip final : public VideoClip {
    public:
        Clip() {
            for (int place = 0; place < kPlaces; ++place) {
                VideoFrame f;
                f.width = kWidth;
                f.height = kHeight;
                f.argb.assign(size_t{kWidth} * kHeight, 0xFF808080u);
                const Rect r = square(place);
                for (int y = int(r.minY()); y < int(r.maxY()); ++y)
                    for (int x = int(r.minX()); x < int(r.maxX()); ++x) f.argb[size_t(y) * kWidth + x] = 0xFFFFFFFFu;
                frames_.push_back(std::move(f));
            }
        }
        double duration() const override { return 0.1 * kPlaces; }
        const VideoFrame* frameAt(double seconds) const override {
            return &frames_[std::min(size_t(std::max(0.0, seconds) * 10 + 1e-9), frames_.size() - 1)];
        }
        std::optional<double> nextFrameTime(double seconds) const override {
            const size_t next = size_t(std::max(0.0, seconds) * 10 + 1e-9) + 1;
            if (next >= frames_.size()) return std::nullopt;
            return 0.1 * double(next);
        }

    private:
        std::vector<VideoFrame> frames_;
    };

    // At once: these tests are about the pictures, not about when the clip comes.
    void open(const std::filesystem::path&, LifetimeScope::Watch wanted,
              std::function<void(std::shared_ptr<VideoClip>)> done) override {
        if (!wanted.expired()) done(std::make_shared<Clip>());
    }
    void probeAspect(const std::filesystem::path&, std::function<void(AspectProbe)> done) override {
        done({AspectProbe::Outcome::aspect, double(kWidth) / kHeight});
    }
};

// The clips are recordings of a desktop where mostly the pointer moves: a new picture repaints where it
// differs from the one shown, not the clip's whole area (nor the desktop beneath all of it).
TEST(OnboardingViews, ANewPictureRepaintsOnlyWhereItDiffersFromTheOneShown) {
    onboardingtest::ClipFolder clips;
    TourView v(false, clips.path(), false, std::make_unique<MovingSquareMedia>());
    PaintLog paints(*v.page);
    v.tour->flow().advance();  // a looping clip
    for (int i = 0; i < 60; ++i) {
        v.harness->advance(0.05);
        pump(6);
    }
    const Rect m = v.tour->mediaFrame();
    const QRect clipArea = QRectF(m.minX(), m.minY(), m.width(), m.height()).toAlignedRect();
    const double px = m.width() / MovingSquareMedia::kWidth, py = m.height() / MovingSquareMedia::kHeight;
    paints.regions.clear();
    for (int i = 0; i < 30; ++i) {
        v.harness->advance(0.05);
        pump(6);
    }
    ASSERT_GE(paints.regions.size(), 12u) << "a repaint for each of the pictures shown";
    int squaresSeen = 0;
    for (const QRegion& area : paints.regions) {
        EXPECT_TRUE(QRegion(clipArea).contains(area.boundingRect())) << "inside the clip's area";
        double painted = 0;
        for (const QRect& r : area) painted += double(r.width()) * r.height();
        EXPECT_LT(painted, 0.1 * clipArea.width() * clipArea.height()) << "a small part of the clip's area";
        for (int place = 0; place < MovingSquareMedia::kPlaces; ++place) {
            const Rect r = MovingSquareMedia::square(place);
            const QRect onPage =
                QRectF(m.minX() + r.minX() * px, m.minY() + r.minY() * py, r.width() * px, r.height() * py)
                    .toAlignedRect();
            if (area.contains(onPage)) ++squaresSeen;
        }
    }
    EXPECT_GE(squaresSeen, 2 * 12 - 2) << "each repaint holds the square's old place and its new one";
    // And the page painted now shows the picture now: the square where the clip has it, nowhere else.
    const VideoFrame* now = v.tour->player().currentFrame();
    ASSERT_NE(now, nullptr);
    for (int place = 0; place < MovingSquareMedia::kPlaces; ++place) {
        const Rect r = MovingSquareMedia::square(place);
        const bool shown =
            now->argb[size_t(r.minY() + 1) * MovingSquareMedia::kWidth + size_t(r.minX() + 1)] == 0xFFFFFFFFu;
        const QColor c = v.harness->pixel(m.minX() + r.midX() * px, m.minY() + r.midY() * py);
        EXPECT_EQ(c.lightness() > 200, shown) << "place " << place << ": " << c.name().toStdString();
    }
}

// Where the clip's picture covers the page whole, a new picture there is painted alone: neither the page
// around it nor what lies beneath the tour's window (the desktop, here a plain one) is painted again.
TEST(OnboardingViews, ANewPictureWhereTheClipCoversThePagePaintsNothingBeneathTheTour) {
    onboardingtest::ClipFolder clips;
    TourView v(false, clips.path(), false, std::make_unique<MovingSquareMedia>());
    struct Desk {
        QWidget widget;
        QWidget* tour;
        explicit Desk(QWidget* view) : tour(view) {
            widget.resize(800, 820);
            widget.setAutoFillBackground(true);
            QPalette palette = widget.palette();
            palette.setColor(QPalette::Window, Qt::magenta);
            widget.setPalette(palette);
            tour->setParent(&widget);
            tour->move(40, 40);
            tour->show();
            widget.show();
        }
        ~Desk() { tour->setParent(nullptr); }  // the panel owns its window
    } desk(v.page);
    PaintLog beneath(desk.widget, false), page(*v.page, false), everything(*v.page);
    v.tour->flow().advance();  // a looping clip
    for (int i = 0; i < 60; ++i) {
        v.harness->advance(0.05);
        pump(6);
    }
    beneath.regions.clear();
    page.regions.clear();
    everything.regions.clear();
    for (int i = 0; i < 30; ++i) {
        v.harness->advance(0.05);
        pump(6);
    }
    EXPECT_GE(everything.regions.size(), 12u) << "each new picture is painted";
    // Where the pictures change (the square's places): painted on the tour alone. Anything else the window
    // system asks for (an expose where a window of an earlier test closed) may paint the others elsewhere.
    const Rect m = v.tour->mediaFrame();
    const double px = m.width() / MovingSquareMedia::kWidth, py = m.height() / MovingSquareMedia::kHeight;
    QRegion changing;
    for (int place = 0; place < MovingSquareMedia::kPlaces; ++place) {
        const Rect r = MovingSquareMedia::square(place);
        changing +=
            QRectF(m.minX() + r.minX() * px, m.minY() + r.minY() * py, r.width() * px, r.height() * py).toAlignedRect();
    }
    ASSERT_TRUE(everything.since(0).intersects(changing));
    const auto describe = [](const QRegion& r) {
        const QRect b = r.boundingRect();
        return std::to_string(b.x()) + "," + std::to_string(b.y()) + " " + std::to_string(b.width()) + "x" +
               std::to_string(b.height());
    };
    for (const QRegion& r : beneath.regions)
        EXPECT_FALSE(r.intersects(changing.translated(desk.tour->pos()))) << "the desktop beneath, at " << describe(r);
    for (const QRegion& r : page.regions)
        EXPECT_FALSE(r.intersects(changing)) << "the page around the picture, at " << describe(r);

    // A step change moves everything: the page and the desktop beneath its translucent edges are painted.
    v.tour->flow().advance();
    beneath.regions.clear();
    page.regions.clear();
    v.harness->advance(0.05);
    pump(6);
    EXPECT_FALSE(page.regions.empty());
    EXPECT_FALSE(beneath.regions.empty());
}

// At rest on a clip the page is drawn wherever the picture does not cover it whole: under the clip's rounded
// corners and fade too, and beside the clip's view, which is left out of the window's own painting. Rendered
// over nothing, every pixel inside the panel's rounded corners comes out opaque.
TEST(OnboardingViews, AtRestThePanelIsPaintedWhereverTheClipDoesNotCoverItWhole) {
    onboardingtest::ClipFolder clips;
    TourView v(false, clips.path(), false);
    v.tour->flow().advance();  // a looping clip
    v.settle();
    v.harness->advance(2);
    ASSERT_EQ(v.tour->stepTransition(), 1.0);
    for (const double scale : {1.0, 2.0}) {
        QImage image(int(OnboardingTour::kWidth * scale), int(OnboardingTour::kHeight * scale),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        v.page->render(&image);
        const int inset = int(std::ceil(OnboardingTour::kCornerRadius * scale));
        int holes = 0;
        for (int y = inset; y < image.height() - inset; ++y)
            for (int x = inset; x < image.width() - inset; ++x)
                if (qAlpha(image.pixel(x, y)) < 251) ++holes;
        EXPECT_EQ(holes, 0) << "at " << scale << "x";
    }
}

// How many pixels of two pictures of one size differ by more than `levels` in some channel.
int pixelsApart(const QImage& a, const QImage& b, int levels) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > levels) {
                    ++count;
                    break;
                }
        }
    return count;
}

// A view as the window paints it (the page: the window), at a scale, over nothing.
QImage renderPage(QWidget& widget, double scale) {
    QImage image(int(widget.width() * scale), int(widget.height() * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// A new picture of the clip is brought into the page where it differs from the one before, not scaled and
// masked whole again: what the page shows then is the page made afresh for the picture now.
TEST(OnboardingViews, APictureBroughtInWhereItChangedShowsAsThePageMadeAfresh) {
    onboardingtest::ClipFolder clips;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        TourView v(false, clips.path(), false, std::make_unique<MovingSquareMedia>());
        v.tour->flow().advance();  // a looping clip
        for (int i = 0; i < 60; ++i) {
            v.harness->advance(0.05);
            pump(6);
            if (i % 7 == 0) renderPage(*v.page, scale);  // paints between some pictures, not all
        }
        onboarding_views::TourMediaView fresh(*v.tour);
        fresh.resize(v.clip->size());
        const QImage shown = renderPage(*v.clip, scale), afresh = renderPage(fresh, scale);
        EXPECT_LE(test::worstChannelDifference(shown, afresh), 1);
    }
}

// On a desktop zoomed out the clip's view is smaller than its band, which it paints shrunk: what it keeps
// is made at a pixel a point there, and shrunk as it is drawn. The toolkit's painter takes a picture's
// pixel ratio under one as one, so kept at the device's own scale the picture, the top bar and the
// panel's edges came out too large for their places and were cut.
TEST(OnboardingViews, OnADesktopZoomedOutThePageIsTheWholePageShrunk) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        onboardingtest::ClipFolder clips;
        TourView v(dark, clips.path(), false);
        v.settle();
        v.harness->advance(2);
        const QSize band = v.clip->size();
        const QImage whole = renderPage(*v.clip, 1);
        for (const double zoom : {0.6, 0.85}) {
            SCOPED_TRACE(zoom);
            const QSize small(int(std::lround(band.width() * zoom)), int(std::lround(band.height() * zoom)));
            v.clip->resize(small);
            QImage image(small, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            v.clip->render(&image);
            const QImage expected = whole.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Text edges come out a little softer or sharper; anything cut or misplaced is far apart.
            EXPECT_LT(pixelsApart(image, expected, 48), small.width() * small.height() / 200);
        }
        v.clip->resize(band);
    }
}

// A step change's frames, drawn from what the clip's view keeps (coarse copies of the clip's pictures,
// stretched a band at a time where the page shows them), look as the same frames painted directly from the
// sharp layers with the raster engine's own smooth stretch: the blur pulse, the slide and the page's
// cross-fade, at one and two device pixels a point, light and dark, with the program's clips.
TEST(OnboardingViews, AStepChangesFramesFromKeptCopiesLookAsADirectPaint) {
    for (const bool dark : {false, true}) {
        for (const double scale : {1.0, 2.0}) {
            TourView v(dark, kResources);
            v.settle();
            renderPage(*v.page, scale);  // the page on screen before the change, whose picture slides out
            v.tour->flow().advance();
            for (int frame = 0; frame <= 36; ++frame) {
                if (frame % 3 == 0) {
                    SCOPED_TRACE(::testing::Message() << (dark ? "dark" : "light") << " at " << scale << "x, frame "
                                                      << frame << " of the change, blur " << v.tour->blurRadius());
                    const QImage first = renderPage(*v.page, scale);
                    const QImage kept = renderPage(*v.page, scale);
                    EXPECT_EQ(first, kept) << "the same moment drawn again from what was kept";
                    qt::DirectLayers direct;
                    const QImage painted = renderPage(*v.page, scale);
                    // The clip's picture is masked at its own pixels before it is brought to the coarse size
                    // rather than after, and the stretch and its opacity round as the raster engine's do not
                    // (its smooth stretch takes coarser steps between pixels): a few levels, up to a dozen at
                    // a few sharp edges of the clip.
                    EXPECT_LE(test::worstChannelDifference(kept, painted), 12);
                    EXPECT_LE(pixelsApart(kept, painted, 4), kept.width() * kept.height() / 1000);
                    if (frame == 9)
                        kept.save(QString::fromStdString(
                            (shotDir() / ("onboarding-step-change-" + std::string(dark ? "dark" : "light") + "-" +
                                          std::to_string(int(scale)) + "x.png"))
                                .string()));
                }
                v.harness->advance(1.0 / 60);
            }
            EXPECT_EQ(v.tour->blurRadius(), 0.0) << "the pulse is over";
        }
    }
}

// A second step change during the first one's blur pulse: the picture that slides out is the one last
// shown, though while blurred it was drawn from its coarse copies alone.
TEST(OnboardingViews, AStepChangeDuringTheBlurSlidesOutThePictureLastShown) {
    onboardingtest::ClipFolder clips;
    TourView v(false, clips.path(), false);  // fake clips: 2 s, 20 one-pixel pictures of 0.1 s, each its own blue
    v.settle();
    v.tour->flow().advance();
    for (int frame = 0; frame < 21; ++frame) {
        v.harness->advance(1.0 / 60);
        renderPage(*v.page, 2);
    }
    ASSERT_GT(v.tour->blurRadius(), 1.0) << "still blurred";
    const VideoFrame* shown = v.tour->player().currentFrame();
    ASSERT_NE(shown, nullptr);
    const QColor last = QColor::fromRgba(shown->argb[0]);
    ASSERT_NE(last, QColor::fromRgba(v.tour->player().currentFrame()->argb[0] & 0xFFFFFF00u))
        << "a picture after the first";

    v.tour->flow().advance();
    ASSERT_EQ(v.tour->stepTransition(), 0.0);
    const Rect m = v.tour->mediaFrame();
    for (const double scale : {2.0, 1.0}) {
        // At the change's first moment the picture that leaves still covers its place whole.
        const QImage page = renderPage(*v.page, scale);
        const QColor centre = page.pixelColor(int(m.midX() * scale), int((m.minY() + m.height() * 0.4) * scale));
        EXPECT_EQ(centre, last) << "at " << scale << "x";
    }
}

TEST(OnboardingViews, TheExampleWalksTheTourToItsEnd) {
    const ExampleRun run = runExample("views-onboarding.json", shotDir() / "script");
    ASSERT_EQ(run.status, app::kScriptOk) << run.err;
    const std::vector<json>& lines = run.lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["status"]["onboarding"], "firstLaunch");
    EXPECT_FALSE(lines[2]["status"].contains("onboarding")) << "finished and closed";
    const json& window = lines[1]["ui"][0];
    EXPECT_EQ(window["window"], "Welcome Tour") << "named as a screen reader names it";
    EXPECT_EQ(window["frame"][1], json::parse("[720, 740]"));

    // The grant moved the tour on by itself: the third picture is the modifier step.
    const QImage shot = run.shot("tour-3-modifier.png");
    ASSERT_FALSE(shot.isNull());
    const double left = window["frame"][0][0].get<double>() + 12, top = window["frame"][0][1].get<double>() + 12;
    const QColor media = shot.pixelColor(int(left + 360), int(top + 200));
    const QColor panel = shot.pixelColor(int(left + 3), int(top + 300));
    EXPECT_GT(distance(media, panel), 60) << "a frame of the clip is drawn";
}

}  // namespace
}  // namespace qv::test
