/*
 * Tests discovery at two levels: the pure answer function over a table of datagrams, and a live
 * listener on loopback queried through devicesim::Discover.
 */
#include "server/udp_discovery.h"

#include <gtest/gtest.h>

#include "tools/devicesim/device_client.h"

namespace mg {
namespace {

TEST(DiscoveryAnswerTest, AnswersOnlyFindServer) {
  const struct {
    const char* name;
    const char* datagram;
    bool answered;
  } cases[] = {
      {"find server", R"({"comando":"FIND_SERVER"})", true},
      {"with other members", R"({"usuario":"3","comando":"FIND_SERVER","x":[1]})", true},
      {"other command", R"({"comando":"LOGIN"})", false},
      {"case differs", R"({"comando":"find_server"})", false},
      {"not a string", R"({"comando":1})", false},
      {"no command", R"({})", false},
      {"array", R"(["FIND_SERVER"])", false},
      {"not json", "FIND_SERVER", false},
      {"truncated", R"({"comando":"FIND_SER)", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DiscoveryAnswer(c.datagram, "192.168.1.20", 5000).has_value(), c.answered);
  }
  // The port comes back as a JSON string, not a number.
  EXPECT_EQ(DiscoveryAnswer(R"({"comando":"FIND_SERVER"})", "192.168.1.20", 5000),
            R"({"comando":"FIND_SERVER_OK","ip":"192.168.1.20","port":"5000"})");
}

TEST(UdpDiscoveryTest, AnswersTheSenderOnLoopback) {
  UdpDiscovery discovery;
  std::string error;
  // Port 0 lets the system choose a free port, so the test does not depend on kDiscoveryPort being
  // free.
  ASSERT_TRUE(discovery.Start(0, "10.1.2.3", 7070, &error)) << error;
  ASSERT_NE(discovery.Port(), 0);
  EXPECT_EQ(devicesim::Discover("127.0.0.1", discovery.Port(), R"({"comando":"FIND_SERVER"})"),
            R"({"comando":"FIND_SERVER_OK","ip":"10.1.2.3","port":"7070"})");
  // An ignored request gets no reply, so Discover returns nullopt; a short final argument keeps
  // that wait brief.
  EXPECT_EQ(devicesim::Discover("127.0.0.1", discovery.Port(), R"({"comando":"LOGIN"})", 300),
            std::nullopt);
  // Still listening after ignoring a datagram.
  EXPECT_TRUE(devicesim::Discover("127.0.0.1", discovery.Port(), R"({"comando":"FIND_SERVER"})"));

  UdpDiscovery second;
  // A second listener cannot bind a port that is already bound, which exercises Start's error
  // path.
  EXPECT_FALSE(second.Start(discovery.Port(), "10.1.2.3", 7070, &error)) << "port in use";
  discovery.Stop();
  EXPECT_FALSE(discovery.Active());
}

}  // namespace
}  // namespace mg
