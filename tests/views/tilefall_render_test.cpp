// The game's panel as the desktop window draws it, in light and dark: a new game, a game in progress with
// its landing outline, the pause card and the game-over card. The pictures are written to
// QV_SCREENSHOT_DIR (or the test program's own folder) as tilefall-<state>-<scheme>.png, cut to the panel.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop_fixture.h"
#include "platform/notification_center.h"
#include "platform/sim/sim_services.h"
#include "tilefall/tilefall_window.h"

namespace qv::test {
namespace {

class TilefallRender : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        window->resize(window->viewport().sizeForScale(1.0));
        pump(30);
        TilefallWindow::Services s;
        s.runLoop = &loop;
        s.notifications = &center;
        s.screens = &desktop->screens();
        s.application = &application;
        s.monitors = &desktop->appEventMonitors();
        s.panels = panels.get();
        s.isDark = [this] { return dark; };
        s.makeRandom = tilefallRandomMaker(11);
        game = TilefallWindow::create(s);
    }
    void TearDown() override {
        game.reset();
        DesktopFixture::TearDown();
    }

    // The panel's rectangle in the rendered window (scale 1).
    QRect panelRect() const {
        const Rect ax = ScreenSpace::of(desktop->screens()).toAccessibility(ScreenRect(game->panel()->frame())).rect;
        return QRect(static_cast<int>(kOffset + ax.minX()), static_cast<int>(kOffset + ax.minY()), 400, 562);
    }
    // A point of the card (card coordinates) in the rendered window.
    QPoint cardPoint(Point p) const {
        return panelRect().topLeft() + QPoint(static_cast<int>(22 + p.x), static_cast<int>(22 + p.y));
    }
    QImage shoot(const std::string& name) {
        pump(40);
        const QImage shot = window->render().copy(panelRect());
        const std::filesystem::path& folder = pictureFolder();
        EXPECT_TRUE(shot.save(QString::fromStdString((folder / ("tilefall-" + name + ".png")).string()), "PNG"));
        return window->render();
    }
    void waitForLanding() {
        ASSERT_TRUE(waitUntil([&] { return !game->game()->isSlamming(); }));
    }

    NotificationCenter center;
    sim::SimApplication application{&center};
    bool dark = false;
    std::shared_ptr<TilefallWindow> game;
};

TEST_F(TilefallRender, NewGameInProgressPausedAndOverInBothSchemes) {
    for (bool scheme : {false, true}) {
        dark = scheme;
        const std::string suffix = dark ? "dark" : "light";
        game->present(desktop->screens().screens().front());
        TilefallGame& g = *game->game();
        g.togglePause();  // hold the clock still for the pictures
        g.togglePause();
        const QImage fresh = shoot("new-game-" + suffix);
        const QColor boardBackground = fresh.pixelColor(cardPoint({16 + 5, 52 + 220}));

        // Three pieces dropped at the sides, the fourth held in the air over its outline.
        g.move(-3);
        g.hardDrop();
        waitForLanding();
        g.move(3);
        g.hardDrop();
        waitForLanding();
        g.rotate(TilefallTurn::clockwise);
        g.hardDrop();
        waitForLanding();
        g.togglePause();
        g.togglePause();
        const QImage playing = shoot("in-progress-" + suffix);
        // A locked tile in the bottom row shows its shape's colour at its middle.
        const auto& bottom = g.board().grid[19];
        const auto column =
            std::find_if(bottom.begin(), bottom.end(), [](auto& c) { return c.has_value(); }) - bottom.begin();
        ASSERT_LT(column, 10);
        const QColor tile = playing.pixelColor(cardPoint({16 + 22.0 * column + 11, 52 + 22 * 19 + 11}));
        const Color expected = tilefallShapeColor(*bottom[column]);
        EXPECT_NEAR(tile.red(), (expected.argb >> 16) & 0xFF, 3);
        EXPECT_NEAR(tile.green(), (expected.argb >> 8) & 0xFF, 3);
        // The landing outline's stroke differs from the empty board beside it.
        const TilefallPiece ghost = g.ghostPiece();
        const TilefallCell cell = ghost.cells()[0];
        const QColor stroke = playing.pixelColor(cardPoint({16 + 22.0 * cell.column + 1.5, 52 + 22.0 * cell.row + 11}));
        EXPECT_NE(stroke.rgb(), boardBackground.rgb());

        g.togglePause();
        const QImage paused = shoot("paused-" + suffix);
        const QColor card = paused.pixelColor(cardPoint({16 + 110, 52 + 190}));
        EXPECT_NE(card.rgb(), playing.pixelColor(cardPoint({16 + 110, 52 + 190})).rgb());
        g.togglePause();

        while (g.phase() != TilefallGame::Phase::gameOver) {
            g.hardDrop();
            waitForLanding();
        }
        shoot("game-over-" + suffix);
        game->close();
        pump(20);
    }
}

}  // namespace
}  // namespace qv::test
