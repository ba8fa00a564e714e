#pragma once
// The pointer's look during the live drags: the closed hand while a window is moved and the diagonal
// resize cursor of the grabbed corner while it is resized. On systems before 15 the two diagonal cursors
// are the platform's private window-resize cursors, looked up once on first use; where one is missing the
// crosshair stands in for the rest of the program's life.
//
// Main thread only.

#include <optional>

#include "platform/services.h"

namespace qv {

class CursorManager {
public:
    enum class CursorKind {
        closedHand,
        diagonalNorthWestSouthEast,
        diagonalNorthEastSouthWest,
        resizeLeftRight,
        resizeUpDown,
        arrow,
    };

    // The private class methods that hold the diagonal cursors before system 15.
    static constexpr const char* kNorthWestSouthEastSelector = "_windowResizeNorthWestSouthEastCursor";
    static constexpr const char* kNorthEastSouthWestSelector = "_windowResizeNorthEastSouthWestCursor";

    // `appearance` tells the system version; without it the current system is assumed.
    explicit CursorManager(Cursors& cursors, const Appearance* appearance = nullptr);
    // The running program's cursors (see `ProgramWide`).
    static CursorManager& shared();

    void setCursor(CursorKind kind);

    // The platform cursor a kind stands for now (looks a diagonal cursor up on first use).
    qv::CursorKind platformCursor(CursorKind kind);

private:
    qv::CursorKind storedDiagonal(std::optional<qv::CursorKind>& slot, qv::CursorKind wanted, const char* selector);
    bool hasFrameResizeCursors() const;

    Cursors& cursors_;
    const Appearance* appearance_;
    std::optional<qv::CursorKind> northWestSouthEastCursor_;
    std::optional<qv::CursorKind> northEastSouthWestCursor_;
};

const char* rawValue(CursorManager::CursorKind kind);

}  // namespace qv
