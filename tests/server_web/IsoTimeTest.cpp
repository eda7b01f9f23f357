// The servers' ISO 8601 writer, on both sides of 1970 and at the ends of a day.
#include <gtest/gtest.h>

#include "text/IsoTime.h"

namespace {

TEST(ServerIsoTime, WritesUtcWithMilliseconds) {
    const struct {
        int64_t unixMs;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1709288430123, "2024-03-01T10:20:30.123Z"},
        {951868799999, "2000-02-29T23:59:59.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {-86400000, "1969-12-31T00:00:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(Brenvo::Text::IsoTime(c.unixMs), c.text) << c.unixMs;
}

}  // namespace
