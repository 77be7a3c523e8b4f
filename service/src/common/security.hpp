// Cryptographic helpers: random tokens, UUIDs, SHA-256, HMAC-SHA-256, Argon2id,
// constant-time comparison and the server secret file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace n6::service::security {

// Cost of Argon2id password hashes. The defaults follow the common guidance
// (19 MiB, 2 passes, 1 lane); tests may lower them to stay fast under sanitizers.
struct Argon2Params {
  std::uint32_t memory_kib = 19 * 1024;
  std::uint32_t iterations = 2;
  std::uint32_t lanes = 1;
};

std::vector<unsigned char> random_bytes(std::size_t count);
// base64url without padding of `bytes` random bytes.
std::string random_token(std::size_t bytes = 32);
// A uniformly random string of `count` decimal digits.
std::string random_digits(std::size_t count);
// A random password of `count` characters from an unambiguous alphabet.
std::string random_password(std::size_t count);

std::string uuid_v4();
std::string uuid_v7(std::int64_t unix_ms);
bool is_uuid(std::string_view text);

std::string hex(const unsigned char* data, std::size_t size);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256_hex(const std::vector<unsigned char>& key, std::string_view data);
// Standard base64 with padding.
std::string base64(const std::vector<unsigned char>& bytes);
// HKDF-SHA-256 (extract and expand) of `length` bytes.
std::vector<unsigned char> hkdf_sha256(const std::vector<unsigned char>& key, std::string_view salt,
                                       std::string_view info, std::size_t length);
bool constant_time_equal(std::string_view a, std::string_view b);

std::string hash_password(const std::string& password, const Argon2Params& params);
bool verify_password(const std::string& encoded_hash, const std::string& password);

// Reads the 32-byte server secret from `path`, creating it (mode 0600) when missing.
// Tightens the mode of an existing file that others can read.
std::vector<unsigned char> load_or_create_secret(const std::filesystem::path& path);

}  // namespace n6::service::security
