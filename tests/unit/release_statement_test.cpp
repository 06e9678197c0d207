// Release versions and the signed release statement, apart from any download.
#include "host/update/release_statement.h"

#include <gtest/gtest.h>

#include "host/update/release_version.h"
#include "update_test_support.h"
#include "zelvo_build_settings.h"

namespace zelvo::testing {
namespace {

using host::update::compare_release_versions;
using host::update::parse_release_version;

TEST(ReleaseVersionTest, NumbersCompareAsNumbersAndAPreReleaseSortsBeforeItsRelease) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Missing numbers count as 0, so 5.0 equals 5.0.0. Pre-release parts compare one by one: numbers
  // by value (beta.2 before beta.10, rc.01 equal to rc.1), a number before a word (1 before
  // alpha), and the shorter list first when the rest is equal (beta before beta.1).
  const Case cases[] = {
      {"5.0.1", "5.0.0", 1},
      {"5.0", "5.0.0", 0},
      {"5", "5.0.0.0", 0},
      {"5.10", "5.9", 1},
      {"10.0.0", "9.99.99", 1},
      {"5.0.0.1", "5.0.0", 1},
      {"5.1.0-beta", "5.1.0", -1},
      {"5.1.0-beta", "5.0.9", 1},
      {"5.1.0-alpha", "5.1.0-beta", -1},
      {"5.1.0-beta.2", "5.1.0-beta.10", -1},
      {"5.1.0-1", "5.1.0-alpha", -1},
      {"5.1.0-beta", "5.1.0-beta.1", -1},
      {"5.1.0-rc.01", "5.1.0-rc.1", 0},
      {"5.1-rc", "5.1.0-rc", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const auto a = parse_release_version(c.a);
    const auto b = parse_release_version(c.b);
    ASSERT_TRUE(a && b);
    // Compared without reducing to a sign, so the function has to return exactly -1, 0 or 1.
    EXPECT_EQ(compare_release_versions(*a, *b), c.order);
    // Swapping the sides must flip the answer, which catches a rule applied to only one of them.
    EXPECT_EQ(compare_release_versions(*b, *a), -c.order);
  }
}

TEST(ReleaseVersionTest, TextsThatAreNoDottedVersionAreRefused) {
  // A single number such as 5 is valid in the test above, so 1234567890 is refused for its ten
  // digits and not for having no dots. Build metadata after a plus sign is refused too, although
  // semantic versioning allows it.
  for (const char* text : {"", "v5.1.0", "5..1", ".5", "5.", "5.1-", "5.1.0-beta..1", "5.1.0+build", " 5", "5 ",
                           "1234567890", "5.1.0-be_ta", "5,1"}) {
    EXPECT_FALSE(parse_release_version(text)) << '"' << text << '"';
  }
}

TEST(ReleaseStatementTest, TheStatementTextIsExactAndAGoodClaimGivesItsSizeAndDigest) {
  // The signature is made over exactly this text, so a change in field order, spacing or the final
  // line break would make existing signatures fail.
  EXPECT_EQ(host::update::release_statement_text({.product = "vov.oduzizev.iviroduz",
                                                  .platform = "LINUX",
                                                  .channel = "beta",
                                                  .version = "5.1.0",
                                                  .size = 42,
                                                  .sha256_hex = std::string(64, 'a')}),
            "zelvo-vpn-release 2\nproduct vov.oduzizev.iviroduz\nplatform LINUX\nchannel beta\nversion 5.1.0\n"
            "size 42\nsha256 " +
                std::string(64, 'a') + "\n");
  // Everything but the channel is fixed. The running version 5.0.0 is older than every version
  // claimed below, and max_bytes leaves room for the 15 bytes of "installer bytes", so those two
  // limits do not decide any case here.
  const auto trust_on = [](const char* channel) {
    return host::update::ReleaseTrust{
        .product = "vov.oduzizev.iviroduz",
        .running_version = "5.0.0",
        .public_key_base64 = build::kUpdatePublicKeyBase64,
        .max_bytes = 100,
        .platform = build::kReleasePlatform,
        .channel = channel,
    };
  };
  // The claim as signed_claim makes it must pass on both channels: a beta build accepts it just as
  // a stable one does.
  for (const char* channel : {"stable", "beta"}) {
    SCOPED_TRACE(channel);
    const auto verified = host::update::verify_release_claim(signed_claim("installer bytes"), trust_on(channel));
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(verified->version, "5.1.0");
    EXPECT_EQ(verified->size, 15u);
    EXPECT_EQ(host::update::lower_hex(verified->sha256), sha256_hex("installer bytes"));
  }
  // A beta build also takes pre-releases and the beta channel, named or not.
  auto pre_release = signed_claim("installer bytes", "5.0.1-rc.1");
  // 5.0.1-rc.1 sorts before 5.0.1 but after the running 5.0.0, so it still counts as newer.
  EXPECT_TRUE(host::update::verify_release_claim(pre_release, trust_on("beta")));
  auto beta = signed_claim("installer bytes");
  // The channel is part of the signed text, so a beta statement needs a signature of its own. The
  // claim's channel field is left alone at first, to cover the case where the claim does not name
  // it.
  beta.signature =
      sign_with_test_key(host::update::release_statement_text({.product = "vov.oduzizev.iviroduz",
                                                               .platform = build::kReleasePlatform,
                                                               .channel = "beta",
                                                               .version = "5.1.0",
                                                               .size = 15,
                                                               .sha256_hex = sha256_hex("installer bytes")}));
  EXPECT_TRUE(host::update::verify_release_claim(beta, trust_on("beta")));
  // Only the claim's field changes; the signature already covers a statement that says beta and
  // stays valid.
  beta.channel = "beta";
  EXPECT_TRUE(host::update::verify_release_claim(beta, trust_on("beta")));
  // The same claim passed just above under beta trust, so it is the channel that gets it refused
  // here and not the signature.
  EXPECT_FALSE(host::update::verify_release_claim(beta, trust_on("stable")));
}

TEST(ReleaseStatementTest, TheDigestOfPiecesIsTheDigestOfTheWhole) {
  host::update::Sha256 pieces;
  pieces.update("installer ", 10);
  // An empty piece in the middle must leave the running digest as it was. The lengths 10, 0 and 5
  // add up to the 15 bytes of the whole.
  pieces.update("", 0);
  pieces.update("bytes", 5);
  EXPECT_EQ(host::update::lower_hex(pieces.finish()), sha256_hex("installer bytes"));
}

}  // namespace
}  // namespace zelvo::testing
