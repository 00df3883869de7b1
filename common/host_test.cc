/*
 * Checks the host name, the resolution of localhost, the absence of loopback addresses among
 * interface addresses, and that DireccionesIP lists each address once with the first one matching
 * solo_primera.
 */
#include "common/host.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace mg {
namespace {

TEST(Host, NameAndAddresses) {
  EXPECT_FALSE(NombreEquipo().empty());
  EXPECT_EQ(ResolveIpv4("localhost").front(), "127.0.0.1");
  for (const auto& a : InterfaceIpv4())
    EXPECT_NE(a.rfind("127.", 0), 0u) << a;

  std::string all = DireccionesIP(false);
  std::string first = DireccionesIP(true);
  std::vector<std::string> pieces = Split(all, " | ");
  // Skips machines whose host name does not resolve; the checks below need at least one address.
  if (all.empty())
    GTEST_SKIP() << "the host name does not resolve on this machine";
  EXPECT_EQ(pieces.front(), first);
  for (size_t i = 0; i < pieces.size(); ++i) {
    for (size_t j = i + 1; j < pieces.size(); ++j)
      EXPECT_NE(pieces[i], pieces[j]);
  }
}

}  // namespace
}  // namespace mg
