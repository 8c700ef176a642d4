// The trace line's exact shape: signed positions, the whole 32-bit ptr.
#include "hosts/common/trace.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceLine, Shape) {
  hosts::PassState s;
  s.pass = 12;
  s.loop = z20::Loop::match;
  s.tick = 11;
  s.esc = 1;
  s.Z_on = 3;
  s.tone = 1000;
  s.A = {-20, 95, 100, 0, 2, 1, 1, 1, 0, 75};
  // The -1 in y must keep its sign, while 4294967295, the largest 32-bit value, must print
  // unsigned and in full; a signed conversion would turn it into -1.
  s.B = {270, -1, 0, 1, 11, 2, 255, 30, 1, 4294967295u};
  EXPECT_EQ(hosts::trace_line(s),
            "{\"pass\":12,\"loop\":\"match\",\"tick\":11,\"esc\":1,\"Z_on\":3,\"tone\":1000,"
            "\"A\":{\"x\":-20,\"y\":95,\"pwr\":100,\"dir\":0,\"No\":2,\"Frm\":1,\"Rcnt\":1,\"Rpt\":1,\"uk\":0,"
            "\"ptr\":75},"
            "\"B\":{\"x\":270,\"y\":-1,\"pwr\":0,\"dir\":1,\"No\":11,\"Frm\":2,\"Rcnt\":255,\"Rpt\":30,\"uk\":1,"
            "\"ptr\":4294967295}}");
  // Only the loop's name is checked here, since the whole line is compared above.
  s.loop = z20::Loop::attract;
  EXPECT_NE(hosts::trace_line(s).find("\"loop\":\"attract\""), std::string::npos);
}

}  // namespace
