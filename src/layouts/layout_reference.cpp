/*
 * Resolves a layout reference to its names, slot rectangles and slot order, and converts it to and
 * from FavoriteLayoutRef. Each lookup branches on the kind: built-in layouts come from fixed
 * tables and functions, custom ones are looked up by id in the store at every call, and automatic
 * has a name but no slots or order. A custom id that the store doesn't have yields a fallback name
 * and nullopt for the rest, so callers must handle both.
 */
#include "layouts/layout_reference.h"

#include <numeric>

#include "layouts/custom_layout_store.h"
#include "settings/localization.h"
#include "settings/shortcut_action.h"

namespace qv {

std::string LayoutReference::displayName(const CustomLayoutStore& store) const {
    switch (kind) {
        case Kind::builtin: return localizedName(layoutAction(layout));
        case Kind::custom:
            if (auto stored = store.layout(id)) return stored->name;
            return localized("layout.customFallback", "Custom Layout");
        case Kind::automatic: return localized("layout.auto", "Auto");
    }
    return "";
}

namespace {

bool isTrimmedSpace(char32_t c) {
    // The tab and the Unicode space separators; line breaks stay.
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 character at `i`, advancing `i`.
char32_t next(const std::string& s, size_t& i) {
    // Needs i < s.size(). The lead byte's top bits give the length: EF BC 9A is three bytes and
    // decodes to 0xFF1A. A stray or cut-off byte counts as one character, so `i` moves on each
    // time and stays within the string.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

}  // namespace

// Cuts at the first colon only, ASCII or full-width: "A: B: C" gives "B: C". A name with no colon,
// or with nothing but spaces after it, comes back whole, so a non-empty name never becomes empty.
std::string shortenedLayoutName(const std::string& name) {
    size_t i = 0;
    while (i < name.size()) {
        const char32_t c = next(name, i);
        if (c == U':' || c == 0xFF1A) break;
        // Tested after the colon, so a name that ends in one leaves by the break and not here.
        if (i >= name.size()) return name;  // no colon at all
    }
    if (i > name.size() || name.empty()) return name;
    // Everything after the colon, without spaces and tabs at either end.
    std::vector<std::pair<size_t, char32_t>> chars;
    // Each character keeps its byte offset, so trimming goes by character and the cut can't split
    // a multi-byte one.
    for (size_t j = i; j < name.size();) {
        const size_t start = j;
        chars.emplace_back(start, next(name, j));
    }
    size_t first = 0, last = chars.size();
    while (first < last && isTrimmedSpace(chars[first].second)) ++first;
    while (last > first && isTrimmedSpace(chars[last - 1].second)) --last;
    if (first == last) return name;
    const size_t begin = chars[first].first;
    // The end is the offset of the first character trimmed from the tail: "Halves: Left " has its
    // text at bytes 8 to 11 and its last space at 12, so 4 bytes are taken.
    const size_t end = last < chars.size() ? chars[last].first : name.size();
    return name.substr(begin, end - begin);
}

std::string LayoutReference::shortDisplayName(const CustomLayoutStore& store) const {
    const std::string name = displayName(store);
    // A custom layout called "Work: Left" keeps its full name.
    if (kind != Kind::builtin) return name;
    return shortenedLayoutName(name);
}

std::optional<std::vector<Rect>> LayoutReference::slots(const CustomLayoutStore& store) const {
    switch (kind) {
        // The qualifier is needed: inside this class a plain `slots` finds the member functions.
        case Kind::builtin: return qv::slots(layout);
        case Kind::custom:
            if (auto stored = store.layout(id)) return stored->slots;
            return std::nullopt;
        case Kind::automatic: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<int>> LayoutReference::slotOrder(const CustomLayoutStore& store) const {
    switch (kind) {
        case Kind::builtin: return builtinSlotOrder(layout);
        case Kind::custom:
            if (auto stored = store.layout(id)) return stored->slotOrder();
            return std::nullopt;
        case Kind::automatic: return std::nullopt;
    }
    return std::nullopt;
}

std::string LayoutReference::shortDisplayName() const { return shortDisplayName(CustomLayoutStore::shared()); }
std::optional<std::vector<Rect>> LayoutReference::slots() const { return slots(CustomLayoutStore::shared()); }

// Each list holds every slot index once, so its length must match the layout's slot count. In
// fourGrid the third place goes to slot 3 and the fourth to slot 2.
std::vector<int> builtinSlotOrder(WindowLayout layout) {
    switch (layout) {
        case WindowLayout::threeRightWide: return {0, 2, 1};
        case WindowLayout::fourGrid: return {0, 1, 3, 2};
        case WindowLayout::threeRowsTopWide: return {0, 2, 1};
        case WindowLayout::threeRowsBottomWide: return {0, 1, 2};
        case WindowLayout::sixGrid: return {0, 1, 2, 5, 4, 3};
        case WindowLayout::sixGridVertical: return {0, 1, 3, 5, 4, 2};
        case WindowLayout::leftHalfRightThirds: return {0, 1, 2, 3};
        case WindowLayout::rightHalfLeftThirds: return {0, 3, 2, 1};
        case WindowLayout::topHalfBottomThirds: return {0, 3, 2, 1};
        case WindowLayout::bottomHalfTopThirds: return {0, 1, 2, 3};
        case WindowLayout::nineGrid: return {0, 1, 2, 5, 8, 7, 6, 3, 4};
        case WindowLayout::leftTwoThirdsRightThirds: return {0, 1, 2, 3};
        default: {
            // Layouts without a list of their own keep their slots' order, at whatever length
            // qv::slots gives.
            std::vector<int> identity(qv::slots(layout).size());
            std::iota(identity.begin(), identity.end(), 0);
            return identity;
        }
    }
}

// Only the field that belongs to the kind is carried over, and a kind outside the enumerators
// becomes automatic. A new kind needs a case here and in toFavoriteLayoutRef to survive a round
// trip.
LayoutReference toLayoutReference(const FavoriteLayoutRef& f) {
    switch (f.kind) {
        case FavoriteLayoutRef::Kind::builtin: return LayoutReference::builtin(f.layout);
        case FavoriteLayoutRef::Kind::custom: return LayoutReference::custom(f.id);
        case FavoriteLayoutRef::Kind::automatic: return LayoutReference::automatic();
    }
    return LayoutReference::automatic();
}

FavoriteLayoutRef toFavoriteLayoutRef(const LayoutReference& r) {
    switch (r.kind) {
        case LayoutReference::Kind::builtin: return FavoriteLayoutRef::builtin(r.layout);
        case LayoutReference::Kind::custom: return FavoriteLayoutRef::custom(r.id);
        case LayoutReference::Kind::automatic: return FavoriteLayoutRef::automatic();
    }
    return FavoriteLayoutRef::automatic();
}

}  // namespace qv
