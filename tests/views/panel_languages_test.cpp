// The program's views in the languages whose texts run longest (German, French, Turkish, …) and widest
// (Japanese, Chinese, Korean): the settings panel with each section open and scrolled through, and every
// other view that places text (each step of the tour, the restore toast, the game with and without its
// card, the layout picker, the custom-layout editor, a tab bar). Every text drawn fits the box it is drawn
// in, set the way the Qt host sets it, so none is cut short by the painter, none runs into another and none
// leaves its window; every text looked up is in the language's table.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/app_test_support.h"
#include "app/settings_panel.h"
#include "layouts/custom_layout_editor.h"
#include "layouts/layout_picker_manager.h"
#include "layouts/layout_picker_panel.h"
#include "layouts/custom_layout_store.h"
#include "layouts/layout_reference.h"
#include "platform/shared/user_defaults.h"
#include "onboarding/onboarding_test_support.h"
#include "onboarding/onboarding_step.h"
#include "onboarding/onboarding_tour.h"
#include "panel/popover_root.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/symbols.h"
#include "platform/kit/text_metrics.h"
#include "sections/section_factory.h"
#include "settings/app_settings.h"
#include "settings/localization.h"
#include "tabgroups/tab_bar_overlay_manager.h"
#include "tabgroups/tab_bar_view.h"
#include "tilefall/tilefall_game.h"
#include "tilefall/tilefall_random.h"
#include "tilefall/tilefall_view.h"
#include "workspaces/restore_toast.h"
#include "qt_test_support.h"
#include "test_paths.h"

#include <nlohmann/json.hpp>
#include <fstream>
#include <map>

namespace qv::test {
namespace {

// The card sits inside the panel's frame with this margin for its shadow on the left and right.
constexpr double kCardMargin = 12;
// Half a point: less than any glyph, more than rounding between the layout and the painter.
constexpr double kTolerance = 0.5;

struct PanelWorld {
    apptest::AppWorld w;

    PanelWorld() {
        w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
        w.addWindow(Rect(100, 100, 800, 600), "A");
        w.startAndSettle();
        w.openSettingsPanel();
    }
    app::SettingsPanelController& controller() { return w.settingsPanel(); }
    panel::PanelView& view() { return controller().view(); }
    const sim::SimPanel& shown() {
        const sim::SimPanel* panel = w.shownPanel("popoverPanel");
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    void open(panel::PopoverSection section) {
        if (view().root().openSection() != section) view().root().toggleSection(section);
        w.loop.advance(1.0);
    }
    void scroll(panel::PopoverSection section, double offset) {
        view().scrollChamber(section, offset);
        w.loop.advance(0.2);
    }
};

const QPaintDevice& device() {
    static QImage image = [] {
        QImage i(4, 4, QImage::Format_ARGB32_Premultiplied);
        i.setDevicePixelRatio(2);
        return i;
    }();
    return image;
}

// Where a text's ink lies: its lines, as wide as the widest, placed in its box by its alignment and
// centred vertically, as the painter sets them.
Rect inkOf(const DrawCommand& c, const qt::FittedText& fitted) {
    const QFontMetricsF metrics(fitted.font, &device());
    double width = 0;
    for (const QString& line : fitted.lines) width = std::max(width, metrics.horizontalAdvance(line));
    const Rect box = c.rect.standardized();
    const double height = fitted.lines.size() == 1 ? std::min(box.height(), metrics.height())
                                                   : fitted.lineSpacing * static_cast<double>(fitted.lines.size());
    const double x = c.alignment == DrawCommand::Alignment::leading  ? box.minX()
                     : c.alignment == DrawCommand::Alignment::center ? box.midX() - width / 2
                                                                     : box.maxX() - width;
    return Rect(x, box.midY() - height / 2, width, height);
}

bool overlaps(const Rect& a, const Rect& b) {
    return std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()) > kTolerance &&
           std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()) > kTolerance;
}

// The texts of a display list that the painter cuts short, that reach out of `window` or that run into one
// another, one line each.
std::vector<std::string> cutTexts(const DisplayList& list, const Rect& window) {
    std::vector<std::string> out;
    std::vector<std::pair<std::string, Rect>> inks;
    for (const DrawCommand& c : list) {
        if (c.kind != DrawCommand::Kind::text || c.text.empty()) continue;
        const qt::FittedText fitted = qt::fitText(&device(), c);
        const Rect box = c.rect.standardized();
        std::ostringstream line;
        if (fitted.cut) {
            const QFontMetricsF metrics(qt::textFont(&device(), c.fontSize, c.fontWeight), &device());
            line << "\"" << c.text << "\" needs " << metrics.horizontalAdvance(QString::fromStdString(c.text))
                 << " pt on one line, is cut in a box " << box.width() << " × " << box.height() << " pt (up to "
                 << c.maxLines << " lines, shrinking to " << c.minimumScale << ")";
        }
        const Rect ink = inkOf(c, fitted);
        if (!fitted.cut && (box.maxX() > window.maxX() + kTolerance || box.minX() < window.minX() - kTolerance ||
                            ink.maxY() > window.maxY() + kTolerance || ink.minY() < window.minY() - kTolerance))
            line << "\"" << c.text << "\" lies at " << describe(box) << ", beyond its window " << describe(window);
        for (const auto& [other, otherInk] : inks)
            if (overlaps(ink, otherInk)) line << "\"" << c.text << "\" runs into \"" << other << "\"";
        inks.emplace_back(c.text, ink);
        if (!line.str().empty()) out.push_back(line.str());
    }
    return out;
}

// In the settings panel: within the card, which sits inside the panel with a margin for its shadow.
std::vector<std::string> cutTexts(const DisplayList& list, double panelWidth) {
    return cutTexts(list, Rect(kCardMargin, -1e6, panelWidth - 2 * kCardMargin, 2e6));
}

size_t textCount(const DisplayList& list) {
    size_t n = 0;
    for (const DrawCommand& c : list) n += c.kind == DrawCommand::Kind::text && !c.text.empty() ? 1 : 0;
    return n;
}

void save(const QImage& image, const std::string& name) {
    const std::filesystem::path& folder = pictureFolder();
    EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG"));
}

QImage paint(const sim::SimPanel& panel) {
    QImage image(static_cast<int>(panel.frame().width() * 2), static_cast<int>(panel.frame().height() * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(120, 130, 150));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    qt::paintDisplayList(painter, panel.content());
    return image;
}

class PanelLanguages : public ::testing::TestWithParam<AppLanguage> {};

TEST_P(PanelLanguages, NoTextIsCutOffWithAnySectionOpenAndScrolledThrough) {
    qtApp();
    const AppLanguage language = GetParam();
    PanelWorld p;
    p.w.program->localization().setLanguage(language);
    p.w.loop.advance(0.1);
    // The panel shows the language: no row keeps its English title.
    ASSERT_FALSE(p.view().elements().empty());
    bool english = false;
    for (const auto& e : p.view().elements()) english = english || e.name == "Snapping & Tiling";
    EXPECT_EQ(english, language == AppLanguage::en) << rawValue(language);

    for (const auto& info : panel::allPopoverSections()) {
        SCOPED_TRACE(std::string(rawValue(language)) + " " + info.rawValue);
        p.open(info.section);
        ASSERT_EQ(p.view().root().openSection(), info.section);
        EXPECT_EQ(p.shown().frame().width(), 308);
        EXPECT_GT(textCount(p.shown().content()), 8u) << "the section drew its rows";
        save(paint(p.shown()), std::string("panel-") + rawValue(language) + "-" + info.rawValue + ".png");
        std::set<std::string> cut;
        const auto measure = [&] {
            // A chamber leaves the rows scrolled out of sight out of its drawing; scrolling through it in
            // steps shorter than the chamber shows every row whole at least once.
            for (double offset = 0;; offset += 120) {
                p.scroll(info.section, offset);
                for (const auto& line : cutTexts(p.shown().content(), p.shown().frame().width())) cut.insert(line);
                if (p.view().chamberScrollOffset(info.section) < offset) break;
            }
            p.scroll(info.section, 0);
        };
        measure();
        // Then every group the section folds away: each closed disclosure inside it opened in turn (opening
        // one may close another, so each is measured in its own state).
        std::set<std::string> opened;
        for (;;) {
            const auto elements = p.view().elements();
            const auto closed = std::find_if(elements.begin(), elements.end(), [&](const AccessibleNode& e) {
                return e.parent >= 0 && e.role == "button" && e.checked == false && e.press && !opened.contains(e.name);
            });
            if (closed == elements.end()) break;
            opened.insert(closed->name);
            closed->press();
            p.w.loop.advance(0.6);
            measure();
        }
        for (const auto& line : cut) ADD_FAILURE() << line;
    }
}

// A German row title longer than the room a menu row's value leaves it ("Minimieren-Taste" beside its
// choice) is set at the size of the titles around it, on as many lines as it needs, not shrunk to one.
TEST(PanelRowTitles, AMenuRowsLongTitleIsSetAsLargeAsItsNeighbours) {
    qtApp();
    PanelWorld p;
    p.w.program->localization().setLanguage(AppLanguage::de);
    p.w.program->sections().services().minimizeButtonName = WindowServer::MinimizeButtonName::minimizeButton;
    p.w.program->settings().setTabYellowButtonBehavior(TabYellowButtonBehavior::keepGroupRestoreIndividually);
    p.w.loop.advance(0.1);
    ASSERT_NE(p.w.shownPanel("popoverPanel"), nullptr);
    p.open(panel::PopoverSection::tabGroups);
    std::map<std::string, double> sizes;
    for (double offset = 0;; offset += 120) {
        p.scroll(panel::PopoverSection::tabGroups, offset);
        for (const DrawCommand& c : p.shown().content())
            for (const char* title :
                 {"Minimieren-Taste", "Nach dem Auflösen", "Leistenposition", "Beim Gruppieren anordnen"})
                if (c.kind == DrawCommand::Kind::text && c.text == title) {
                    const qt::FittedText fitted = qt::fitText(&device(), c);
                    EXPECT_FALSE(fitted.cut) << title;
                    sizes[title] = fitted.font.pointSizeF();
                }
        if (p.view().chamberScrollOffset(panel::PopoverSection::tabGroups) < offset) break;
    }
    ASSERT_EQ(sizes.size(), 4u) << "a row is not drawn";
    for (const auto& [title, size] : sizes) EXPECT_EQ(size, sizes["Nach dem Auflösen"]) << title;
}

// A built-in layout's name, shown without its "Layout:" head, begins as a name does, with a capital where the
// language has them ("Links breit + 2 rechts", "Grille de 4"), as its neighbours "Mitte im Fokus" and "3 Spalten"
// do: a table that writes a small letter after the colon shows a tile among capitals beginning with one.
TEST_P(PanelLanguages, EveryBuiltInLayoutsShortNameBeginsWithACapital) {
    PanelWorld p;
    p.w.program->localization().setLanguage(GetParam());
    InMemoryUserDefaults defaults;
    const CustomLayoutStore store{defaults, [] { return 1.0; }};
    for (const WindowLayout layout : allWindowLayouts()) {
        const QString name = QString::fromStdString(LayoutReference::builtin(layout).shortDisplayName(store));
        ASSERT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.front().isLower()) << name.toStdString();
    }
    if (GetParam() == AppLanguage::de) {
        EXPECT_EQ(LayoutReference::builtin(WindowLayout::threeLeftWide).shortDisplayName(store),
                  "Links breit + 2 rechts");
    }
}

DrawCommand placed(const Rect& box, const std::string& s, double size, int weight,
                   DrawCommand::Alignment alignment = DrawCommand::Alignment::center) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::text;
    c.rect = box;
    c.text = s;
    c.fontSize = size;
    c.fontWeight = weight;
    c.alignment = alignment;
    return c;
}

// The tour's texts as its window draws them: the text commands of its page. For the permission other than
// the tour has it (the card granted, before the grant comes), the page's texts with the card laid out so.
DisplayList tourTexts(const OnboardingTour& tour, bool granted) {
    using A = DrawCommand::Alignment;
    DisplayList out;
    if (granted == tour.flow().isAccessibilityGranted()) {
        for (const DrawCommand& c : tour.displayList())
            if (c.kind == DrawCommand::Kind::text) out.push_back(c);
        return out;
    }
    const OnboardingStep step = tour.flow().currentStep();
    const OnboardingTour::PageText page = tour.pageText(step);
    out.push_back(placed(page.title.frame, page.title.text, 28, 600));
    for (const auto& line : page.subtitle) out.push_back(placed(line.frame, line.text, 14, 400));
    const OnboardingTour::CardLayout card = OnboardingTour::cardLayout(step, granted, tour.hasTrackpad());
    for (const auto& line : card.statusTitle) out.push_back(placed(line.frame, line.text, 13, 600, A::leading));
    for (const auto& line : card.statusPath) out.push_back(placed(line.frame, line.text, 11, 400, A::leading));
    if (card.button) out.push_back(placed(card.button->frame, card.button->text, 12, 600));
    for (const auto& line : card.note) out.push_back(placed(line.frame, line.text, 11, 400));
    for (const auto& line : card.toggleTitle) out.push_back(placed(line.frame, line.text, 13, 500, A::leading));
    out.push_back(placed(OnboardingTour::primaryButtonFrame(), tour.primaryButtonText().text, 13, 500));
    return out;
}

constexpr int kCardButtonClearance = 4;

// Where the tour's card and its parts lie: below the page's texts, above the primary button, its button
// and texts inside it and apart.
std::vector<std::string> tourCardProblems(OnboardingStep step, bool granted, bool trackpad) {
    std::vector<std::string> out;
    const OnboardingTour::PageText page = OnboardingTour::pageText(step, trackpad);
    const OnboardingTour::CardLayout card = OnboardingTour::cardLayout(step, granted, trackpad);
    const Rect primary = OnboardingTour::primaryButtonFrame();
    if (card.card == OnboardingCard::none) return out;
    if (card.frame.minY() < page.bottom) out.push_back("the card starts above the page's texts end");
    // A drawn card flush with the button reads as one block with it (the button's shadow lies on the card);
    // the chips' card is drawn as its chips and note only, whose line keeps its own room under the glyphs.
    const bool boxed = card.card == OnboardingCard::accessibilityStatus || card.card == OnboardingCard::tabGroupsToggle;
    if (card.frame.maxY() > primary.minY() - (boxed ? kCardButtonClearance : 0))
        out.push_back("the card comes within " + std::to_string(boxed ? kCardButtonClearance : 0) +
                      " pt of the primary button: " + describe(card.frame));
    const auto inside = [&](const Rect& r, const char* what) {
        if (r.minX() < card.frame.minX() - kTolerance || r.maxX() > card.frame.maxX() + kTolerance ||
            r.minY() < card.frame.minY() - kTolerance || r.maxY() > card.frame.maxY() + kTolerance)
            out.push_back(std::string(what) + " leaves the card: " + describe(r));
    };
    if (card.button) {
        inside(card.button->frame, "the settings button");
        if (card.buttonTruncated) out.push_back("the settings button's title is elided: " + card.button->text);
        for (const auto* lines : {&card.statusTitle, &card.statusPath})
            for (const auto& line : *lines)
                if (overlaps(line.frame, card.button->frame))
                    out.push_back("\"" + line.text + "\" lies under the settings button");
    }
    for (const auto* lines : {&card.statusTitle, &card.statusPath, &card.toggleTitle})
        for (const auto& line : *lines) inside(line.frame, line.text.c_str());
    if (page.titleTruncated) out.push_back("the title is elided: " + page.title.text);
    return out;
}

// What a language's table holds, by key.
std::map<std::string, std::string> stringTable(AppLanguage language) {
    std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "resources" / "strings" /
                     (std::string(language == AppLanguage::system ? "en" : rawValue(language)) + ".json"));
    std::map<std::string, std::string> out;
    const nlohmann::json table = nlohmann::json::parse(in);
    for (const auto& [key, value] : table.items()) out[key] = value.get<std::string>();
    return out;
}

QImage paintList(const DisplayList& list, Size size, const QColor& background) {
    QImage image(static_cast<int>(size.width * 2), static_cast<int>(size.height * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    qt::paintDisplayList(painter, list);
    return image;
}

// Every view but the settings panel (above), in the language: each step of the tour (its permission
// card waiting and granted), the restore toast with each of its messages, the game playing, paused and
// over, the layout picker, the custom-layout editor (toolbar, hints, rulers, info label, slot menu), a
// tab bar and a dragged tab's ghost. The pictures of the tour's pages and of the game are written as the panel's are.
TEST_P(PanelLanguages, EveryOtherViewShowsItsTextsWhole) {
    qtApp();
    const AppLanguage language = GetParam();
    const std::string code = rawValue(language);
    std::map<std::string, std::string> lookedUp;
    setLookupObserver([&](std::string_view key, std::string_view english) { lookedUp[std::string(key)] = english; });
    PanelWorld p;
    p.w.program->localization().setLanguage(language);
    p.w.loop.advance(0.1);

    struct View {
        std::string name;
        DisplayList texts;
        Rect window;
        std::vector<std::string> problems;
    };
    std::vector<View> views;

    // The tour, step by step.
    onboardingtest::FakeMedia media{p.w.loop};
    bool granted = false;
    OnboardingTour::Services services;
    services.runLoop = &p.w.loop;
    services.settings = &p.w.settings();
    services.media = &media;
    services.resources = std::filesystem::path(QV_SOURCE_DIR) / "resources";
    services.isAccessibilityGranted = [&] { return granted; };
    services.trackpadAvailable = [] { return true; };
    OnboardingTour tour(OnboardingMode::help, services);
    const Rect page(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight);
    for (int i = 0; i < 8; ++i) {
        if (i > 0) tour.flow().advance();
        p.w.loop.advance(1.5);  // past the step change's animation
        const OnboardingStep step = tour.flow().currentStep();
        // The subtitle shows whole over the lines it needs, and the card starts below its last line.
        // With a trackpad and, where the step names its touches, without one.
        for (const bool trackpad : {true, false}) {
            if (!trackpad && !mentionsTrackpad(step)) continue;
            const OnboardingTour::PageText text = OnboardingTour::pageText(step, trackpad);
            std::string shown;
            for (const auto& line : text.subtitle) shown += line.text;
            std::string whole = subtitle(step, trackpad);
            std::erase(whole, ' ');
            std::erase(shown, ' ');
            EXPECT_EQ(shown, whole) << code << " step " << i + 1 << (trackpad ? "" : " without a trackpad");
            EXPECT_FALSE(text.subtitleTruncated) << code << " step " << i + 1;
            if (!trackpad) {
                EXPECT_EQ(tourCardProblems(step, false, false), std::vector<std::string>{})
                    << code << " step " << i + 1;
            }
        }
        if (OnboardingTour::card(step) == OnboardingCard::accessibilityStatus) {
            const auto waiting = OnboardingTour::cardLayout(step, false, true);
            ASSERT_TRUE(waiting.button);
            EXPECT_EQ(waiting.button->text, localized("Open Settings", "Open Settings"))
                << "the button's title shows whole";
            if (language == AppLanguage::de) {
                EXPECT_EQ(waiting.button->text, "Einstellungen öffnen");
            }
            EXPECT_GE(waiting.button->frame.width(),
                      textMetrics().advance(waiting.button->text, TextFont{12, 600, false}) + 28);
        }
        for (const bool permission : {false, true}) {
            if (permission && OnboardingTour::card(step) != OnboardingCard::accessibilityStatus) continue;
            views.push_back({"tour step " + std::to_string(i + 1) + (permission ? " granted" : ""),
                             tourTexts(tour, permission), page, tourCardProblems(step, permission, true)});
        }
        save(paintList(tour.displayList(), page.size, QColor(236, 236, 240)),
             "tour-" + code + "-step-" + std::to_string(i + 1) + ".png");
    }

    // The restore toast, with each message it shows.
    const std::pair<const char*, const char*> toasts[][2] = {
        {{"toast.tabGroup.nothingToGroup.title", "No windows to group"},
         {"toast.tabGroup.nothingToGroup.body", "Place another window over this one, then try again."}},
        {{"toast.tabGroup.disabled.title", "Tab Groups are turned off"},
         {"toast.tabGroup.disabled.body", "Turn on Tab Groups in Quorvane to group windows."}},
        {{"toast.tabGroup.excluded.title", "This app can't be grouped"},
         {"toast.tabGroup.excluded.body", "It's excluded from Tab Groups."}},
    };
    for (const auto& [title, body] : toasts) {
        const auto layout = workspaces::WorkspaceRestoreToastManager::layout(localized(title.first, title.second),
                                                                             localized(body.first, body.second));
        views.push_back({std::string("toast ") + title.first,
                         workspaces::WorkspaceRestoreToastManager::draw(layout),
                         Rect(Point{0, 0}, layout.size),
                         {}});
    }

    // The game, playing, paused and over.
    auto game = TilefallGame::create(p.w.loop, tilefallRandomMaker(11)());
    const TilefallView gameView(game, {},
                                [](std::string_view key, std::string_view english) { return localized(key, english); });
    const auto shootGame = [&](const std::string& state) {
        DisplayList list;
        gameView.draw(list, Point{0, 0}, false);
        // A second frame of the same state lays out nothing: every answer is kept.
        const size_t asked = textMetrics().measurements();
        DisplayList again;
        gameView.draw(again, Point{0, 0}, false);
        EXPECT_EQ(textMetrics().measurements(), asked) << state;
        const Rect card(0, 0, TilefallView::kWidth, TilefallView::kHeight);
        std::vector<std::string> problems;
        for (const AccessibleNode& e : gameView.elements(Point{0, 0}))
            if (e.truncated) problems.push_back("\"" + e.name + "\" is elided");
        views.push_back({"game " + state, list, card, problems});
        save(paintList(list, card.size, QColor(236, 236, 240)), "tilefall-" + code + "-" + state + ".png");
    };
    shootGame("playing");
    // The key hint: each of its hints ("↓ soft drop", one of "C hold · P pause") that fits the column
    // stands whole on one line; a Japanese one too wide breaks between its words, never inside one.
    {
        const std::vector<std::string> lines = gameView.hintLines();
        const double column = TilefallView::sideColumnFrame().width();
        const TextFont hintFont{9, 400, false};
        const auto onOneLine = [&](const std::string& piece) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(piece) != std::string::npos; });
        };
        std::stringstream written(gameView.text("tilefall.hint"));
        for (std::string line; std::getline(written, line);)
            for (size_t from = 0;;) {
                const size_t at = line.find(" · ", from);
                const std::string hint = line.substr(from, at == std::string::npos ? std::string::npos : at - from);
                if (textMetrics().advance(hint, hintFont) <= column) {
                    EXPECT_TRUE(onOneLine(hint)) << hint;
                }
                if (at == std::string::npos) break;
                from = at + std::string_view(" · ").size();
            }
        if (language == AppLanguage::ja) {
            for (const char* word : {"ソフトドロップ", "ハードドロップ", "ホールド", "一時停止"})
                EXPECT_TRUE(onOneLine(word)) << word;
        }
    }
    // The captions are upper case by the language's own rules.
    const std::map<AppLanguage, std::vector<std::string>> captions = {{AppLanguage::en, {"HOLD", "NEXT"}},
                                                                      {AppLanguage::de, {"HALTEN", "NÄCHSTER"}},
                                                                      {AppLanguage::tr, {"TUT", "SONRAKİ"}}};
    if (const auto it = captions.find(language); it != captions.end())
        for (const std::string& caption : it->second) {
            const DisplayList& list = views.back().texts;
            EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const DrawCommand& c) { return c.text == caption; }))
                << caption;
        }
    game->togglePause();
    shootGame("paused");
    game->togglePause();
    // Each drop slams the piece down on the clock; the board fills up within a few dozen.
    for (int drops = 0; drops < 200 && game->phase() != TilefallGame::Phase::gameOver; ++drops) {
        game->hardDrop();
        p.w.loop.advance(0.5);
    }
    ASSERT_EQ(game->phase(), TilefallGame::Phase::gameOver);
    shootGame("over");
    // The card reads the language: in German its title is German.
    if (language == AppLanguage::de) {
        const auto elements = gameView.elements(Point{0, 0});
        EXPECT_TRUE(std::any_of(elements.begin(), elements.end(),
                                [](const AccessibleNode& e) { return e.name == "Spiel vorbei"; }));
        EXPECT_TRUE(std::any_of(elements.begin(), elements.end(),
                                [](const AccessibleNode& e) { return e.name == "Schließen"; }));
    }

    // The layout picker's ring: its number badges, each in its item's corner.
    const ScreenRef screen = p.w.desktop.screens().screens().front();
    LayoutPickerManager& picker = p.w.program->layoutPicker();
    picker.toggle(Point{700, 450}, screen, false);
    p.w.loop.advance(1);
    ASSERT_NE(picker.pickerPanel(), nullptr);
    {
        const double size = LayoutPickerPanel::kPanelSize;
        const auto flip = [size](const Rect& r) { return Rect(r.minX(), size - r.maxY(), r.width(), r.height()); };
        View ring{"layout picker", {}, Rect(0, 0, size, size), {}};
        for (const LayoutPickerPanel::Item& item : picker.pickerPanel()->items()) {
            ring.texts.push_back(placed(flip(item.badge), item.badgeText, LayoutPickerPanel::kBadgeFont.size,
                                        LayoutPickerPanel::kBadgeFont.weight));
            if (!item.frame.contains(item.badge))
                ring.problems.push_back("badge " + item.badgeText + " leaves its item");
        }
        views.push_back(std::move(ring));
    }
    picker.dismiss(false);
    p.w.loop.advance(1);

    // The custom-layout editor: its toolbar and hints, the canvas's rulers, the info label of a selected
    // slot, the slot's menu, and the toolbar when it changes a layout that exists.
    CustomLayoutEditorWindow& editor = p.w.program->customLayoutEditor();
    const auto editorTexts = [](const EditorLayout& l, std::vector<std::string>& problems) {
        using A = DrawCommand::Alignment;
        DisplayList out;
        out.push_back(placed(l.count.frame, l.count.text, EditorLayout::kCountFont.size,
                             EditorLayout::kCountFont.weight, A::leading));
        out.push_back(placed(l.placeholder.frame, l.placeholder.text, EditorLayout::kNameFont.size,
                             EditorLayout::kNameFont.weight, A::leading));
        for (const EditorText* b : {&l.clear, &l.cancel})
            out.push_back(placed(b->frame, b->text, EditorLayout::kButtonFont.size, EditorLayout::kButtonFont.weight));
        out.push_back(placed(l.save.frame, l.save.text, EditorLayout::kSaveButtonFont.size,
                             EditorLayout::kSaveButtonFont.weight));
        for (const EditorText& line : l.hints)
            out.push_back(placed(line.frame, line.text, EditorLayout::kHintFont.size, EditorLayout::kHintFont.weight,
                                 A::leading));
        for (const EditorText* t : {&l.count, &l.placeholder, &l.clear, &l.cancel, &l.save}) {
            if (t->truncated) problems.push_back("\"" + t->text + "\" is elided");
            if (!l.toolbar.contains(t->frame)) problems.push_back("\"" + t->text + "\" leaves the toolbar");
        }
        return out;
    };
    editor.present(std::nullopt, screen);
    p.w.loop.advance(0.5);
    ASSERT_TRUE(editor.isPresenting());
    {
        SlotCanvas& canvas = *editor.canvas();
        const Rect bounds = canvas.bounds();
        const Rect window(0, 0, bounds.width(), bounds.height());
        const auto flip = [&](const Rect& r) {
            return Rect(r.minX(), bounds.maxY() - r.maxY(), r.width(), r.height());
        };
        View plain{"editor", {}, window, {}};
        plain.texts = editorTexts(editor.layout(), plain.problems);
        // The name a new layout starts with is the first thing a person reads in the field.
        const EditorLayout opened = editor.layout();
        const double nameRoom = opened.name.width() - 2 * EditorLayout::kNamePadX;
        if (textMetrics().advance(editor.currentName(), EditorLayout::kNameFont) > nameRoom)
            plain.problems.push_back("the new layout's name \"" + editor.currentName() + "\" does not fit its field");
        for (const SlotCanvas::Label& label : canvas.rulerLabels())
            plain.texts.push_back(
                placed(flip(label.box), label.text, SlotCanvas::kRulerFont.size, SlotCanvas::kRulerFont.weight));
        views.push_back(std::move(plain));

        canvas.mouseDown(Point{bounds.width() * 0.2, bounds.height() * 0.8});
        canvas.mouseDragged(Point{bounds.width() * 0.4, bounds.height() * 0.5});
        canvas.mouseDragged(Point{bounds.width() * 0.6, bounds.height() * 0.3});
        canvas.mouseUp(Point{bounds.width() * 0.6, bounds.height() * 0.3});
        ASSERT_EQ(canvas.slots().size(), 1u);
        const auto info = canvas.infoLabel();
        ASSERT_TRUE(info);
        View selected{"editor with a slot selected", {}, window, {}};
        selected.texts = editorTexts(editor.layout(), selected.problems);
        for (const SlotCanvas::Label& label : canvas.rulerLabels())
            selected.texts.push_back(
                placed(flip(label.box), label.text, SlotCanvas::kRulerFont.size, SlotCanvas::kRulerFont.weight));
        selected.texts.push_back(
            placed(flip(info->box), info->text, SlotCanvas::kInfoFont.size, SlotCanvas::kInfoFont.weight));
        views.push_back(std::move(selected));

        canvas.rightMouseDown(canvas.badgeCenter(0));
        p.w.loop.advance(0.1);
        ASSERT_TRUE(editor.slotMenu().isOpen());
        View menu{"editor's slot menu", {}, window, {}};
        editor.slotMenu().draw(menu.texts, true, Color::rgba(0, 0, 1, 1));
        for (const DrawnMenu::Level& level : editor.slotMenu().levels())
            for (const DrawnMenu::Row& row : level.rows)
                if (row.truncated) menu.problems.push_back("\"" + row.item->title + "\" is elided");
        views.push_back(std::move(menu));
        editor.closeSlotMenu();
    }
    editor.close();
    CustomLayout existing;
    existing.id = Uuid::random();
    existing.name = "Desk";
    existing.slots = {Rect(0, 0, 0.5, 1)};
    editor.present(existing, screen);
    p.w.loop.advance(0.5);
    {
        View editing{"editor changing a layout", {}, Rect(Point{0, 0}, editor.canvas()->bounds().size), {}};
        editing.texts = editorTexts(editor.layout(), editing.problems);
        views.push_back(std::move(editing));
    }
    editor.close();

    // A tab bar with an untitled tab shown, and the ghost of that tab dragged.
    {
        TabBarContent content;
        content.groupID = Uuid::random();
        content.items = {TabBarItem{{101, 1}, "", std::nullopt}, TabBarItem{{101, 2}, "Notes", std::nullopt},
                         TabBarItem{{102, 3}, "Inbox", std::nullopt}};
        TabBarView bar(content, TabBarActions{}, p.w.loop);
        bar.setSize({800, 28});
        View tabs{"tab bar", {}, Rect(0, 0, 800, 28), {}};
        for (int i = 0; i < 3; ++i) {
            const ElidedText& title = bar.layout().titles.at(static_cast<size_t>(i));
            const TextFont font = bar.titleFont(bar.pillIsActive(i));
            tabs.texts.push_back(
                placed(*bar.pillTitleRect(i), title.text, font.size, font.weight, DrawCommand::Alignment::leading));
            if (title.truncated) tabs.problems.push_back("\"" + title.text + "\" is elided");
        }
        views.push_back(std::move(tabs));
        const TabDragGhost ghost = TabDragGhost::make("", std::nullopt);
        View dragged{
            "tab ghost", {}, Rect(0, 0, TabBarOverlayManager::kGhostWidth, TabBarOverlayManager::kGhostHeight), {}};
        dragged.texts.push_back(placed(ghost.titleBox, ghost.shownTitle.text, TabDragGhost::kTitleFont.size,
                                       TabDragGhost::kTitleFont.weight, DrawCommand::Alignment::leading));
        if (ghost.shownTitle.truncated) dragged.problems.push_back("\"" + ghost.shownTitle.text + "\" is elided");
        views.push_back(std::move(dragged));
    }

    for (const View& v : views) {
        SCOPED_TRACE(code + " " + v.name);
        EXPECT_GT(textCount(v.texts), 0u);
        for (const auto& line : cutTexts(v.texts, v.window)) ADD_FAILURE() << line;
        for (const auto& line : v.problems) ADD_FAILURE() << line;
    }

    // Every text the views looked up, however they looked it up, is in the language's table.
    setLookupObserver({});
    const auto table = stringTable(language);
    const bool singulars = hasSingularForm(language == AppLanguage::system ? "en" : code);
    for (const auto& [key, english] : lookedUp) {
        if (!singulars && key.ends_with(kSingularFormSuffix)) continue;
        EXPECT_TRUE(table.count(key)) << code << ".json lacks \"" << key << "\" (" << english << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTable, PanelLanguages,
                         ::testing::Values(AppLanguage::en, AppLanguage::de, AppLanguage::fr, AppLanguage::es,
                                           AppLanguage::it, AppLanguage::ptBR, AppLanguage::zhHans, AppLanguage::ja,
                                           AppLanguage::ko, AppLanguage::tr),
                         [](const auto& info) {
                             std::string name = rawValue(info.param);
                             std::erase(name, '-');
                             return name;
                         });

// What the program writes at the moment it shows it (a recorder listening, a new workspace's name, the
// last update check's date) in the interface language: no English among the texts drawn, and a picture each
// for a look.
class MomentTexts : public ::testing::TestWithParam<AppLanguage> {};

TEST_P(MomentTexts, TheRecorderANewWorkspaceAndTheLastCheckSpeakTheInterfaceLanguage) {
    qtApp();
    const AppLanguage language = GetParam();
    const std::string code = rawValue(language);
    PanelWorld p;
    LocalizationManager& localization = p.w.program->localization();
    localization.setLanguage(language);
    p.w.loop.advance(0.1);
    const auto word = [&](const char* english) { return localization.localizedString(english, english); };
    const auto texts = [&p] {
        std::vector<std::string> out;
        for (const DrawCommand& c : p.shown().content())
            if (c.kind == DrawCommand::Kind::text && !c.text.empty()) out.push_back(c.text);
        return out;
    };
    const auto shows = [&](const std::string& part) {
        const auto all = texts();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    };
    const auto press = [&p](const std::string& name) {
        for (const auto& e : p.view().elements())
            if (e.name == name && e.press) {
                e.press();
                p.w.loop.advance(0.6);
                return true;
            }
        return false;
    };

    p.open(panel::PopoverSection::shortcuts);
    // The actions' rows sit in groups the section folds away: the first group opened shows its rows.
    for (const auto& e : p.view().elements())
        if (e.parent >= 0 && e.role == "button" && e.checked == false && e.press) {
            e.press();
            p.w.loop.advance(0.6);
            break;
        }
    ASSERT_TRUE(press(word("Record Shortcut")));
    save(paint(p.shown()), "recorder-listening-" + code + ".png");
    EXPECT_TRUE(shows(word("Type keys"))) << ::testing::PrintToString(texts());
    EXPECT_FALSE(shows("Type keys")) << ::testing::PrintToString(texts());

    p.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(press(word("Capture Current Setup")));
    save(paint(p.shown()), "new-workspace-" + code + ".png");
    const std::string name =
        formatIntegers(localization.localizedString("workspace.defaultName", "Workspace %lld"), {1});
    EXPECT_TRUE(shows(name)) << name << " in " << ::testing::PrintToString(texts());
    EXPECT_FALSE(shows("Workspace 1"));

    p.open(panel::PopoverSection::settings);
    ASSERT_TRUE(press(word("Check for Updates")));
    p.w.loop.advance(2.0);
    save(paint(p.shown()), "last-checked-" + code + ".png");
    std::string format = localization.localizedString("updates.lastChecked", "Last checked %@");
    format = format.substr(0, format.find("%@"));
    EXPECT_TRUE(shows(format)) << format << " in " << ::testing::PrintToString(texts());
    for (const char* english : {"Last checked", "Today", "today", "Yesterday", " at "})
        EXPECT_FALSE(shows(english)) << english;
}

INSTANTIATE_TEST_SUITE_P(GermanAndJapanese, MomentTexts, ::testing::Values(AppLanguage::de, AppLanguage::ja),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

// A Japanese subtitle that needs two lines takes both, whole, each as tall as the language's line; the
// page's texts end below the second, and the card below them moves down from where it sits under the
// English one-liner of the same step. The old subtitle box was a fixed 36 pt: two Japanese lines
// are taller than that, so a box that size cut the second.
TEST(TourSubtitle, ALongTwoLineSubtitleTakesTheLinesItNeedsAndTheColumnBelowMovesDown) {
    qtApp();
    PanelWorld p;
    const TextFont subtitleFont{14, 400, false};
    const auto subtitleHeight = [](const OnboardingTour::PageText& page) {
        return page.subtitle.empty() ? 0.0 : page.subtitle.back().frame.maxY() - page.subtitle.front().frame.minY();
    };
    // The English layout of every step first.
    std::map<OnboardingStep, std::pair<OnboardingTour::PageText, Rect>> english;
    for (const OnboardingStep step : kAllOnboardingSteps)
        english[step] = {OnboardingTour::pageText(step, true), OnboardingTour::cardLayout(step, false, true).frame};

    p.w.program->localization().setLanguage(AppLanguage::ja);
    p.w.loop.advance(0.1);
    std::optional<OnboardingStep> twoLines;
    for (const OnboardingStep step : kAllOnboardingSteps)
        if (OnboardingTour::pageText(step, true).subtitle.size() == 2 && english[step].first.subtitle.size() == 1 &&
            OnboardingTour::card(step) != OnboardingCard::none) {
            twoLines = step;
            break;
        }
    ASSERT_TRUE(twoLines) << "a step whose Japanese subtitle takes two lines where the English takes one";
    const OnboardingTour::PageText page = OnboardingTour::pageText(*twoLines, true);
    const std::string whole = subtitle(*twoLines, true);
    EXPECT_FALSE(page.subtitleTruncated);
    std::string shown = page.subtitle[0].text + page.subtitle[1].text, expected = whole;
    std::erase(shown, ' ');
    std::erase(expected, ' ');
    EXPECT_EQ(shown, expected) << "both lines whole, nothing elided";
    const double lineHeight = textMetrics().lineHeight(whole, subtitleFont);
    for (const auto& line : page.subtitle) EXPECT_DOUBLE_EQ(line.frame.height(), lineHeight);
    EXPECT_DOUBLE_EQ(page.subtitle[1].frame.minY(), page.subtitle[0].frame.maxY());
    EXPECT_GT(subtitleHeight(page), 36) << "more than the old fixed box holds";
    EXPECT_DOUBLE_EQ(page.bottom, page.subtitle[1].frame.maxY());

    // The card below it starts under the second line (it may give up part of its gap to keep clear of the
    // primary button, never all of it), lower than under the English one-liner.
    const Rect card = OnboardingTour::cardLayout(*twoLines, false, true).frame;
    EXPECT_GE(card.minY(), page.bottom + 4) << "the card starts below the second line";
    EXPECT_LE(card.maxY(), OnboardingTour::primaryButtonFrame().minY());
    const auto& [englishPage, englishCard] = english[*twoLines];
    EXPECT_GT(page.bottom - englishPage.bottom, lineHeight - 1) << "the page's texts grew by about a line";
    EXPECT_GT(card.minY(), englishCard.minY());
}

// Whether `lines` break inside `word`: one line ends with its head and the next begins with the rest.
bool breaksInside(const std::vector<std::string>& lines, const std::string& word) {
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        for (size_t cut = 1; cut < word.size(); ++cut) {
            const std::string head = word.substr(0, cut), tail = word.substr(cut);
            if (lines[i].size() >= head.size() &&
                lines[i].compare(lines[i].size() - head.size(), head.size(), head) == 0 &&
                lines[i + 1].compare(0, tail.size(), tail) == 0)
                return true;
        }
    return false;
}

// Japanese breaks between phrases in the tour and in the toasts, as in the game: a word such as
// "トラックパッド" stays whole on the line it starts.
TEST(JapaneseLines, TheTourAndTheToastsBreakBetweenPhrases) {
    qtApp();
    PanelWorld p;
    p.w.program->localization().setLanguage(AppLanguage::ja);
    p.w.loop.advance(0.1);
    const std::vector<std::string> words = {"トラックパッド", "ダブルクリック", "ウインドウ", "レイアウト"};
    for (const OnboardingStep step : {OnboardingStep::throwToZone, OnboardingStep::layoutPicker}) {
        std::vector<std::string> lines;
        for (const auto& line : OnboardingTour::pageText(step, true).subtitle) lines.push_back(line.text);
        ASSERT_GE(lines.size(), 2u) << "the subtitle takes two lines";
        for (const std::string& word : words) {
            EXPECT_FALSE(breaksInside(lines, word)) << word << " in\n" << lines[0] << "\n" << lines[1];
        }
    }
    const std::string body =
        "トラックパッドのジェスチャでウインドウをレイアウトに並べ、ダブルクリックで元に戻します。"
        "ウインドウが見つからないアプリはスキップしました。";
    std::vector<std::string> toast;
    for (const auto& line : workspaces::WorkspaceRestoreToastManager::layout("ワークスペース", body).bodyLines)
        toast.push_back(line.second);
    ASSERT_GE(toast.size(), 2u);
    for (const std::string& word : words) EXPECT_FALSE(breaksInside(toast, word)) << word;
}

DrawCommand text(const std::string& s, Rect box) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::text;
    c.text = s;
    c.fontSize = 13;
    c.rect = box;
    return c;
}

// The check itself: a text too long for its box is caught, as is one drawn past the card; a text that
// may wrap or shrink counts as cut only when it still does not fit.
TEST(PanelLanguagesCheck, FindsTextsTooLongForTheirBoxOrBeyondTheCard) {
    qtApp();
    const std::string longText = "Fensterabstände zwischen benachbarten Fenstern und am Bildschirmrand";
    const DrawCommand fits = text("Gaps", Rect(40, 10, 200, 18));
    const DrawCommand tooLong = text(longText, Rect(40, 10, 200, 18));
    const DrawCommand outside = text("Gaps", Rect(250, 10, 80, 18));
    EXPECT_TRUE(cutTexts({fits}, 308).empty());
    EXPECT_EQ(cutTexts({fits, tooLong}, 308).size(), 1u);
    EXPECT_EQ(cutTexts({outside}, 308).size(), 1u);
    // A title and a value on one row: apart they pass, the value's ink over the title's does not.
    DrawCommand title = text("Doppelklick rechts", Rect(40, 10, 200, 18));
    DrawCommand value = text("Maximieren", Rect(140, 10, 130, 18));
    value.alignment = DrawCommand::Alignment::trailing;
    EXPECT_TRUE(cutTexts({title, value}, 308).empty());
    value.alignment = DrawCommand::Alignment::leading;
    EXPECT_EQ(cutTexts({title, value}, 308).size(), 1u);

    // Two lines allowed, and a box tall enough for them: the text wraps and is whole.
    DrawCommand twoLines = text("Fensterabstände zwischen benachbarten Fenstern", Rect(40, 10, 200, 40));
    twoLines.maxLines = 2;
    EXPECT_TRUE(cutTexts({twoLines}, 308).empty());
    // The same in a box one line high is cut, however many lines it may take.
    DrawCommand flat = twoLines;
    flat.rect = Rect(40, 10, 240, 18);
    EXPECT_EQ(cutTexts({flat}, 308).size(), 1u);
    // Allowed to shrink to three quarters: a text a tenth too wide fits, one half again too wide does not.
    const double width =
        QFontMetricsF(qt::textFont(&device(), 13), &device()).horizontalAdvance("Gaps between windows");
    DrawCommand shrinks = text("Gaps between windows", Rect(40, 10, width / 1.1, 18));
    shrinks.minimumScale = 0.75;
    EXPECT_TRUE(cutTexts({shrinks}, 308).empty());
    shrinks.rect = Rect(40, 10, width / 1.5, 18);
    EXPECT_EQ(cutTexts({shrinks}, 308).size(), 1u);
}

// What the painter draws is what the check reads: a cut text ends in an ellipsis, a wrapped one keeps every
// character over its lines, a shrunk one is set smaller.
TEST(PanelLanguagesCheck, FittedTextIsWhatThePainterSets) {
    qtApp();
    const std::string words = "Bei Überlappung automatisch gruppieren";
    DrawCommand cut = text(words, Rect(0, 0, 80, 18));
    const qt::FittedText elided = qt::fitText(&device(), cut);
    EXPECT_TRUE(elided.cut);
    ASSERT_EQ(elided.lines.size(), 1);
    EXPECT_TRUE(elided.lines.front().endsWith(QChar(0x2026))) << elided.lines.front().toStdString();

    DrawCommand wraps = cut;
    wraps.rect = Rect(0, 0, 150, 40);
    wraps.maxLines = 3;
    const qt::FittedText wrapped = qt::fitText(&device(), wraps);
    EXPECT_FALSE(wrapped.cut);
    EXPECT_GE(wrapped.lines.size(), 2);
    EXPECT_EQ(wrapped.lines.join(' ').toStdString(), words);
    EXPECT_LE(wrapped.lineSpacing * wrapped.lines.size(), 40 + kTolerance);

    // Japanese has no spaces: it breaks between characters.
    DrawCommand japanese = text("重なったときに自動でタブにまとめる", Rect(0, 0, 120, 40));
    japanese.maxLines = 2;
    const qt::FittedText ja = qt::fitText(&device(), japanese);
    EXPECT_FALSE(ja.cut);
    EXPECT_EQ(ja.lines.size(), 2);
    EXPECT_EQ(ja.lines.join(QString()).toStdString(), japanese.text);

    DrawCommand shrinks = cut;
    shrinks.rect = Rect(
        0, 0,
        QFontMetricsF(qt::textFont(&device(), 13), &device()).horizontalAdvance(QString::fromStdString(words)) * 0.9,
        18);
    shrinks.minimumScale = 0.75;
    const qt::FittedText smaller = qt::fitText(&device(), shrinks);
    EXPECT_FALSE(smaller.cut);
    EXPECT_LT(smaller.font.pointSizeF(), qt::textFont(&device(), 13).pointSizeF());
    EXPECT_GE(smaller.font.pointSizeF(), qt::textFont(&device(), 13 * 0.75).pointSizeF());
}

}  // namespace
}  // namespace qv::test
