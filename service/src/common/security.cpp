/*
 * Gathers the service's cryptographic helpers. Randomness comes from libsodium, set up once
 * through ensure_sodium, and tokens, codes, passwords, UUIDs and salts all draw on it. OpenSSL
 * supplies SHA-256, HMAC and HKDF. Argon2id hashes passwords into self-describing encoded strings.
 * load_or_create_secret reads a 32-byte server secret, creating it when the file is missing.
 */
#include "common/security.hpp"

#include <argon2.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace n6::service::security {

namespace {
// If sodium_init throws, std::call_once does not count the call as done, so a later call tries
// again.
void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium initialisation failed");
  });
}

std::string format_uuid(const std::array<unsigned char, 16>& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[b[i] >> 4]);
    out.push_back(digits[b[i] & 0x0f]);
  }
  return out;
}
}  // namespace

// One generator for every secret the service makes: libsodium's (tokens, codes, keys alike).
std::vector<unsigned char> random_bytes(std::size_t count) {
  ensure_sodium();
  std::vector<unsigned char> out(count);
  // Asking for zero bytes returns an empty vector without calling the generator.
  if (count > 0) randombytes_buf(out.data(), count);
  return out;
}

std::string random_token(std::size_t bytes) {
  ensure_sodium();
  auto raw = random_bytes(bytes);
  // The encoded length includes a terminating NUL, and the resize below trims the string to the
  // text actually written.
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string random_digits(std::size_t count) {
  ensure_sodium();
  std::string out;
  out.reserve(count);
  // randombytes_uniform draws without modulo bias, so each digit is equally likely.
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return out;
}

std::string random_password(std::size_t count) {
  ensure_sodium();
  static const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))]);
  return out;
}

std::string uuid_v4() {
  auto raw = random_bytes(16);
  std::array<unsigned char, 16> b{};
  std::memcpy(b.data(), raw.data(), 16);
  // Sets version 4 in the high nibble of byte 6 and the variant bits 10 at the top of byte 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  return format_uuid(b);
}

// Monotonic within this process (a counter in the 12 bits after the version while the
// millisecond repeats), so ids made in one millisecond still sort in the order they were made.
std::string uuid_v7(std::int64_t unix_ms) {
  static std::mutex mutex;
  static std::int64_t last_ms = 0;
  static std::uint16_t counter = 0;
  std::uint16_t sequence = 0;
  {
    std::lock_guard lock(mutex);
    // An equal or earlier time reuses the last millisecond and bumps the counter, so calls at
    // 1000, 1000 and 999 get sequences 0, 1 and 2 under millisecond 1000.
    if (unix_ms <= last_ms) {
      unix_ms = last_ms;
      // Once sequences 0 to 4095 are used in one millisecond, the next id moves to the following
      // millisecond with sequence 0.
      if (++counter > 0x0fff) {
        ++unix_ms;
        counter = 0;
      }
    } else {
      counter = 0;
    }
    last_ms = unix_ms;
    sequence = counter;
  }
  auto raw = random_bytes(10);
  std::array<unsigned char, 16> b{};
  auto ms = static_cast<std::uint64_t>(unix_ms);
  // Bytes 0 to 5 hold the low 48 bits of the time, most significant first.
  for (int i = 0; i < 6; ++i) b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(ms >> (40 - 8 * i));
  std::memcpy(b.data() + 6, raw.data(), 10);
  // Byte 6 takes version 7 and the counter's top four bits, byte 7 its low eight, and bytes 8 to
  // 15 stay random apart from the variant bits.
  b[6] = static_cast<unsigned char>(0x70 | ((sequence >> 8) & 0x0f));
  b[7] = static_cast<unsigned char>(sequence & 0xff);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  return format_uuid(b);
}

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    char c = text[i];
    // Checks only the dash positions and hex digits, in either case, and not the version or
    // variant bits.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string hex(const unsigned char* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0f]);
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("sha256 failed");
  return hex(digest, size);
}

std::string hmac_sha256_hex(const std::vector<unsigned char>& key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &size))
    throw std::runtime_error("hmac failed");
  return hex(digest, size);
}

std::string base64(const std::vector<unsigned char>& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::vector<unsigned char> hkdf_sha256(const std::vector<unsigned char>& key, std::string_view salt,
                                       std::string_view info, std::size_t length) {
  // The context is freed on every exit, including the throw below.
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                  &EVP_PKEY_CTX_free);
  std::vector<unsigned char> out(length);
  std::size_t out_length = length;
  const auto* salt_bytes = reinterpret_cast<const unsigned char*>(salt.data());
  const auto* info_bytes = reinterpret_cast<const unsigned char*>(info.data());
  // Every step must succeed, and the derived length must equal the requested one.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), salt_bytes, static_cast<int>(salt.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), key.data(), static_cast<int>(key.size())) <= 0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), info_bytes, static_cast<int>(info.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &out_length) <= 0 || out_length != length)
    throw std::runtime_error("key derivation failed");
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  ensure_sodium();
  // Only the contents are compared in constant time, and a length mismatch returns at once.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hash_password(const std::string& password, const Argon2Params& params) {
  // Uses a fresh 16-byte salt and a 32-byte tag, and the encoded string records the parameters and
  // the salt, so verify_password needs nothing else.
  auto salt = random_bytes(16);
  std::size_t length = argon2_encodedlen(params.iterations, params.memory_kib, params.lanes,
                                         static_cast<std::uint32_t>(salt.size()), 32, Argon2_id);
  std::string encoded(length, '\0');
  int rc =
      argon2id_hash_encoded(params.iterations, params.memory_kib, params.lanes, password.data(),
                            password.size(), salt.data(), salt.size(), 32, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2 failed: ") + argon2_error_message(rc));
  // The buffer from argon2_encodedlen is cut at the first NUL.
  encoded.resize(std::strlen(encoded.c_str()));
  return encoded;
}

bool verify_password(const std::string& encoded_hash, const std::string& password) {
  // Hashes that do not start with "$argon2id$" fail without reaching the library.
  if (encoded_hash.rfind("$argon2id$", 0) != 0) return false;
  return argon2id_verify(encoded_hash.c_str(), password.data(), password.size()) == ARGON2_OK;
}

std::vector<unsigned char> load_or_create_secret(const std::filesystem::path& path) {
  constexpr std::size_t kSize = 32;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    auto secret = random_bytes(kSize);
    // O_EXCL with mode 0600 lets only one creator win, and a process racing it gets EEXIST and
    // reads the winner's file below.
    int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out >= 0) {
      ssize_t written = ::write(out, secret.data(), secret.size());
      ::fsync(out);
      ::close(out);
      if (written != static_cast<ssize_t>(secret.size()))
        throw std::runtime_error("cannot write server secret " + path.string());
      return secret;
    }
    if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), "create " + path.string());
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // created concurrently
  }
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  struct stat info {};
  // Clears any group or other permission bits on the file back to 0600.
  if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
  std::vector<unsigned char> secret(kSize);
  ssize_t got = ::read(fd, secret.data(), secret.size());
  ::close(fd);
  // Reads at most 32 bytes in one call, and fewer counts as a damaged file.
  if (got != static_cast<ssize_t>(kSize))
    throw std::runtime_error("server secret " + path.string() + " is damaged");
  return secret;
}

}  // namespace n6::service::security
