#include "foundation/json_coding.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(JsonCoding, ISODatesAreWholeSecondsInUTCAndReadOnlyInThatForm) {
    EXPECT_EQ(json_coding::isoDateText(0), "2001-01-01T00:00:00Z");
    EXPECT_EQ(json_coding::isoDateText(86400.75), "2001-01-02T00:00:00Z");
    EXPECT_DOUBLE_EQ(json_coding::isoDateFromText("2025-03-01T12:00:00Z"), 762523200);
    for (const char* bad : {"2025-03-01 12:00:00", "2025-03-01T12:00:00+01:00", "1700000000", ""})
        EXPECT_THROW(json_coding::isoDateFromText(bad), DecodingError) << bad;
    EXPECT_THROW(json_coding::isoDateText(std::nan("")), EncodingError);
}

}  // namespace
}  // namespace qv
