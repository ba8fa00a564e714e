/*
 * Tells docks by type, whether their struts count, and brings both strut properties to one form of
 * twelve numbers.
 */
#include "platform/x11/x11_struts.h"

#include <algorithm>

#include "platform/x11/x11_client_info.h"

namespace qv::x11 {

bool namesDock(std::span<const xcb_atom_t> types, xcb_atom_t dockType) {
    return dockType != XCB_ATOM_NONE && std::find(types.begin(), types.end(), dockType) != types.end();
}

bool strutHolds(bool hidden, uint32_t desktop, uint32_t currentDesktop) {
    return showsOnDesktop(hidden, desktop, currentDesktop);
}

std::optional<Strut> strutOf(std::span<const uint32_t> partial, std::span<const uint32_t> plain, double width,
                             double height) {
    if (partial.size() == 12) {
        Strut s{};
        std::copy(partial.begin(), partial.end(), s.begin());
        return s;
    }
    if (plain.size() != 4) return std::nullopt;
    // On a 1920 × 1080 screen the widths 0, 0, 30, 0 give a top band 30 pixels high from x 0 to
    // 1919; the side bands run from 0 to 1079.
    return Strut{double(plain[0]),
                 double(plain[1]),
                 double(plain[2]),
                 double(plain[3]),
                 0,
                 height - 1,
                 0,
                 height - 1,
                 0,
                 width - 1,
                 0,
                 width - 1};
}

}  // namespace qv::x11
