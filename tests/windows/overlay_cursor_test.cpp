// The cursors of the live drags: the platform cursor each kind stands for, by system version, and the
// crosshair where the diagonal cursors are missing.

#include "windows/cursor_manager.h"
#include "windows/overlay_test_support.h"

namespace qv::testing {
namespace {

using Kind = CursorManager::CursorKind;

// Checks which platform cursor each kind of drag cursor ends up as. A manager gets the simulated
// cursors and a system version; for a diagonal kind it falls back to the crosshair when the
// version and the available private cursors offer nothing better, and it keeps the result of that
// lookup. The captured log shows how often the fallback was reported.
class CursorTest : public OverlayTest {
protected:
    sim::SimCursors cursors;
};

// From version 15 on a diagonal is found even without the private cursors; on 14 it depends on
// them. The two enumerations share the name CursorKind: Kind is the manager's, the qualified one
// the platform's.
TEST_F(CursorTest, EachKindSetsItsPlatformCursor) {
    struct Case {
        int os;
        bool privateCursors;
        Kind kind;
        qv::CursorKind shown;
    } cases[] = {
        {15, true, Kind::diagonalNorthWestSouthEast, qv::CursorKind::resizeNorthWestSouthEast},
        {15, true, Kind::diagonalNorthEastSouthWest, qv::CursorKind::resizeNorthEastSouthWest},
        {15, false, Kind::diagonalNorthWestSouthEast, qv::CursorKind::resizeNorthWestSouthEast},
        {14, true, Kind::diagonalNorthWestSouthEast, qv::CursorKind::resizeNorthWestSouthEast},
        {14, true, Kind::diagonalNorthEastSouthWest, qv::CursorKind::resizeNorthEastSouthWest},
        {14, false, Kind::diagonalNorthWestSouthEast, qv::CursorKind::crosshair},
        {14, false, Kind::diagonalNorthEastSouthWest, qv::CursorKind::crosshair},
        {14, true, Kind::closedHand, qv::CursorKind::closedHand},
        {14, true, Kind::resizeLeftRight, qv::CursorKind::resizeLeftRight},
        {14, true, Kind::resizeUpDown, qv::CursorKind::resizeUpDown},
        {26, true, Kind::arrow, qv::CursorKind::arrow},
    };
    for (const auto& c : cases) {
        sim::SimAppearance system;
        system.setOsMajorVersion(c.os);
        cursors.setDiagonalResizeAvailable(c.privateCursors);
        // A new manager for each case, because one that has looked up a diagonal keeps the answer.
        CursorManager manager(cursors, &system);
        manager.setCursor(c.kind);
        EXPECT_EQ(cursors.current(), c.shown) << "os " << c.os << " " << rawValue(c.kind);
    }
}

TEST_F(CursorTest, AMissingPrivateCursorIsLoggedOnceAndStaysTheCrosshair) {
    sim::SimAppearance system;
    system.setOsMajorVersion(14);
    cursors.setDiagonalResizeAvailable(false);
    CursorManager manager(cursors, &system);
    manager.setCursor(Kind::diagonalNorthWestSouthEast);
    manager.setCursor(Kind::diagonalNorthWestSouthEast);
    cursors.setDiagonalResizeAvailable(true);  // looked up once: the crosshair stays
    manager.setCursor(Kind::diagonalNorthWestSouthEast);
    EXPECT_EQ(cursors.current(), qv::CursorKind::crosshair);

    int errors = 0;
    // Matches category, level and the whole message, so that other log entries do not count. Three
    // calls must leave exactly one.
    for (const auto& r : logs->records())
        if (r.category == "input" && r.level == LogLevel::Error &&
            r.message ==
                "Corner resize cursor _windowResizeNorthWestSouthEastCursor unavailable; falling back to "
                "crosshair")
            ++errors;
    EXPECT_EQ(errors, 1);

    // The other diagonal is looked up on its own first use, and now exists.
    manager.setCursor(Kind::diagonalNorthEastSouthWest);
    EXPECT_EQ(cursors.current(), qv::CursorKind::resizeNorthEastSouthWest);
}

}  // namespace
}  // namespace qv::testing
