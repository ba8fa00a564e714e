#pragma once
// The table of client facts: each fact the model keeps of a client (its process, title, class, types, states,
// hints, frame extents, …), the properties whose change makes it stale, and how a batch reads it: every
// request of every window first, then every reply, so that a batch costs one round trip.

#include <xcb/xcb.h>

#include <vector>

#include "platform/x11/x11_client_info.h"

namespace qv::x11 {

class X11Connection;
struct X11Display;

// What a read of the facts needs: the connection, and the atoms.
struct ClientFactReader {
    xcb_connection_t* c;
    X11Connection& conn;
    const X11Display& display;
};

// The frame from the client's geometry, its parent's, the frame extents and the client's own margins.
void computeFrame(ClientGeometry& k, xcb_window_t root);

// The bits of every fact in the table.
unsigned everyClientFact();

// Reads `which` of each window, every request first. The caller takes in the events that came with the
// replies only after it has stored them, as they may be newer than what the replies answered.
std::vector<ClientInfo> readClientFacts(ClientFactReader& s, const std::vector<xcb_window_t>& windows, unsigned which);

// Copies the facts `which` of a fresh read into the model's client, and recomputes its frame.
void applyClientFacts(ClientInfo& into, const ClientInfo& read, unsigned which, xcb_window_t root);

// The facts a change of this property makes stale.
unsigned staleFactsOf(const X11Display& s, xcb_atom_t atom);

}  // namespace qv::x11
