/*
 * Checks the text form of dates in JSON, stored as seconds since 2001-01-01 in UTC. Writing drops
 * fractions of a second and refuses a value that is no number, with an encoding error. Reading
 * takes exactly one layout and throws a decoding error for everything else tried here, so a
 * malformed date is never turned into a nearby one.
 */
#include "foundation/json_coding.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(JsonCoding, ISODatesAreWholeSecondsInUTCAndReadOnlyInThatForm) {
    EXPECT_EQ(json_coding::isoDateText(0), "2001-01-01T00:00:00Z");
    EXPECT_EQ(json_coding::isoDateText(86400.75), "2001-01-02T00:00:00Z");
    // 8825 days and 12 hours: 8825 × 86400 + 43200 = 762523200.
    EXPECT_DOUBLE_EQ(json_coding::isoDateFromText("2025-03-01T12:00:00Z"), 762523200);
    for (const char* bad : {"2025-03-01 12:00:00", "2025-03-01T12:00:00+01:00", "1700000000", ""})
        EXPECT_THROW(json_coding::isoDateFromText(bad), DecodingError) << bad;
    EXPECT_THROW(json_coding::isoDateText(std::nan("")), EncodingError);
}

TEST(JsonCoding, AnISODateIsReadOnlyWithEveryFieldWholeAndInItsRealRange) {
    struct Case {
        const char* text;
        double seconds;  // since 2001-01-01
    };
    // Dates before 2001 count negative: 2000-02-29 is 307 days earlier, and -307 × 86400 =
    // -26524800.
    const Case good[] = {
        {"2001-01-01T00:00:00Z", 0},
        {"2024-02-29T23:59:59Z", 730943999},  // a leap day
        {"2000-02-29T00:00:00Z", -26524800},  // a century that is a leap year
        {"1999-12-31T12:30:45Z", -31663755},
    };
    for (const Case& c : good) EXPECT_DOUBLE_EQ(json_coding::isoDateFromText(c.text), c.seconds) << c.text;
    // Range checks depend on the month and year, so 1900-02-29 fails where 2000-02-29 passes. A
    // lenient number parser would let the sign and space cases through.
    const char* bad[] = {
        "2025-13-45T25:61:61Z",  // no field in range
        "2025-00-10T12:00:00Z",   "2025-04-31T12:00:00Z", "2025-02-29T12:00:00Z", "1900-02-29T12:00:00Z",
        "2025-03-00T12:00:00Z",   "2025-03-01T24:00:00Z", "2025-03-01T12:60:00Z", "2025-03-01T12:00:60Z",
        "25-3-1T1:2:3Z",          // fields without their full count of digits
        " 2025-03-01T12:00:00Z",  // a leading space
        "2025-03-01T12:00: 0Z",   // a space for a digit
        "2025-03-01T12:00:00Z ",  "2025-03-01T12:00:+0Z", "+025-03-01T12:00:00Z", "2025-03-01t12:00:00z",
        "2025-03-01T12:00:00.5Z", "2025-03-01T12:00:00",  "20250301T120000Z",
    };
    for (const char* text : bad) EXPECT_THROW(json_coding::isoDateFromText(text), DecodingError) << text;
}

}  // namespace
}  // namespace qv
