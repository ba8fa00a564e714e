/*
 * Stores a colour scheme as dynamic properties on a widget and looks it up through the parent
 * chain.
 */
#include "platform/qt/view_style.h"

#include <QVariant>

namespace qv::qt {

namespace {
constexpr const char* kDarkProperty = "qvDarkAppearance";
constexpr const char* kContrastProperty = "qvIncreasedContrast";
}  // namespace

void setColorScheme(QWidget* widget, ColorScheme scheme) {
    if (!widget) return;
    widget->setProperty(kDarkProperty, scheme.dark);
    widget->setProperty(kContrastProperty, scheme.increasedContrast);
    widget->update();
}

ColorScheme colorSchemeOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant dark = w->property(kDarkProperty);
        // Both properties are set together, so the dark one alone tells whether a scheme is here;
        // a stored false still ends the walk.
        if (dark.isValid()) return {dark.toBool(), w->property(kContrastProperty).toBool()};
    }
    return {};
}

}  // namespace qv::qt
