// Titles of real clients decoded by their property's type: an old client's Latin-1 WM_NAME and a compound
// text one reach the program as the text they are, so a workspace captured with them in front is stored
// and read back after a restart.

#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/shared/text_encoding.h"
#include "platform/shared/user_defaults.h"
#include "platform/x11/x11_text_decode.h"
#include "test_folder.h"
#include "workspaces/workspace_manager.h"
#include "workspaces/workspace_store.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

// Tests text decoding at two levels. A table hands bytes and an encoding straight to the decoder,
// then a fixture test puts such titles on real X windows and follows them through a capture, the
// workspace store, a defaults file and a second store. In the second test the windows must be
// listed before one is focused and captured, and the titles of the last capture are what the
// reread workspace is compared with.
const std::string R(kReplacementCharacter);

TEST(X11TextDecode, EachPropertyTypeIsDecodedIntoUtf8) {
    using x11::TextEncoding;
    const struct {
        const char* what;
        // A std::string, not a char pointer, because one row holds a NUL that would end a C
        // string. That row passes its length: 4 + 1 + 4 = 9 bytes in, and 5 + 1 + 5 = 11 out,
        // since each E9 becomes two bytes.
        std::string bytes;
        TextEncoding encoding;
        std::string expected;
    } cases[] = {
        {"Latin-1 STRING", "Caf\xE9", TextEncoding::latin1, "Caf\xC3\xA9"},
        {"UTF8_STRING", "Caf\xC3\xA9", TextEncoding::utf8, "Caf\xC3\xA9"},
        {"broken UTF8_STRING", "Caf\xE9", TextEncoding::utf8, "Caf" + R},
        {"an unknown type", "Caf\xE9", TextEncoding::unknown, "Caf" + R},
        {"compound text in its initial Latin-1 state", "Caf\xE9", TextEncoding::compoundText, "Caf\xC3\xA9"},
        {"compound text switching to Greek", "\x1B-F\xE1\xE2 \x1B-A\xE9", TextEncoding::compoundText,
         "\xCE\xB1\xCE\xB2 \xC3\xA9"},
        {"compound text with Japanese in GR", "\x1B$)B\xC6\xFC\xCB\xDC!", TextEncoding::compoundText,
         "\xE6\x97\xA5\xE6\x9C\xAC!"},
        {"compound text with Japanese in GL", "\x1B$(B\x46\x7C\x4B\x5C\x1B(B!", TextEncoding::compoundText,
         "\xE6\x97\xA5\xE6\x9C\xAC!"},
        {"compound text with Korean", "\x1B$)C\xC7\xD1", TextEncoding::compoundText, "\xED\x95\x9C"},
        {"compound text with a UTF-8 segment", "a\x1B%G\xE2\x82\xAC\x1B%@b", TextEncoding::compoundText,
         "a\xE2\x82\xAC"
         "b"},
        {"compound text with an extended segment",
         std::string("\x1B%/1\x80\x8C"
                     "iso8859-15\x02\xA4",
                     18) +
             "!",
         TextEncoding::compoundText, "\xE2\x82\xAC!"},
        {"compound text with direction markers",
         "\x9B"
         "2]abc\x9B]",
         TextEncoding::compoundText, "abc"},
        {"compound text with an unknown set", "\x1B-Zx\xE1y", TextEncoding::compoundText, "x" + R + "y"},
        {"compound text cut inside an escape", "ab\x1B$", TextEncoding::compoundText, "ab" + R},
        {"a class name pair keeps its separator", std::string("caf\xE9\0Caf\xE9", 9), TextEncoding::compoundText,
         std::string("caf\xC3\xA9\0Caf\xC3\xA9", 11)},
    };
    for (const auto& c : cases) {
        const std::string decoded = x11::decodeText(c.bytes, c.encoding);
        EXPECT_EQ(decoded, c.expected) << c.what;
        // Checked apart from the equality, so a row that fails also tells whether the decoder
        // broke UTF-8 or only chose other text.
        EXPECT_TRUE(isValidUtf8(decoded)) << c.what;
    }
}

// Asks the server for the atom and blocks until the reply comes. The 0 is only-if-exists turned
// off, so a name the server has not met yet is created; without a reply the result is
// XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    // XCB replies are malloc'ed and owned by the caller, hence free as the deleter.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

TEST_F(X11Test, AWorkspaceCapturedWithALatin1TitleInFrontIsStoredAndSurvivesARestart) {
    // An old client: WM_NAME of type STRING holding "Café" in Latin-1, and no _NET_WM_NAME.
    const xcb_window_t cafe = probe_->createWindow(Rect(120, 100, 320, 240), "Caf\xE9", std::nullopt, std::nullopt);
    // Another writes compound text: Greek alpha and beta.
    const xcb_window_t greek = probe_->createWindow(Rect(520, 300, 320, 240), "later", std::nullopt, std::nullopt);
    const std::string compound = "\x1B-F\xE1\xE2";
    // Replacing the property changes its type along with its bytes, and the type is what names the
    // encoding. In format 8 the length counts bytes, here 5, with no terminating NUL.
    xcb_change_property(probe_->connection(), XCB_PROP_MODE_REPLACE, greek, XCB_ATOM_WM_NAME,
                        internAtom(probe_->connection(), "COMPOUND_TEXT"), 8, static_cast<uint32_t>(compound.size()),
                        compound.data());
    probe_->sync();
    ASSERT_TRUE(world_->runUntil([&] { return listed(cafe) && listed(greek); }));
    focus(cafe);

    workspaces::WorkspaceManager& manager = *world_->program().workspaces().manager;
    workspaces::Workspace workspace;
    std::set<std::string> titles;
    // Each try captures afresh and clears the titles first, so once the wait ends the titles and
    // the workspace both come from the same capture.
    ASSERT_TRUE(world_->runUntil([&] {
        const workspaces::CaptureResult captured = manager.captureWorkspace();
        titles.clear();
        // A window without a title adds nothing, and equal titles count once.
        for (const auto& r : captured.windows)
            if (r.windowTitle) titles.insert(*r.windowTitle);
        workspace.windows = captured.windows;
        workspace.capturedTopology = captured.capturedTopology;
        // Only the Greek title ends the wait; the Latin-1 one is then looked for in that same
        // capture.
        return titles.count("\xCE\xB1\xCE\xB2") > 0;
    })) << "the compound-text title never arrived decoded";
    EXPECT_TRUE(titles.count("Caf\xC3\xA9")) << "the Latin-1 title was not decoded";
    workspace.id = Uuid::random();
    workspace.name = "Caf\xC3\xA9 Desk";
    workspaces::WorkspaceStore& store = *world_->program().workspaces().store;
    // A false result means the workspace was added.
    ASSERT_FALSE(store.add(workspace));

    // The stored list, written to a defaults file and read at the next start.
    UserDefaults& defaults = *world_->services().defaults;
    const auto data = defaults.data(workspaces::WorkspaceStore::kDefaultsKey);
    ASSERT_TRUE(data) << "the workspace list was not saved";
    test::TestFolder folder("x11-titles");
    {
        // The inner scope destroys this object before the file is opened again, so the second
        // store has to work from what reached the disk.
        FileUserDefaults file(folder / "defaults.json");
        file.set(workspaces::WorkspaceStore::kDefaultsKey, *data);
        ASSERT_TRUE(file.lastWriteSucceeded());
    }
    FileUserDefaults reopened(folder / "defaults.json");
    workspaces::WorkspaceStore restarted(reopened, [] { return 0.0; });
    ASSERT_FALSE(restarted.unreadableDataKey());
    // Looked up by the random id given above, not by name.
    const auto back = restarted.workspace(workspace.id);
    ASSERT_TRUE(back) << "the workspace is gone after the restart";
    EXPECT_EQ(back->name, "Caf\xC3\xA9 Desk");
    std::set<std::string> backTitles;
    for (const auto& r : back->windows)
        if (r.windowTitle) backTitles.insert(*r.windowTitle);
    // Compares the whole sets, so a title lost, added or altered on the way fails here, while
    // window order does not matter.
    EXPECT_EQ(backTitles, titles);
}

}  // namespace
}  // namespace qv::x11test
