/*
 * Covers the settings store from single values to the file on disk. The first tests use an
 * in-memory store to pin down how a stored value converts when it is read as another type, and how
 * values map to tagged and plain JSON. The rest write through one file-backed instance and open
 * another on the same path, so what they read must have passed through the file. Much of that part
 * feeds in files that are broken, huge, linked or not files at all, and checks that the user's
 * content is kept and the start goes on.
 */
#include <gtest/gtest.h>

#include "platform/scoped_env.h"
#include "test_folder.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ends_within.h"
#include "platform/log.h"
#include "platform/shared/files.h"
#include "platform/shared/user_defaults.h"

namespace fs = std::filesystem;
using qv::Data;
using qv::Date;
using qv::DefaultsArray;
using qv::DefaultsValue;
using qv::FileUserDefaults;
using qv::InMemoryUserDefaults;

namespace {

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readDefaultsFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what is there, but creates no folder and reports no failure; tests must make the parent
// folder first.
void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Each test gets paths only. Neither the quorvane folder nor the file is created here, so a test
// that wants an existing file has to build both.
class FileDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        file_ = dir_ / "quorvane" / "defaults.json";
    }
    qv::test::TestFolder folder_{"defaults"};
    fs::path dir_, file_;
};

}  // namespace

// ------------------------------------------------------------------------------------------ typed reads

TEST(UserDefaults, StringArrayAndDataReadsTellAbsentFromWrongTypeOnlyThroughHasObject) {
    InMemoryUserDefaults d;
    d.set("s", "text");
    d.set("n", 3);
    d.set("a", std::vector<std::string>{"x", "y"});
    // A list with one string and one number, for the check below that a list is read whole or not
    // at all.
    d.set("mixed", DefaultsArray{DefaultsValue("x"), DefaultsValue(1)});
    d.set("blob", qv::dataFromString("{}"));
    d.set("when", Date{12.5});

    EXPECT_EQ(d.string("s"), "text");
    // A number is not turned into text on reading, although text may be turned into a number.
    EXPECT_EQ(d.string("n"), std::nullopt);
    EXPECT_EQ(d.stringArray("a"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(d.stringArray("mixed"), std::nullopt);  // one non-string element spoils the list
    EXPECT_EQ(d.stringArray("s"), std::nullopt);
    EXPECT_EQ(d.data("blob"), qv::dataFromString("{}"));
    EXPECT_EQ(d.data("s"), std::nullopt);  // text is not data
    EXPECT_EQ(d.date("when"), Date{12.5});
    EXPECT_EQ(d.date("n"), std::nullopt);

    // The key holds a number, so string and date both gave nothing for it; hasObject is what tells
    // this apart from a key that is not there.
    EXPECT_TRUE(d.hasObject("n"));
    EXPECT_FALSE(d.hasObject("absent"));
    EXPECT_EQ(d.string("absent"), std::nullopt);
}

TEST(UserDefaults, BooleanConversions) {
    struct Case {
        DefaultsValue stored;
        std::optional<bool> expected;
    };
    // Numbers are true unless zero, while strings must match a known word whatever the case. Hence
    // the number 2 is true but the string "2" has no answer, and a leading space is enough to
    // spoil " yes".
    const Case cases[] = {
        {true, true},
        {false, false},
        {0, false},
        {2, true},
        {-1, true},
        {0.0, false},
        {0.25, true},
        {"YES", true},
        {"yes", true},
        {"True", true},
        {"1", true},
        {"NO", false},
        {"false", false},
        {"0", false},
        {"maybe", std::nullopt},
        {"", std::nullopt},
        {" yes", std::nullopt},
        {"2", std::nullopt},
        {qv::dataFromString("1"), std::nullopt},
        {DefaultsArray{DefaultsValue(true)}, std::nullopt},
        {Date{1}, std::nullopt},
    };
    for (const auto& c : cases) {
        InMemoryUserDefaults d;
        d.set("k", c.stored);
        EXPECT_EQ(d.boolean("k"), c.expected) << c.stored.toTaggedJson().dump();
        // The plain getter folds "no answer" into false, so "maybe" and "NO" look alike through
        // it.
        EXPECT_EQ(d.boolForKey("k"), c.expected.value_or(false));
    }
    InMemoryUserDefaults empty;
    EXPECT_EQ(empty.boolean("k"), std::nullopt);
    EXPECT_FALSE(empty.boolForKey("k"));
}

TEST(UserDefaults, NumberConversionsTakeOnlyWholeDecimalStrings) {
    struct Case {
        DefaultsValue stored;
        std::optional<double> expected;
    };
    // A string counts only if all of it is an optional sign followed by decimal digits. "007"
    // gives 7, but "12 " and "1e3" give nothing rather than the 12 or 1 that a prefix parser would
    // return.
    const Case cases[] = {
        {true, 1.0},
        {false, 0.0},
        {int64_t{-12}, -12.0},
        {0.8, 0.8},
        {"42", 42.0},
        {"-7", -7.0},
        {"+3", 3.0},
        {"007", 7.0},
        {"1.5", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"0x1A", std::nullopt},
        {"1e3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {Date{3}, std::nullopt},
        {qv::dataFromString("5"), std::nullopt},
    };
    for (const auto& c : cases) {
        InMemoryUserDefaults d;
        d.set("k", c.stored);
        EXPECT_EQ(d.number("k"), c.expected) << c.stored.toTaggedJson().dump();
        // Here a missing answer becomes 0.0, the same as a stored false.
        EXPECT_EQ(d.doubleForKey("k"), c.expected.value_or(0.0));
    }
}

TEST(UserDefaults, IntegerReadsKeepEveryBitAndSaturateInsteadOfOverflowing) {
    // This is 9007199254740993. Taken through a double it would come back as 9007199254740992, so
    // integers, and strings holding them, must be read without that detour.
    constexpr int64_t big = (int64_t{1} << 53) + 1;  // not representable as a double
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    struct Case {
        DefaultsValue stored;
        std::optional<int64_t> expected;
    };
    // Values outside the range stop at its nearer end: 1e30 and infinity give the maximum.
    // Fractions are cut toward zero, so -2.7 gives -2, and NaN has no integer at all. The string
    // "2.5" is refused even though the number 2.5 would be cut.
    const Case cases[] = {
        {big, big},
        {std::to_string(big), big},
        {"9223372036854775807", max},
        {"99999999999999999999", max},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
        {1e30, max},
        {-2.7, -2},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), max},
        {true, 1},
        {"2.5", std::nullopt},
    };
    for (const auto& c : cases) {
        InMemoryUserDefaults d;
        d.set("k", c.stored);
        EXPECT_EQ(d.integer("k"), c.expected) << c.stored.toTaggedJson().dump();
    }
}

TEST(UserDefaults, InMemoryCountsWritesAndRemovalsPerKey) {
    InMemoryUserDefaults d;
    d.set("a", 1);
    d.set("a", 1);
    d.removeObject("a");
    d.set("b", true);
    // Setting the same value again counts, and so does a removal: two sets and one removal make 3.
    EXPECT_EQ(d.writeCount("a"), 3);
    EXPECT_EQ(d.writeCount("b"), 1);
    EXPECT_EQ(d.writeCount("c"), 0);
    EXPECT_EQ(d.totalWrites(), 4);
    // Key a still has its count but no value, so it is not listed.
    EXPECT_EQ(d.keys(), std::vector<std::string>{"b"});
}

// -------------------------------------------------------------------------------------------- JSON forms

TEST(UserDefaults, TaggedJsonRoundTripsEveryType) {
    Data binary = {0x00, 0xFF, 0x10, 0x80, 0x7F};
    // The data values of 0, 1, 2 and 5 bytes end differently in base64, with no padding, two
    // signs, or one, and each form has to decode to the same bytes.
    const DefaultsValue values[] = {
        true,
        int64_t{-5},
        2.5,
        "text",
        binary,
        Data{},
        Data{0x01},
        Data{0x01, 0x02},
        Date{-100.25},
        DefaultsArray{DefaultsValue(1), DefaultsValue("x"), DefaultsValue(DefaultsArray{DefaultsValue(false)})},
    };
    for (const auto& v : values) {
        const auto j = v.toTaggedJson();
        EXPECT_EQ(DefaultsValue::fromTaggedJson(j), v) << j.dump();
        // Once more through text, since a value that survives as a JSON object could still change
        // when printed and parsed, as a real with a fraction or a nested list might.
        EXPECT_EQ(DefaultsValue::fromTaggedJson(nlohmann::json::parse(j.dump())), v) << j.dump();
    }
    // Fixes the written form itself; a round trip alone would still pass if writer and reader
    // changed together.
    EXPECT_EQ(DefaultsValue(binary).toTaggedJson(), nlohmann::json::parse(R"({"data":"AP8QgH8="})"));
}

TEST(UserDefaults, TaggedJsonRejectsWhatItCannotRead) {
    // A tagged value is an object with exactly one known tag whose content has the matching type.
    // The integer 18446744073709551615 fails because it is above the signed 64-bit maximum, and
    // one bad element rejects its whole array.
    const char* bad[] = {
        R"({"bool": 1})",
        R"({"integer": 1.5})",
        R"({"integer": 18446744073709551615})",
        R"({"string": 3})",
        R"({"data": "no*base64"})",
        R"({"date": "yesterday"})",
        R"({"array": [{"bool": true}, 3]})",
        R"({"colour": "red"})",
        R"({"bool": true, "string": "x"})",
        R"(true)",
        R"({})",
    };
    for (const char* text : bad)
        EXPECT_EQ(DefaultsValue::fromTaggedJson(nlohmann::json::parse(text)), std::nullopt) << text;
}

TEST(UserDefaults, PlainJsonKeepsNumbersAndRefusesObjects) {
    using nlohmann::json;
    EXPECT_EQ(
        DefaultsValue::fromPlainJson(json::parse("[1, 2.5, \"x\", true]")),
        DefaultsValue(DefaultsArray{DefaultsValue(1), DefaultsValue(2.5), DefaultsValue("x"), DefaultsValue(true)}));
    // Too large for a signed 64-bit integer, so the plain form falls back to the nearest double
    // instead of refusing it as the tagged form does.
    EXPECT_EQ(DefaultsValue::fromPlainJson(json::parse("18446744073709551615")), DefaultsValue(1.8446744073709552e19));
    EXPECT_EQ(DefaultsValue::fromPlainJson(json::parse(R"({"a": 1})")), std::nullopt);
    EXPECT_EQ(DefaultsValue::fromPlainJson(json::parse("null")), std::nullopt);
    EXPECT_EQ(DefaultsValue::fromPlainJson(json::parse("[1, null]")), std::nullopt);

    // Data holding JSON is written as that JSON; other data as base64 text.
    EXPECT_EQ(DefaultsValue(qv::dataFromString(R"({"k":[1]})")).toPlainJson(), json::parse(R"({"k":[1]})"));
    // The bytes FF 00 are not JSON text, so they appear as a base64 string, which a plain read
    // would take for ordinary text.
    EXPECT_EQ(DefaultsValue(Data{0xFF, 0x00}).toPlainJson(), json("/wA="));
    // A date loses its type here and becomes a bare number, so plain JSON does not bring every
    // value back as it was.
    EXPECT_EQ(DefaultsValue(Date{7.5}).toPlainJson(), json(7.5));
}

// ----------------------------------------------------------------------------------------- file storage

TEST_F(FileDefaultsTest, EveryChangeIsOnDiskForTheNextInstanceWithNoTemporaryLeft) {
    {
        // No file exists yet. That is an ordinary first start: the domain is empty and nothing is
        // set aside.
        FileUserDefaults d(file_);
        EXPECT_TRUE(d.keys().empty());
        d.set("innerGap", 8.0);
        d.set("blacklistedBundleIDs", std::vector<std::string>{"com.example.a"});
        d.set("keyboardShortcuts", Data{0x7B, 0x7D});
        d.set("gone", true);
        d.removeObject("gone");
        EXPECT_TRUE(d.lastWriteSucceeded());
        EXPECT_FALSE(d.setAside().has_value());
    }
    FileUserDefaults again(file_);
    EXPECT_EQ(again.number("innerGap"), 8.0);
    EXPECT_EQ(again.stringArray("blacklistedBundleIDs"), std::vector<std::string>{"com.example.a"});
    EXPECT_EQ(again.data("keyboardShortcuts"), (Data{0x7B, 0x7D}));
    EXPECT_FALSE(again.hasObject("gone"));
    std::vector<fs::path> left;
    // Listing the folder shows temporary files left behind by any of the writes above, whatever
    // their names.
    for (const auto& e : fs::directory_iterator(file_.parent_path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"defaults.json"});
    // The last argument turns parse exceptions off; broken text then gives a discarded value,
    // which is not an object, and the check fails cleanly.
    EXPECT_TRUE(nlohmann::json::parse(readDefaultsFile(file_), nullptr, false).is_object());
}

namespace {
// What the file calls of a write did, in order: "fsync", "rename <to>".
std::vector<std::string> fileCalls;
}  // namespace

TEST_F(FileDefaultsTest, AChangeIsOnTheDiskBeforeItTakesTheFilesPlace) {
    // The table of calls is shared by all writes in the process, so the original has to go back in
    // place before the test ends. Only EXPECT checks stand between the swap and the restore,
    // because an ASSERT would return early and leave the recording calls installed.
    const qv::DurableWriteCalls real = qv::durableWriteCalls();
    // Both replacements record and then do the real work, so the file is truly written. They
    // capture nothing and use the file-level list instead.
    qv::durableWriteCalls() = {[](int fd) {
                                   fileCalls.push_back("fsync");
                                   return ::fsync(fd);
                               },
                               [](const char* from, const char* to) {
                                   fileCalls.push_back(std::string("rename ") + to);
                                   return ::rename(from, to);
                               }};
    fileCalls.clear();
    {
        FileUserDefaults d(file_);
        d.set("innerGap", 8.0);
        EXPECT_TRUE(d.lastWriteSucceeded());
    }
    qv::durableWriteCalls() = real;
    // Comparing the whole list proves the order and the number of calls: one flush, then one
    // rename onto the final path, and nothing from opening the store.
    EXPECT_EQ(fileCalls, (std::vector<std::string>{"fsync", "rename " + file_.string()}))
        << "a power cut after the rename could leave the settings empty";
    EXPECT_EQ(FileUserDefaults(file_).number("innerGap"), 8.0);
}

TEST_F(FileDefaultsTest, AnUnreadableFileIsSetAsideUntouchedAndTheDomainStartsEmpty) {
    fs::create_directories(file_.parent_path());
    // Every entry is either broken JSON or not an object at the top. The ones with 1e400 matter
    // because an oversized number alone is forgiven, so the rest of the text must still be checked
    // for syntax errors.
    const char* unreadable[] = {
        "{ not json",
        "[1, 2]",
        "",
        // A number too large to read does not excuse what else is broken.
        R"({"a": 1e400, "b": tru})",
        R"({"a": [1e400,], "b": 1})",
        R"({"a": 1, "b": 2,})",
        R"({"a": 1} {"b": 2})",
        R"({"a" 1})",
    };
    // Counts along with the suffix. Earlier set-aside files stay in the folder, so the third round
    // must find 1 and 2 taken and use ".unreadable-3".
    int n = 0;
    for (const char* text : unreadable) {
        ++n;
        // Also overwrites the fresh file that the previous round left at this path.
        writeFile(file_, text);
        FileUserDefaults d(file_);
        auto aside = file_;
        aside += ".unreadable-" + std::to_string(n);
        // Asserted, because the reads below would otherwise look at a file that was never made.
        ASSERT_EQ(d.setAside(), aside) << text;
        EXPECT_EQ(readDefaultsFile(aside), text);
        EXPECT_TRUE(d.keys().empty());
        d.set("isEnabled", true);  // writes a fresh file; the set-aside one stays
        EXPECT_EQ(readDefaultsFile(aside), text);
        EXPECT_EQ(FileUserDefaults(file_).boolean("isEnabled"), true);
    }
}

TEST_F(FileDefaultsTest, APipeADeviceOrAHugeFileInTheFilesPlaceIsSetAsideUnreadAndTheStartGoesOn) {
    using namespace std::chrono_literals;
    fs::create_directories(file_.parent_path());
    struct Case {
        const char* what;
        std::function<void()> make;
        fs::file_type kept;  // what the set-aside name holds afterwards
    };
    const Case cases[] = {
        // Opening a pipe to read waits for a writer; none comes.
        {"a pipe", [this] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }, fs::file_type::fifo},
        // Reading never ends.
        {"a link to /dev/zero", [this] { fs::create_symlink("/dev/zero", file_); }, fs::file_type::symlink},
        // Sparse: written in no time, but more than any defaults file can sensibly hold.
        {"a file past the bound",
         [this] {
             writeFile(file_, "{}");
             // One byte past the limit, so the size alone must lead to refusal: the content "{}"
             // at the front would be fine.
             fs::resize_file(file_, qv::kMaxReadFileBytes + 1);
         },
         fs::file_type::regular},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        // Puts the object at the file's path, which must be free: mkfifo and create_symlink fail
        // on a name that exists.
        c.make();
        auto aside = file_;
        aside += ".unreadable-" + std::to_string(n);
        // The start, bounded in time, in a process of its own; it moves the file aside and says where.
        ASSERT_TRUE(qv::testing::endsWithin(60s, [&] {
            FileUserDefaults d(file_);
            // A failed EXPECT in another process would not count in this one, so a wrong result is
            // reported by throwing.
            if (d.setAside() != aside || !d.keys().empty()) throw std::runtime_error("not set aside");
        }));
        // symlink_status looks at the link itself. Following it would report the device behind
        // /dev/zero and hide whether the link was moved as a link.
        EXPECT_EQ(fs::symlink_status(aside).type(), c.kept) << "moved aside as it was";
        EXPECT_FALSE(fs::exists(fs::symlink_status(file_)));
        // Opened in this process after the move, so the path is empty and there is nothing to set
        // aside a second time.
        FileUserDefaults d(file_);
        EXPECT_FALSE(d.setAside().has_value());
        d.set("isEnabled", true);
        EXPECT_TRUE(d.lastWriteSucceeded());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_))) << "a fresh file in its place";
        EXPECT_EQ(FileUserDefaults(file_).boolean("isEnabled"), true);
        // Clears the path for the next case; the set-aside file stays, which is why n keeps
        // growing.
        fs::remove(file_);
    }
}

TEST_F(FileDefaultsTest, AnUnreadableFileThatCannotBeMovedIsNeverOverwritten) {
    fs::create_directories(file_.parent_path());
    writeFile(file_, "{ broken");
    // Every set-aside name is taken.
    for (int n = 1; n < 1000; ++n) {
        // Fills suffixes 1 to 999, so the search for a free name has to give up.
        auto aside = file_;
        aside += ".unreadable-" + std::to_string(n);
        writeFile(aside, "");
    }
    FileUserDefaults d(file_);
    EXPECT_FALSE(d.setAside().has_value());
    d.set("isEnabled", true);
    // The change is held back because writing it would destroy the only copy of the user's text. A
    // caller learns of this from the flag, as the value still reads back normally.
    EXPECT_FALSE(d.lastWriteSucceeded());
    EXPECT_EQ(d.boolean("isEnabled"), true);  // kept for this session
    EXPECT_EQ(readDefaultsFile(file_), "{ broken");
}

TEST_F(FileDefaultsTest, AStringThatIsNotUtf8IsStoredWithoutThrowing) {
    {
        FileUserDefaults d(file_);
        // The byte E9 alone is not UTF-8, and the JSON library by default throws when asked to
        // print such a string, so the store has to deal with it before or during writing.
        EXPECT_NO_THROW(d.set("lastWindowTitle", std::string("caf\xE9")));
        EXPECT_TRUE(d.lastWriteSucceeded());
        EXPECT_EQ(d.string("lastWindowTitle"), std::string("caf\xE9"));  // this session keeps the bytes
    }
    // Memory and file differ from here on: the first instance kept E9, while the new one reads
    // what was written.
    FileUserDefaults again(file_);
    EXPECT_FALSE(again.setAside().has_value());
    EXPECT_EQ(again.string("lastWindowTitle"), "caf\uFFFD") << "the stray byte is read back as a replacement";
}

TEST_F(FileDefaultsTest, AFailedWriteIsReportedAndKeepsTheValueInMemory) {
    // A regular file takes the name of the parent folder, so the folder cannot be created and no
    // write can succeed.
    writeFile(dir_ / "quorvane", "a file where the folder should be");
    FileUserDefaults d(file_);
    d.set("innerGap", 4.0);
    EXPECT_FALSE(d.lastWriteSucceeded());
    EXPECT_EQ(d.number("innerGap"), 4.0);
}

TEST_F(FileDefaultsTest, PlainValuesReadAsTheySayAndAValueOfAnUnknownFormCostsOnlyItself) {
    fs::create_directories(file_.parent_path());
    // Mixes tagged values, plain values and entries that are neither. Note "badTag", a known tag
    // with content of the wrong type, and "withNull", a list spoilt by one element.
    const std::string text = R"({
        "typed": {"string": "kept"},
        "selectedModifierKeys": ["fn"],
        "name": "plain",
        "count": 3,
        "ratio": 0.5,
        "on": false,
        "nested": [["a"], [1, true]],
        "mixedArray": [{"string": "tag"}],
        "unknownTag": {"colour": "red"},
        "badTag": {"bool": 1},
        "nothing": null,
        "withNull": [1, null]
    })";
    writeFile(file_, text);
    {
        FileUserDefaults d(file_);
        EXPECT_FALSE(d.setAside().has_value());
        EXPECT_TRUE(d.savesChanges());
        EXPECT_EQ(d.string("typed"), "kept");
        // The plain list ["fn"] reads just as its tagged form would.
        EXPECT_EQ(d.stringArray("selectedModifierKeys"), std::vector<std::string>{"fn"});
        EXPECT_EQ(d.string("name"), "plain");
        EXPECT_EQ(d.object("count"), DefaultsValue(3));
        EXPECT_EQ(d.object("ratio"), DefaultsValue(0.5));
        EXPECT_EQ(d.object("on"), DefaultsValue(false));
        EXPECT_EQ(d.object("nested"),
                  DefaultsValue(DefaultsArray{DefaultsValue(std::vector<std::string>{"a"}),
                                              DefaultsValue(DefaultsArray{DefaultsValue(1), DefaultsValue(true)})}));
        // Neither plain nor tagged: each of these keys alone reads as absent.
        for (const char* key : {"mixedArray", "unknownTag", "badTag", "nothing", "withNull"})
            EXPECT_FALSE(d.hasObject(key)) << key;
        // Seven of the twelve keys are listed, in sorted order; the five unread ones do not appear
        // although they remain in the file.
        EXPECT_EQ(d.keys(), (std::vector<std::string>{"count", "name", "nested", "on", "ratio", "selectedModifierKeys",
                                                      "typed"}));
        // This key was one of the unread ones. The new value must replace the kept raw text, or
        // the file would hold two answers for it.
        d.set("badTag", true);  // a key written again takes its new value
        d.set("count", 4);
    }
    // A write keeps what it could not read, in the form the user wrote it; what it read, it writes typed.
    const auto written = nlohmann::json::parse(readDefaultsFile(file_));
    // Unread entries come back unchanged, so saving one setting does not cost the user another
    // that this code does not understand.
    EXPECT_EQ(written["unknownTag"], nlohmann::json::parse(R"({"colour": "red"})"));
    EXPECT_EQ(written["withNull"], nlohmann::json::parse("[1, null]"));
    EXPECT_TRUE(written["nothing"].is_null());
    EXPECT_EQ(written["badTag"], nlohmann::json::parse(R"({"bool": true})"));
    // The file had the plain list ["fn"]; after a write it carries type tags, even though the test
    // never set this key.
    EXPECT_EQ(written["selectedModifierKeys"], nlohmann::json::parse(R"({"array": [{"string": "fn"}]})"));
    FileUserDefaults again(file_);
    EXPECT_FALSE(again.setAside().has_value());
    EXPECT_EQ(again.boolean("badTag"), true);
    EXPECT_EQ(again.integer("count"), 4);
    EXPECT_EQ(again.string("name"), "plain");
    EXPECT_FALSE(again.hasObject("unknownTag"));
}

// JSON allows any number; the parser refuses one beyond a double's range. Such a value costs its key alone,
// is named once in the log, and is written back as the file spelt it.
TEST_F(FileDefaultsTest, ANumberTooLargeToReadCostsItsKeyAloneAndStaysInTheFile) {
    fs::create_directories(file_.parent_path());
    const std::string text = R"({
        "isEnabled": false, "innerGap": 10, "outerGap": 12, "snapToEdgesEnabled": false,
        "almostMaximizeWidthPercent": 1e400,
        "tabBarPosition": "left", "selectedModifierKeys": ["fn"], "customResizeWidthPercent": {"real": 0.5},
        "list": [1, -2e999, "x"],
        "hasCompletedOnboarding": true
    })";
    writeFile(file_, text);
    // The sink is process-wide, so it is swapped only around the constructor, where loading
    // happens, and the previous one is put back before any check runs.
    auto capture = std::make_shared<qv::CapturingLogSink>();
    const auto previous = qv::Log::sink();
    qv::Log::setSink(capture);
    {
        FileUserDefaults d(file_);
        qv::Log::setSink(previous);
        EXPECT_FALSE(d.setAside().has_value());
        EXPECT_TRUE(d.savesChanges());
        // Eight of the ten keys. The list is missing as a whole because of its one oversized
        // element, -2e999.
        EXPECT_EQ(d.keys(), (std::vector<std::string>{"customResizeWidthPercent", "hasCompletedOnboarding", "innerGap",
                                                      "isEnabled", "outerGap", "selectedModifierKeys",
                                                      "snapToEdgesEnabled", "tabBarPosition"}));
        EXPECT_EQ(d.object("innerGap"), DefaultsValue(10));
        EXPECT_EQ(d.object("customResizeWidthPercent"), DefaultsValue(0.5));
        EXPECT_FALSE(d.hasObject("almostMaximizeWidthPercent"));
        EXPECT_FALSE(d.hasObject("list"));
        for (const char* key : {"almostMaximizeWidthPercent", "list"}) {
            int named = 0;
            // Adds 1 for every record that mentions the key, so a total of 1 rules out both
            // silence and a repeated message.
            for (const auto& r : capture->records()) named += r.message.find(key) != std::string::npos;
            EXPECT_EQ(named, 1) << key;
        }
        // Changing an unrelated key forces the whole file to be written again, which is when the
        // unread numbers could get lost.
        d.set("outerGap", 14.0);
    }
    const std::string written = readDefaultsFile(file_);
    // Searched as raw text, since parsing the file here would stop at the same number. The match
    // also pins the spelling: 1e400 must not turn into null or another notation.
    EXPECT_NE(written.find(R"("almostMaximizeWidthPercent": 1e400)"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("list": [1, -2e999, "x"])"), std::string::npos) << written;
    FileUserDefaults again(file_);
    EXPECT_FALSE(again.setAside().has_value());
    EXPECT_EQ(again.keys().size(), 8u);
    EXPECT_EQ(again.number("outerGap"), 14.0);
    EXPECT_EQ(again.boolean("hasCompletedOnboarding"), true);
    EXPECT_EQ(again.stringArray("selectedModifierKeys"), std::vector<std::string>{"fn"});
}

TEST_F(FileDefaultsTest, AFileNestedTooDeeplyIsSetAsideInsteadOfCrashingTheStart) {
    fs::create_directories(file_.parent_path());
    // A tagged array of arrays, 50,000 levels deep: about 600 KB.
    std::string deep;
    // Each level adds ten characters here and two in the closing loop, 600,000 in total. The text
    // is well formed, so depth is the only thing wrong with it, and reading it by plain recursion
    // could exhaust the stack.
    for (int i = 0; i < 50000; ++i) deep += R"({"array":[)";
    for (int i = 0; i < 50000; ++i) deep += "]}";
    const std::string text = R"({"x":)" + deep + "}";
    writeFile(file_, text);
    FileUserDefaults d(file_);
    // Asserted because the next line dereferences the path.
    ASSERT_TRUE(d.setAside().has_value());
    EXPECT_EQ(readDefaultsFile(*d.setAside()), text);
    EXPECT_TRUE(d.keys().empty());
}

TEST_F(FileDefaultsTest, ANumberThatIsNotFiniteIsRefusedAndTheFileStaysReadable) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    // JSON has no way to write NaN or infinity, so letting one in would spoil the file for the
    // next start.
    for (double value : bad) {
        FileUserDefaults d(file_);
        // A finite value goes in first, both to show the flag turning from true to false and to
        // have something a refused write might wrongly replace.
        d.set("innerGap", 6.0);
        ASSERT_TRUE(d.lastWriteSucceeded());
        d.set("innerGap", value);
        EXPECT_FALSE(d.lastWriteSucceeded()) << value;
        EXPECT_EQ(d.number("innerGap"), 6.0) << "the refused value never replaces the stored one";
        // The bad number sits two lists deep, so looking only at the outer elements would miss it.
        d.set("nested", DefaultsArray{DefaultsValue(1.0), DefaultsValue(DefaultsArray{DefaultsValue(value)})});
        EXPECT_FALSE(d.lastWriteSucceeded());
        d.set("when", Date{value});
        EXPECT_FALSE(d.lastWriteSucceeded());
        // A fresh instance shows what reached the disk: the 6.0 is there, and neither refused key
        // left a trace.
        FileUserDefaults again(file_);
        EXPECT_FALSE(again.setAside().has_value());
        EXPECT_EQ(again.number("innerGap"), 6.0);
        EXPECT_FALSE(again.hasObject("nested"));
        EXPECT_FALSE(again.hasObject("when"));
    }
}

TEST_F(FileDefaultsTest, ASymlinkedFileIsWrittenThroughItsLink) {
    const auto real = dir_ / "synced" / "defaults.json";
    fs::create_directories(real.parent_path());
    fs::create_directories(file_.parent_path());
    writeFile(real, R"({"innerGap": {"real": 2}})");
    // The target is relative and is resolved from the folder that holds the link:
    // quorvane/../synced/defaults.json. A writer that resolved it from the working directory would
    // miss the real file.
    fs::create_symlink(fs::path("..") / "synced" / "defaults.json", file_);
    {
        FileUserDefaults d(file_);
        EXPECT_EQ(d.number("innerGap"), 2.0);
        d.set("innerGap", 9.0);
        EXPECT_TRUE(d.lastWriteSucceeded());
    }
    // Renaming a new file onto the link's own path would have replaced the link and left the
    // synced copy at its old value.
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(FileUserDefaults(real).number("innerGap"), 9.0);
    EXPECT_EQ(FileUserDefaults(file_).number("innerGap"), 9.0);
}

TEST_F(FileDefaultsTest, TwoWritersOfOneFileNeverLeaveItUnreadable) {
    FileUserDefaults first(file_);
    // Both instances are opened before either writes, so each starts from an empty domain and
    // knows nothing of the other's changes.
    FileUserDefaults second(file_);
    for (int i = 0; i < 50; ++i) {
        first.set("a", i);
        second.set("b", i);
    }
    EXPECT_TRUE(first.lastWriteSucceeded());
    EXPECT_TRUE(second.lastWriteSucceeded());
    FileUserDefaults reader(file_);
    EXPECT_FALSE(reader.setAside().has_value());
    // The final call in the loop is second.set with i = 49. Nothing is said about key a, since the
    // two writers are not promised to be merged.
    EXPECT_EQ(reader.integer("b"), 49);  // the last writer wins whole
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(file_.parent_path())) left.push_back(e.path().filename());
    // One hundred writes from two instances must leave no temporary file either.
    EXPECT_EQ(left, std::vector<fs::path>{"defaults.json"});
}

TEST(FileDefaultsLocation, FollowsAnAbsoluteXdgConfigHomeAndIgnoresARelativeOne) {
    // Both variables are wrapped before being changed, since the environment belongs to the whole
    // process and other tests read it too.
    qv::testing::ScopedEnv xdg("XDG_CONFIG_HOME");
    qv::testing::ScopedEnv home("HOME");

    setenv("HOME", "/home/tester", 1);
    setenv("XDG_CONFIG_HOME", "/etc/xdg-user", 1);
    EXPECT_EQ(FileUserDefaults::defaultLocation(), fs::path("/etc/xdg-user/quorvane/defaults.json"));
    // A relative value is treated as if unset, so the path comes from HOME plus .config and does
    // not depend on the working directory. The empty string below takes the same way.
    setenv("XDG_CONFIG_HOME", "config", 1);
    EXPECT_EQ(FileUserDefaults::defaultLocation(), fs::path("/home/tester/.config/quorvane/defaults.json"));
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(FileUserDefaults::defaultLocation(), fs::path("/home/tester/.config/quorvane/defaults.json"));
}
