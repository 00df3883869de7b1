/*
 * Checks ParseAppOptions on accepted and on rejected command lines. The first test parses each of
 * the three usage forms and reads back the fields. The second runs wrong lines and requires only a
 * non-empty error.
 */
#include "apps/mobilegate/app_options.h"

#include <gtest/gtest.h>

namespace mg {
namespace {

TEST(AppOptionsTest, ParsesTheCommandLine) {
  AppOptions o = ParseAppOptions(
      {"--headless", "--home", "/srv/mg", "--port=0", "--udp-port", "40000", "1010"});
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.home, "/srv/mg");
  EXPECT_EQ(o.tcp_port, 0);
  EXPECT_EQ(o.udp_port, 40000);
  EXPECT_EQ(o.process, std::vector<std::string>{"1010"});
  EXPECT_FALSE(o.init_demo);

  AppOptions demo = ParseAppOptions({"--init-demo", "demo", "--scale", "10000", "--force"});
  EXPECT_EQ(demo.error, "");
  EXPECT_EQ(demo.init_demo, "demo");
  EXPECT_EQ(demo.scale, 10000);
  EXPECT_TRUE(demo.force);
  EXPECT_FALSE(demo.headless);

  AppOptions repost = ParseAppOptions({"--repost", "log/log_pedidos_7_20261201 101010.txt"});
  EXPECT_EQ(repost.error, "");
  EXPECT_EQ(repost.repost, "log/log_pedidos_7_20261201 101010.txt");
  EXPECT_EQ(ParseAppOptions({"--repost-ingreso=42", "1010"}).repost_ingreso, 42);
}

TEST(AppOptionsTest, RejectsWrongCommandLines) {
  // The cases cover missing values, numbers out of range or not decimal, an unknown option, two
  // process numbers, and both repost options together.
  const std::vector<std::vector<std::string>> cases = {
      {"--port"},
      {"--port", "70000"},
      {"--port", "-1"},
      {"--udp-port", "x"},
      {"--verbose"},
      {"1000", "1010"},
      {"--scale", "1e3"},
      {"--home"},
      {"--repost-ingreso", "0"},
      {"--repost-ingreso", "x"},
      {"--repost", "a", "--repost-ingreso", "1"},
  };
  for (const auto& args : cases) {
    // Failures are labelled by the first argument, which several cases share.
    SCOPED_TRACE(args.front());
    EXPECT_FALSE(ParseAppOptions(args).error.empty());
  }
}

}  // namespace
}  // namespace mg
