#pragma once
// A screen reader's own connection to the program. The toolkit's bridge answers a reader only through the
// desktop's accessibility bus, so each of the hundreds of questions a reader asks for one key crosses the bus
// daemon twice. A reader asks every application for a connection of its own first (AT-SPI's
// GetApplicationBusAddress) and, given an address, asks everything else there, straight to the program.
// This gives it one: a private listening socket in the user's runtime folder, where only the same user may
// connect, each question answered there by the bridge as it answers it on the bus.

#include <filesystem>
#include <optional>

namespace qv::qt {

// Starts watching for the toolkit's bridge to join the bus and offers readers their own connection from
// then on. Once the application exists and before its event loop runs; `folder` is where the socket goes
// (a folder of the program's own in the user's runtime folder), nothing for none: readers then keep asking
// on the bus, as they do of any program that offers no connection.
void offerReadersTheirOwnConnection(const std::optional<std::filesystem::path>& folder);

// The folder for the socket: "quorvane" in $XDG_RUNTIME_DIR when that is a folder (not a link) of the user's
// own that no one else may enter; nothing otherwise, since another user could connect there first.
std::optional<std::filesystem::path> readerConnectionFolder();

}  // namespace qv::qt
