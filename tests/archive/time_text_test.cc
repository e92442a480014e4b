/*
 * Converts times between seconds since 1970 and ISO text in both directions, then tries shorter
 * forms and texts that must be refused.
 */
#include "archive/time_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeTextTest, IsoTimesBothWays) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},          {703683600, "1992-04-19T11:40:00Z"},
      {699321600, "1992-02-29T00:00:00Z"},  {951782400, "2000-02-29T00:00:00Z"},
      {2147483647, "2038-01-19T03:14:07Z"}, {-1, "1969-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(archive::isoTime(c.seconds), c.text);
    EXPECT_EQ(archive::parseIsoTime(c.text), c.seconds) << c.text;
  }
}

TEST(TimeTextTest, DatesAndShortFormsAndRefusals) {
  // A date alone means midnight, 42000 seconds (11:40) before the next two values.
  EXPECT_EQ(archive::parseIsoTime("1992-04-19"), 703641600);
  EXPECT_EQ(archive::parseIsoTime("1992-04-19T11:40"), 703683600);
  EXPECT_EQ(archive::parseIsoTime("1992-04-19 11:40:00"), 703683600);
  // The refusals include a one-digit month, 30 February, hour 25 and an offset in place of Z.
  for (const char* bad :
       {"", "1992", "1992-4-19", "1992-02-30", "1992-13-01", "1992-04-19T25:00",
        "1992-04-19T11:40:00+01", "yesterday"}) {
    EXPECT_FALSE(archive::parseIsoTime(bad).has_value()) << bad;
  }
}

}  // namespace
