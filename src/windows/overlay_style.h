#pragma once
// What the drag overlays share about their look: whether they draw dark, from the appearance chosen in
// the settings or else the program's own appearance, and the system colours they draw with.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/kit/display_commands.h"
#include "platform/panels.h"
#include "platform/services.h"
#include "settings/settings_enums.h"

namespace qv::overlay_style {

// The appearance an overlay panel is given: none (it follows the program), light or dark.
inline std::optional<AppearanceName> chosenAppearance(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::system: return std::nullopt;
        case AppearanceMode::light: return AppearanceName::aqua;
        case AppearanceMode::dark: return AppearanceName::darkAqua;
    }
    return std::nullopt;
}

// Whether a panel with that chosen appearance (none: the program's) draws dark.
inline bool isDark(std::optional<AppearanceName> chosen, const Appearance* appearance) {
    AppearanceName effective =
        chosen.value_or(appearance ? appearance->applicationAppearance() : AppearanceName::system);
    if (effective == AppearanceName::system)
        effective = appearance && appearance->systemIsDark() ? AppearanceName::darkAqua : AppearanceName::aqua;
    return effective == AppearanceName::darkAqua;
}

inline Color withAlpha(Color c, double alpha) {
    const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    return Color{(c.argb & 0x00FFFFFFu) | (a << 24)};
}

// The secondary label colour, opaque.
inline Color secondaryLabel(bool dark) { return dark ? Color{0xFFEBEBF5} : Color{0xFF3C3C43}; }
// The popover material's tint.
inline Color popoverMaterial(bool dark) { return dark ? Color{0xFF2A2A2E} : Color{0xFFF2F2F5}; }
// The system accent colour (blue).
inline Color accent() { return Color::rgba(0.0, 0.478, 1.0); }

// The overlays float above every window on every Space and never take a click or the keyboard.
inline PanelStyle overlayPanelStyle(const char* identifier, bool hasShadow) {
    PanelStyle style;
    style.nonActivating = true;
    style.ignoresMouseEvents = true;
    style.hasShadow = hasShadow;
    style.canBecomeKey = false;
    style.joinsAllSpaces = true;
    style.level = 3;  // floating
    style.identifier = identifier;
    return style;
}

// The overlays' drawing: a rounded panel of material with a thin border, and a rounded icon on a soft
// shadow.
inline void appendRoundedPanel(DisplayList& list, const Rect& bounds, double radius, Color fill, double borderWidth,
                               Color border) {
    list.push_back(fillCommand(bounds, radius, fill));
    list.push_back(strokeCommand(bounds, radius, border, borderWidth));
}

inline void appendShadow(DisplayList& list, const Rect& rect, double radius, double blur, Color color) {
    list.push_back(shadowCommand(rect, radius, blur, color));
}

// An application icon: a rounded square with corners of 22 % of its width, its shadow `drop` pt lower.
inline void appendIcon(DisplayList& list, const Rect& frame, Color image, double drop, double blur, Color shadow) {
    const double radius = frame.width() * 0.22;
    appendShadow(list, frame.offsetBy(0, drop), radius, blur, shadow);
    list.push_back(fillCommand(frame, radius, image));
}

}  // namespace qv::overlay_style
