/*
 * Checks the log from format string to sink: how printf-style formats with system log decorations
 * become text, and what a record holds when it arrives. The LogFormat tests call the formatter
 * directly and touch no shared state. The LogTest ones go through Logger into the process-wide
 * sink, which the fixture replaces before a test and puts back afterwards. Damaged input is
 * covered as closely as good input: wrong, missing or surplus arguments, odd specifiers, huge
 * widths and broken UTF-8.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/log.h"

using qv::CapturingLogSink;
using qv::Log;
using qv::Logger;
using qv::LogLevel;

namespace {

template <typename... A>
std::string fmt(std::string_view format, const A&... a) {
    // Wraps each argument with its own type, which is how the formatter can convert a mismatched
    // one by what it really is.
    return qv::formatLogMessage(format, {qv::log_detail::toArg(a)...});
}

// A scoped enum does not convert to int by itself, so it shows that the argument wrapper handles
// enums.
enum class Tint { red = 3 };

// Installs a capturing sink for one test and puts the previous one back.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the replacement, or TearDown would put the capturing sink back.
        previous_ = Log::sink();
        Log::setSink(capture_);
    }
    void TearDown() override {
        Log::setSink(previous_);
        Log::setSubsystem("");
    }
    // GoogleTest builds a new fixture object for each test, so the records start empty.
    std::shared_ptr<CapturingLogSink> capture_ = std::make_shared<CapturingLogSink>();
    std::shared_ptr<qv::LogSink> previous_;
};

}  // namespace

TEST(LogFormat, PrintfConversionsWithTheSystemLogDecorations) {
    const std::string name = "Notes";
    const char* null = nullptr;
    EXPECT_EQ(fmt("Moved %{public}s to %{public}@", name, "zone"), "Moved Notes to zone");
    EXPECT_EQ(fmt("%{private}s", name), "Notes");
    EXPECT_EQ(fmt("%{bool}d/%{bool}d/%{BOOL}d/%{bool}d", true, false, true, 7), "true/false/YES/true");
    EXPECT_EQ(fmt("%.*f s", 2, 3.14159), "3.14 s");
    // Each star takes an argument ahead of the value: 8 is the width, 3 the precision and 2.5 the
    // number, giving "2.500" padded to eight places.
    EXPECT_EQ(fmt("[%*.*f]", 8, 3, 2.5), "[   2.500]");
    EXPECT_EQ(fmt("[%-*d]", 4, 7), "[7   ]");
    EXPECT_EQ(fmt("%ld-finger swipe", 3L), "3-finger swipe");
    EXPECT_EQ(fmt("%lld %zu %jd", int64_t{-9000000000}, size_t{12}, intmax_t{-1}), "-9000000000 12 -1");
    EXPECT_EQ(fmt("%u", 4000000000u), "4000000000");
    EXPECT_EQ(fmt("AXError %d.", -25204), "AXError -25204.");
    // "%%" prints one percent sign and takes no argument.
    EXPECT_EQ(fmt("%.1f%%", 99.95), "100.0%");
    EXPECT_EQ(fmt("%5s|%-5s|%.2s", "ab", "cd", "xyz"), "   ab|cd   |xy");
    EXPECT_EQ(fmt("%x %X %o %#x", 255, 255, 8, 255), "ff FF 10 0xff");
    EXPECT_EQ(fmt("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(fmt("%s", null), "(null)");
    EXPECT_EQ(fmt("%d", Tint::red), "3");
    EXPECT_EQ(fmt("%e", 1500.0), "1.500000e+03");
}

TEST(LogFormat, MismatchedArgumentsConvertByTheirOwnType) {
    EXPECT_EQ(fmt("%s", 42), "42");
    EXPECT_EQ(fmt("%d", 3.9), "3");
    EXPECT_EQ(fmt("%f", 2), "2.000000");
    EXPECT_EQ(fmt("%d", "text"), "0");
    // Doubles without an integer value must not reach an integer conversion as they are.
    EXPECT_EQ(fmt("%d", std::nan("")), "0");
    // Too large for 64 bits, so the result stops at the highest signed value.
    EXPECT_EQ(fmt("%d", 1e300), "9223372036854775807");
    // A negative number shown unsigned wraps at the width its length modifier names.
    EXPECT_EQ(fmt("%x", -1), "ffffffff");
    // Without a length modifier the width is 32 bits: -1 becomes 4294967295, which is 2^32 - 1.
    EXPECT_EQ(fmt("%u", -1), "4294967295");
    EXPECT_EQ(fmt("%hhx", -1), "ff");
    EXPECT_EQ(fmt("%lx", -1L), "ffffffffffffffff");
}

TEST(LogFormat, MissingArgumentsPrintAsNullOrZero) {
    EXPECT_EQ(fmt("%s and %d"), "(null) and 0");
    EXPECT_EQ(fmt("%{bool}d"), "false");
    // The missing precision counts as 0 and so does the value, hence "0" and not "0.000000".
    EXPECT_EQ(fmt("%.*f"), "0");
    EXPECT_EQ(fmt("%s %s", "one"), "one (null)");
    EXPECT_EQ(fmt("no specifiers", 1, 2), "no specifiers");
}

TEST(LogFormat, OddSpecifiersAreCopiedAndConsumeNoArgument) {
    // "%n" is copied as text and stores nothing, and the 5 is left for the "%d" after it.
    EXPECT_EQ(fmt("%n%d", 5), "%n5");
    EXPECT_EQ(fmt("%k %s", "x"), "%k x");
    EXPECT_EQ(fmt("100%"), "100%");
    EXPECT_EQ(fmt("%{public", 1), "%{public");
    EXPECT_EQ(fmt("%l"), "%l");
    EXPECT_EQ(fmt("%***d|%d", 1), "%***d|1");
}

TEST(LogFormat, TextArgumentsKeepTheirLength) {
    const char buffer[] = "window-title-and-more";
    // The view ends after "window" with no NUL there, so reading on to the buffer's end would
    // print the whole title.
    const std::string_view view(buffer, 6);
    EXPECT_EQ(fmt("[%s]", view), "[window]");
    EXPECT_EQ(fmt("[%.3s]", view), "[win]");
    // The explicit length 3 keeps the NUL inside the string; without it the literal would end at
    // "a".
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(fmt("%s", withNul), "a");  // the formatter stops at NUL, as printf does
}

TEST(LogFormat, HugeStarValuesAreBounded) {
    // Taken at its word, a width of 2^40 would ask for about a terabyte of padding.
    const std::string padded = fmt("%*d", uint64_t{1} << 40, 1);
    EXPECT_LT(padded.size(), 10000u);
    EXPECT_EQ(padded.back(), '1');
    EXPECT_EQ(fmt("%.*f", -3, 1.5), "1.500000");  // a negative precision counts as none
}

TEST_F(LogTest, LoggersStampCategoryLevelAndSubsystem) {
    Log::setSubsystem("com.example.q");
    Logger("window").info("Moved %{public}s", std::string("Notes"));
    Logger("input").error("Tap failed %d", -1);
    Logger("app").debug("x");
    Logger("app").notice("y");
    Logger("app").fault("z");

    const auto& r = capture_->records();
    // Must stop the test on a wrong count, because the lines below index up to 4.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].category, "window");
    EXPECT_EQ(r[0].level, LogLevel::Info);
    EXPECT_EQ(r[0].message, "Moved Notes");
    EXPECT_EQ(r[0].subsystem, "com.example.q");
    EXPECT_EQ(r[1].level, LogLevel::Error);
    EXPECT_EQ(r[2].level, LogLevel::Debug);
    // notice has no level of its own name; it arrives as Default.
    EXPECT_EQ(r[3].level, LogLevel::Default);
    EXPECT_EQ(r[4].level, LogLevel::Fault);
    EXPECT_TRUE(capture_->contains("input", "Tap failed -1"));
    EXPECT_FALSE(capture_->contains("window", "Tap failed"));

    Log::setSubsystem("");
    Logger("app").info("after");
    EXPECT_EQ(capture_->records().back().subsystem, "Dalun.Quorvane");

    const auto drained = capture_->drain();
    // The five records above and the one logged after them; draining hands them over and leaves
    // the sink empty.
    EXPECT_EQ(drained.size(), 6u);
    EXPECT_TRUE(capture_->records().empty());
}

// A message may quote raw bytes (a parser's complaint about a damaged file): every line a sink gets is UTF-8,
// each maximal ill-formed part one U+FFFD and the rest kept.
TEST_F(LogTest, EveryLineIsValidUtf8) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : {
             // E4 B8 is a correct start that breaks off, so it becomes one U+FFFD. C0 can start
             // nothing, so C0 AF gives two, and ED may not be followed by A0, so the surrogate
             // gives three. The literals are split before "e" because a hex escape would swallow
             // it as another digit.
             Case{"plain", "plain"},
             Case{"Gr\xC3\xBC\xC3\x9F"
                  "e \xE4\xB8\xAD",
                  "Gr\xC3\xBC\xC3\x9F"
                  "e \xE4\xB8\xAD"},
             Case{"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
             Case{"cut \xE4\xB8", "cut \xEF\xBF\xBD"},
             Case{"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
             Case{"surrogate \xED\xA0\x80!", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
         }) {
        Logger("layouts").error("parse error: %{public}s", c.in);
        ASSERT_FALSE(capture_->records().empty());
        EXPECT_EQ(capture_->records().back().message, "parse error: " + c.out) << c.in;
    }
    // The category is cleaned as well as the message.
    Logger(std::string("cat\xFE")).info("x");
    EXPECT_EQ(capture_->records().back().category, "cat\xEF\xBF\xBD");
}

TEST_F(LogTest, TeeForwardsToEverySinkAndStderrHonoursItsMinimum) {
    auto a = std::make_shared<CapturingLogSink>();
    auto b = std::make_shared<CapturingLogSink>();
    auto tee = std::make_shared<qv::TeeLogSink>();
    tee->add(a);
    tee->add(b);
    Log::setSink(tee);
    Logger("settings").info("saved");
    EXPECT_EQ(a->records().size(), 1u);
    EXPECT_EQ(b->records().size(), 1u);

    qv::StderrLogSink err(LogLevel::Error);
    ::testing::internal::CaptureStderr();
    // Info lies below the Error minimum, so this one must leave no trace in the captured text.
    err.write({"s", "window", LogLevel::Info, "quiet"});
    err.write({"s", "window", LogLevel::Error, "loud"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[window] error: loud\n");

    // A null sink falls back to standard error rather than dropping or crashing.
    Log::setSink(nullptr);
    EXPECT_NE(Log::sink(), nullptr);
}
