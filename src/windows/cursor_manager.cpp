/*
 * Maps the drag code's cursor kinds to platform cursors and sets them. setCursor sends its kind
 * through platformCursor, which answers at once for the plain kinds and branches on the system
 * version for the two diagonals. Before system 15 a diagonal goes on to storedDiagonal, which
 * keeps its first answer in that diagonal's own slot, so later drags reuse it.
 */
#include "windows/cursor_manager.h"

#include "foundation/program_wide.h"
#include "platform/log.h"

namespace qv {

namespace {

const Logger& inputLog() {
    static const Logger logger("input");
    return logger;
}

}  // namespace

const char* rawValue(CursorManager::CursorKind kind) {
    switch (kind) {
        case CursorManager::CursorKind::closedHand: return "closedHand";
        case CursorManager::CursorKind::diagonalNorthWestSouthEast: return "diagonalNorthWestSouthEast";
        case CursorManager::CursorKind::diagonalNorthEastSouthWest: return "diagonalNorthEastSouthWest";
        case CursorManager::CursorKind::resizeLeftRight: return "resizeLeftRight";
        case CursorManager::CursorKind::resizeUpDown: return "resizeUpDown";
        case CursorManager::CursorKind::arrow: return "arrow";
    }
    // Reached only with a value outside the enumerators. With no default label above, a compiler
    // that checks enum switches can point out a newly added kind.
    return "arrow";
}

CursorManager::CursorManager(Cursors& cursors, const Appearance* appearance)
    : cursors_(cursors), appearance_(appearance) {}

CursorManager& CursorManager::shared() { return ProgramWide<CursorManager>::get("CursorManager"); }

// Without an appearance the answer is true, so the stored lookup is skipped entirely.
bool CursorManager::hasFrameResizeCursors() const { return !appearance_ || appearance_->osMajorVersion() >= 15; }

qv::CursorKind CursorManager::storedDiagonal(std::optional<qv::CursorKind>& slot, qv::CursorKind wanted,
                                             const char* selector) {
    // The slot is filled on both paths, crosshair included. A missing cursor is therefore logged
    // once per diagonal, and availability is not asked again for that slot.
    if (!slot) {
        if (cursors_.diagonalResizeAvailable()) {
            slot = wanted;
        } else {
            inputLog().error("Corner resize cursor %{public}s unavailable; falling back to crosshair", selector);
            slot = qv::CursorKind::crosshair;
        }
    }
    return *slot;
}

// Inside the class the bare CursorKind is the nested enum; the platform's enum needs the qv::
// prefix.
qv::CursorKind CursorManager::platformCursor(CursorKind kind) {
    switch (kind) {
        case CursorKind::closedHand: return qv::CursorKind::closedHand;
        case CursorKind::resizeLeftRight: return qv::CursorKind::resizeLeftRight;
        case CursorKind::resizeUpDown: return qv::CursorKind::resizeUpDown;
        case CursorKind::arrow: return qv::CursorKind::arrow;
        case CursorKind::diagonalNorthWestSouthEast:
            // The system's own frame-resize cursor, made afresh for each use.
            if (hasFrameResizeCursors()) return qv::CursorKind::resizeNorthWestSouthEast;
            return storedDiagonal(northWestSouthEastCursor_, qv::CursorKind::resizeNorthWestSouthEast,
                                  kNorthWestSouthEastSelector);
        case CursorKind::diagonalNorthEastSouthWest:
            if (hasFrameResizeCursors()) return qv::CursorKind::resizeNorthEastSouthWest;
            return storedDiagonal(northEastSouthWestCursor_, qv::CursorKind::resizeNorthEastSouthWest,
                                  kNorthEastSouthWestSelector);
    }
    return qv::CursorKind::arrow;
}

void CursorManager::setCursor(CursorKind kind) { cursors_.set(platformCursor(kind)); }

}  // namespace qv
