// A request the server refuses is logged by the names of the request and the error: the core ones as X names
// them, those of the extensions the backend speaks by the extension's name and the request's or error's.

#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/x11/x11_error_names.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

// Writes a value the way the expected texts need it: lower-case hex without padding, so 0 gives
// "0x0". The longest result, "0x" with eight digits and the terminator, takes 11 of the 16 bytes.
std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Holds one bare xcb connection to a server of its own, with neither the program nor a probe, so
// each error a test reads comes from a request it sent itself.
class X11ErrorNamesTest : public ::testing::Test {
protected:
    // A fatal assertion here leaves the function at once. GoogleTest then skips the test body but
    // still runs TearDown, which may find the members only partly set.
    void SetUp() override {
        std::string error;
        server_ = std::make_unique<XServer>(error, false);
        ASSERT_TRUE(error.empty()) << error;
        c_ = xcb_connect(server_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(c_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        // The names are learned on the connection the tests send on: a server assigns extensions
        // their major opcodes and first error numbers at run time, so these can't be written down
        // as constants.
        x11::X11ErrorNames::prefetch(c_);
        names_.learn(c_);
        // XFixes answers a client only once it has said which version it speaks.
        free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr));
    }
    void TearDown() override {
        // Null only if SetUp stopped before connecting; a connection that failed is not null and
        // still has to be released. This runs before the fixture's members are destroyed, so the
        // client leaves while server_ still exists.
        if (c_) xcb_disconnect(c_);
    }

    std::unique_ptr<XServer> server_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    x11::X11ErrorNames names_;
};

TEST_F(X11ErrorNamesTest, ARefusedRequestIsNamedWithItsErrorAndTheValueRefused) {
    // A window, output and segment nobody made.
    const uint32_t none = xcb_generate_id(c_);
    // Each request is sent through its checked form, so that its error goes to xcb_request_check
    // instead of the event queue.
    const struct {
        const char* what;
        // The sending is deferred: building the table sends nothing, and the loop lets each
        // request out and collects its answer before the next.
        std::function<xcb_void_cookie_t()> send;
        std::string expected;
    } cases[] = {
        {"a core request on a window that is not there",
         [&] {
             const uint32_t above = XCB_STACK_MODE_ABOVE;
             return xcb_configure_window_checked(c_, none, XCB_CONFIG_WINDOW_STACK_MODE, &above);
         },
         "BadWindow on ConfigureWindow (" + hex(none) + ")"},
        {"a core request with an atom that is none",
         [&] {
             // The window is the real root and only the property's atom is 0, so the refused value
             // reported is 0x0 and not a window's id.
             return xcb_change_property_checked(c_, XCB_PROP_MODE_REPLACE, root_, XCB_NONE, XCB_ATOM_STRING, 8, 1, "x");
         },
         "BadAtom on ChangeProperty (0x0)"},
        {"an XInput request on a window that is not there",
         [&] {
             // The request expects the mask words directly behind the header. This struct puts one
             // there, matching the mask length of 1, and the call gets a pointer to the header
             // alone.
             struct {
                 xcb_input_event_mask_t head;
                 uint32_t bits;
             } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
             return xcb_input_xi_select_events_checked(c_, none, 1, &mask.head);
         },
         "BadWindow on XInputExtension:XISelectEvents (" + hex(none) + ")"},
        {"an XFixes request on a window that is not there",
         [&] { return xcb_xfixes_select_selection_input_checked(c_, none, XCB_ATOM_PRIMARY, 0); },
         "BadWindow on XFIXES:SelectSelectionInput (" + hex(none) + ")"},
        {"a shared-memory segment that is not there", [&] { return xcb_shm_detach_checked(c_, none); },
         "MIT-SHM:BadSeg on MIT-SHM:Detach (" + hex(none) + ")"},
        {"a shape request on a window that is not there",
         [&] {
             const xcb_rectangle_t r{0, 0, 1, 1};
             return xcb_shape_rectangles_checked(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                                                 none, 0, 0, 1, &r);
         },
         "BadWindow on SHAPE:Rectangles (" + hex(none) + ")"},
        {"a request of a known extension the backend never sends: its number",
         [&] { return xcb_shape_offset_checked(c_, XCB_SHAPE_SK_INPUT, none, 0, 0); },
         "BadWindow on SHAPE:" + std::to_string(XCB_SHAPE_OFFSET) + " (" + hex(none) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Waits for the server's verdict: null if the request was accepted, otherwise an error the
        // caller must free.
        xcb_generic_error_t* error = xcb_request_check(c_, c.send());
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(error, nullptr) << "the server took it";
        EXPECT_EQ(names_.describe(*error), c.expected);
        free(error);
    }
}

TEST_F(X11ErrorNamesTest, AnExtensionsOwnErrorIsNamedByItsExtension) {
    const xcb_randr_output_t none = xcb_generate_id(c_);
    xcb_generic_error_t* error = nullptr;
    // A request with a reply hands its error back through the last argument. The reply is then
    // null, which free accepts.
    free(xcb_randr_get_output_info_reply(c_, xcb_randr_get_output_info(c_, none, XCB_CURRENT_TIME), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(names_.describe(*error), "RANDR:BadOutput on RANDR:GetOutputInfo (" + hex(none) + ")");
    free(error);
}

// A window gone before a request about it arrived happens whenever a client closes one: said where a
// developer looks. Any other refusal is a fault a user should see, told by its names and its connection.
TEST_F(X11ErrorNamesTest, ANonRoutineErrorIsToldAtErrorLevelByItsNamesAndAWindowGoneOnlyAtDebugLevel) {
    auto capture = std::make_shared<CapturingLogSink>();
    const auto previous = Log::sink();
    Log::setSink(capture);
    // Puts the earlier sink back when the scope ends, also when a fatal assertion returns from the
    // middle of the loop.
    struct Restore {
        std::shared_ptr<LogSink> sink;
        ~Restore() { Log::setSink(sink); }
    } restore{previous};
    const uint32_t none = xcb_generate_id(c_);
    const struct {
        const char* what;
        std::function<xcb_void_cookie_t()> send;
        LogLevel level;
        std::string names;
    } cases[] = {
        {"a window gone",
         [&] {
             const uint32_t above = XCB_STACK_MODE_ABOVE;
             return xcb_configure_window_checked(c_, none, XCB_CONFIG_WINDOW_STACK_MODE, &above);
         },
         LogLevel::Debug, "BadWindow on ConfigureWindow (" + hex(none) + ")"},
        {"a drawable gone", [&] { return xcb_poly_point_checked(c_, 0, none, 0, 0, nullptr); }, LogLevel::Debug,
         "BadDrawable on PolyPoint (" + hex(none) + ")"},
        {"an atom that is none",
         [&] {
             return xcb_change_property_checked(c_, XCB_PROP_MODE_REPLACE, root_, XCB_NONE, XCB_ATOM_STRING, 8, 1, "x");
         },
         LogLevel::Error, "BadAtom on ChangeProperty (0x0)"},
        {"a shared-memory segment that is not there", [&] { return xcb_shm_detach_checked(c_, none); }, LogLevel::Error,
         "MIT-SHM:BadSeg on MIT-SHM:Detach (" + hex(none) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xcb_generic_error_t* error = xcb_request_check(c_, c.send());
        ASSERT_NE(error, nullptr) << "the server took it";
        // Drops whatever was logged up to here, so the count below covers just what tell writes
        // for this case.
        capture->clear();
        names_.tell(c_, *error, "the test's connection");
        free(error);
        // Fatal, since front() on an empty list is undefined. Exactly one record also rules out
        // the same error being told at two levels.
        ASSERT_EQ(capture->records().size(), 1u);
        EXPECT_EQ(capture->records().front().category, "x11");
        EXPECT_EQ(capture->records().front().level, c.level);
        EXPECT_EQ(capture->records().front().message, "X error on the test's connection: " + c.names);
    }
}

// The desktop's own connection: a client the window manager lists is gone before the program asks to hear
// of it, as happens when one closes at once, and the refusal that comes back is logged by its names.
TEST_F(X11Test, ARefusedRequestOfTheProgramIsLoggedByItsNames) {
    // The sink is installed after SetUp, so the program is already running and its start-up lines
    // are not captured. The guard below restores the old sink before TearDown takes the program
    // down.
    auto capture = std::make_shared<CapturingLogSink>();
    const auto previous = Log::sink();
    Log::setSink(capture);
    struct Restore {
        std::shared_ptr<LogSink> sink;
        ~Restore() { Log::setSink(sink); }
    } restore{previous};

    xcb_connection_t* c = probe_->connection();
    const char* name = "_NET_CLIENT_LIST_STACKING";
    // The 0 asks the server to create the atom if it does not exist yet, so a successful reply
    // carries a usable atom.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t stacking = atom->atom;
    free(atom);
    // An id is reserved but no window is created with it, which to the server is the same as a
    // window already destroyed.
    const xcb_window_t gone = xcb_generate_id(c);
    // Appending one 32-bit item keeps the windows the manager has listed and adds the absent one
    // behind them. Replacing the property would make the real windows vanish from the list as
    // well.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, probe_->root(), stacking, XCB_ATOM_WINDOW, 32, 1, &gone);
    probe_->sync();

    // ChangeWindowAttributes is the core request by which a client selects a window's events, so
    // the refusal expected is that of the program's attempt to watch the listed window.
    const std::string expected = "BadWindow on ChangeWindowAttributes (" + hex(gone) + ")";
    // The program has to run to notice the changed property, send its request and receive the
    // error, so the wait pumps it until the line appears or the time is up.
    const bool logged = world_->runUntil([&] { return capture->contains("x11", expected); });
    // Collected for the failure message alone: it shows which x11 lines came in place of the
    // expected one.
    std::string lines;
    for (const LogRecord& r : capture->records())
        if (r.category == "x11") lines += r.message + "\n";
    EXPECT_TRUE(logged) << "expected \"" << expected << "\"; the x11 lines:\n" << lines;
}

}  // namespace
}  // namespace qv::x11test
