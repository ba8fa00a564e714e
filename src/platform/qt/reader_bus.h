#pragma once
// What the toolkit's bridge to the desktop's accessibility bus (AT-SPI) leaves untold, told on the bus by
// the program in the bridge's own words: the bridge carries a checked state's change to a screen reader but
// not an expanded one, so a section opened or closed by the keyboard would be heard as nothing at all.

#include <QAccessible>

namespace qv::qt {

// The object path the bridge gives `element` on the bus.
QString readerBusPath(QAccessibleInterface* element);

// Tells a screen reader on the bus that `element` is now expanded or collapsed (AT-SPI's
// object:state-changed:expanded), as the bridge tells a checked change. Nothing while the bridge is not on
// the bus.
void tellExpandedOnReaderBus(QAccessibleInterface* element, bool expanded);

}  // namespace qv::qt
