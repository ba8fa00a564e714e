#pragma once
// Which colours a desktop asks its applications to draw in, as one of its settings says: a dark or a light
// scheme, or no word at all. A desktop may say it more than one way (a settings daemon's theme name, a desktop
// portal's colour scheme); the host ranks them.

#include <functional>

namespace qv {

enum class ColorSchemeWord { none, dark, light };

class DesktopColorScheme {
public:
    virtual ~DesktopColorScheme() = default;
    virtual ColorSchemeWord colorScheme() const = 0;
    // `changed` is called each time the word changes, until another is given (none: no longer).
    virtual void onColorSchemeChange(std::function<void()> changed) = 0;
};

}  // namespace qv
