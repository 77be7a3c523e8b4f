// Tokens, UUIDs, hashes and the server secret.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/security.hpp"
#include "support/test_service.hpp"

namespace n6::service {
namespace {

TEST(Security, TokensUuidsAndHashes) {
  auto a = security::random_token(32), b = security::random_token(32);
  EXPECT_NE(a, b);
  // 32 bytes are 256 bits; at 6 bits per unpadded character that takes 43 characters.
  EXPECT_EQ(a.size(), 43u);  // 256 bits in base64url
  EXPECT_TRUE(security::is_uuid(security::uuid_v4()));
  auto v7 = security::uuid_v7(1700000000000);
  EXPECT_TRUE(security::is_uuid(v7));
  // In the 8-4-4-4-12 layout, index 14 is the first character of the third group, the version
  // digit.
  EXPECT_EQ(v7[14], '7');
  auto digits = security::random_digits(8);
  EXPECT_EQ(digits.size(), 8u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
  // RFC 4231 test case 2.
  std::string key = "Jefe";
  EXPECT_EQ(security::hmac_sha256_hex({key.begin(), key.end()}, "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(security::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto hash = security::hash_password("correct horse battery", {1024, 1, 1});
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(security::verify_password(hash, "correct horse battery"));
  EXPECT_FALSE(security::verify_password(hash, "correct horse battery!"));
  // A stored value that is not in the hash format never verifies, even when it equals the
  // password.
  EXPECT_FALSE(security::verify_password("plain", "plain"));
}

// The secret is 32 bytes, and a second load returns the same bytes rather than new ones. The file
// is mode 0600. After the mode is loosened to 0644, loading again sets it back to 0600.
TEST(Security, ServerSecretIsCreatedOnceWithMode0600) {
  n6::test::TempDir dir;
  auto path = dir.path() / "secret";
  auto first = security::load_or_create_secret(path);
  auto second = security::load_or_create_secret(path);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), 32u);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::chmod(path.c_str(), 0644);
  security::load_or_create_secret(path);
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace n6::service
