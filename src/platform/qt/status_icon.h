#pragma once
// The status item's pictures and menu as the toolkit shows them, on either host: its four icons drawn (and
// as a symbolic icon for a tray that colours named icons itself), a menu item's key equivalent as the
// desktop writes keys, and a menu model as a QMenu.

#include <map>
#include <memory>

#include "platform/input.h"
#include "platform/panels.h"

class QAction;
class QByteArray;
class QMenu;
class QPainter;
class QRectF;
class QColor;
class QString;
class QWidget;

namespace qv::qt {

// How a disabled program's image differs from the enabled one. `dimmed`: the same image at 70 % opacity, on
// the simulated menu bar, whose colours are the program's own. `struck`: the image at full strength with a
// stroke across it, a clear margin either side: on a tray of any colour it stands out as much as the enabled
// image does, and its shape, not its strength, tells the two apart.
enum class DisabledLook { dimmed, struck };

// Draws a status icon in `box`: enabled is the program's menu-bar image (a window with four arrows),
// disabled the same image as `disabled` says, moving and resizing the system's four-way and diagonal arrows.
void paintStatusIcon(QPainter& painter, const QRectF& box, StatusIcon icon, const QColor& color,
                     DisabledLook disabled = DisabledLook::dimmed);
// The same images as a symbolic icon (SVG), the disabled one struck: only filled shapes in one colour, at full
// strength, which a tray that recolours symbolic icons fills with its own foreground, and which stands out on
// light and dark panels alike where a tray draws the file as it is. `highlighted` lays a faint veil of that
// colour behind it.
QByteArray statusIconSvg(StatusIcon icon, bool highlighted);

// The key-equivalent text of a menu item as the desktop writes keys (keyConvention): "⌃⌥←" on the simulated
// desktop, "Ctrl+Alt+Left" on X11; empty without a key equivalent.
QString keyEquivalentText(const MenuItem& item);

// Builds a QMenu from a menu model. `chosen` maps each action that can be chosen to its item (pointers
// into `menu`, which must outlive the QMenu).
std::unique_ptr<QMenu> buildQMenu(const Menu& menu, std::map<QAction*, const MenuItem*>* chosen = nullptr,
                                  QWidget* parent = nullptr);

}  // namespace qv::qt
