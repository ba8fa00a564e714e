// The view test harness on a small view of its own: a background in the system colour of its scheme, and a
// button that fades a bar in on the run loop's clock.

#include <QPainter>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include "platform/kit/animation.h"
#include "platform/sim/host/view_harness.h"
#include "platform/qt/view_style.h"
#include "qt_test_support.h"

namespace qv::test {
namespace {

// Exercises the harness from outside the widget: makeHarness passes it a factory, the factory
// builds the widget on the harness's run loop, and the tests then work through pixels, clicks,
// clock steps and control names. A click on the button starts a 0.2 second animation, each
// animator step asks for a repaint, and paintEvent draws the bar with the opacity of that moment.
// animator_ must stay declared before opacity_, since opacity_ is constructed from it.
class FadingBar final : public QWidget {
public:
    explicit FadingBar(RunLoop& loop) : animator_(loop), opacity_(animator_, 0) {
        auto* button = new QPushButton(QStringLiteral("Show"), this);
        button->setGeometry(0, 0, 60, 24);
        QObject::connect(button, &QPushButton::clicked, [this] { opacity_.animate(1, Animation::easeInEaseOut(0.2)); });
        animator_.onStep = [this] { update(); };
    }
    double opacity() const { return opacity_.value(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ColorScheme scheme = qt::colorSchemeOf(this);
        p.fillRect(rect(), qt::systemQColor(SystemColor::windowBackground, scheme));
        p.setOpacity(opacity_.value());
        p.fillRect(QRect(0, 40, width(), 20), qt::systemQColor(SystemColor::systemRed, scheme));
    }

private:
    Animator animator_;
    AnimatedValue opacity_;
};

// The factory gives the widget away as a unique_ptr, so the raw pointer stored through bar is
// borrowed and must not be used once the harness is gone. qtApp() comes first because a QWidget
// can't be created without the application object.
std::unique_ptr<qt::ViewHarness> makeHarness(ColorScheme scheme, FadingBar** bar) {
    qtApp();
    return std::make_unique<qt::ViewHarness>(qt::ViewHarness::Options{QSize(100, 60), scheme, 2.0},
                                             [bar](RunLoop& loop) {
                                                 auto view = std::make_unique<FadingBar>(loop);
                                                 *bar = view.get();
                                                 return view;
                                             });
}

TEST(ViewHarness, RendersAtTheSchemeAndScaleGiven) {
    for (const bool dark : {false, true}) {
        FadingBar* bar = nullptr;
        auto h = makeHarness({dark, false}, &bar);
        const QImage image = h->render();
        EXPECT_EQ(image.size(), QSize(200, 120)) << "two pixels per point";
        // The point (80, 30) is right of the button, which ends at x = 60, and above the bar,
        // which starts at y = 40, so the bare background shows there.
        EXPECT_EQ(h->pixel(80, 30).rgb(), qt::systemQColor(SystemColor::windowBackground, {dark, false}).rgb()) << dark;
        const auto file = h->savePng(pictureFolder(), dark ? "harness-dark" : "harness-light");
        EXPECT_FALSE(QImage(QString::fromStdString(file.string())).isNull());
    }
}

TEST(ViewHarness, AClickStartsAnAnimationThatTheVirtualClockSteps) {
    FadingBar* bar = nullptr;
    auto h = makeHarness({}, &bar);
    const QColor background = h->pixel(50, 50);
    h->click(30, 12);
    // The click has started the animation, but the clock hasn't moved yet.
    EXPECT_EQ(bar->opacity(), 0);
    h->advance(0.1);
    // 0.1 of 0.2 seconds is progress 0.5, which the easing curve turns into the expected opacity.
    EXPECT_NEAR(bar->opacity(), ease(Easing::easeInEaseOut, 0.5), 1e-9);
    const QColor half = h->pixel(50, 50);
    EXPECT_NE(half.rgb(), background.rgb());
    // In all 0.25 seconds have now passed, more than the animation lasts, and the value must rest
    // at exactly 1.
    h->advance(0.15);
    EXPECT_EQ(bar->opacity(), 1);
    EXPECT_EQ(h->pixel(50, 50).rgb(), qt::systemQColor(SystemColor::systemRed, {}).rgb());
    EXPECT_NE(half.rgb(), h->pixel(50, 50).rgb());
}

TEST(ViewHarness, DrivesAndReadsTheAccessibilityTree) {
    FadingBar* bar = nullptr;
    auto h = makeHarness({}, &bar);
    const auto ui = h->dumpUi();
    ASSERT_EQ(ui.size(), 1u) << ui;
    EXPECT_EQ(ui[0]["role"], "button");
    EXPECT_EQ(ui[0]["name"], "Show");
    EXPECT_EQ(ui[0]["frame"], nlohmann::json::parse("[[0,0],[60,24]]"));
    // An empty result means the press worked; a failure comes back as its message.
    EXPECT_EQ(h->pressUi({"Show"}), std::nullopt);
    h->advance(1);
    EXPECT_EQ(bar->opacity(), 1);
    EXPECT_EQ(h->pressUi({"Hide"}), std::optional<std::string>("no control named \"Hide\""));
    EXPECT_EQ(h->setUi({"Show"}, true), std::optional<std::string>("has no value to set"));
}

}  // namespace
}  // namespace qv::test
