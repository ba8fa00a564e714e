#pragma once
// Text properties of other clients (titles, class names) arrive as bytes typed by an atom: UTF8_STRING is
// UTF-8, STRING is ISO 8859-1 (what old clients put in WM_NAME, "Café" as the bytes "Caf\xE9"), and
// COMPOUND_TEXT is the X Consortium's ISO 2022 form. Each is decoded by its type into valid UTF-8 here, at
// the edge, so the program's model never holds bytes its stores cannot write.

#include <xcb/xcb.h>

#include <string>
#include <string_view>

namespace qv::x11 {

enum class TextEncoding { utf8, latin1, compoundText, unknown };

// `bytes` decoded as `encoding`, into valid UTF-8 (what cannot be decoded becomes U+FFFD). NUL bytes stay:
// WM_CLASS holds two names separated by one.
std::string decodeText(std::string_view bytes, TextEncoding encoding);

// Compound text: ASCII and the right half of ISO 8859-1 at the start; ISO 8859 right halves, the 94×94 sets
// of Chinese, Japanese and Korean, UTF-8 segments and extended segments naming their character set as the
// escape sequences designate them; direction markers dropped.
std::string decodeCompoundText(std::string_view bytes);

// What a property's type says of its text. UTF8_STRING (the connection's `utf8Atom`) and STRING need no
// request; any other type is named by the server, one round trip, so only an unusual title pays it.
TextEncoding textEncodingOf(xcb_connection_t* c, xcb_atom_t type, xcb_atom_t utf8Atom);

// The value of a text property (format 8) decoded by its type, trailing NULs removed; empty for a missing
// property or any other format.
std::string propertyText(xcb_connection_t* c, const xcb_get_property_reply_t* reply, xcb_atom_t utf8Atom);

}  // namespace qv::x11
