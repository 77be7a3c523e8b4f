/*
 * Seals and opens byte blobs with AES-256-GCM under a key derived by HKDF-SHA256 from a 32-byte
 * random key file and the machine id. protect reads the key file, or creates it along with its
 * 0700 folder, then writes magic, nonce, ciphertext and tag. unprotect checks size and magic,
 * reads but never creates the key file, derives the same key and lets the GCM tag, with the magic
 * as associated data, decide whether the blob opens. Copies of the file key and the derived key
 * are cleansed once used. Machine id and config folder lookups take their inputs as parameters so
 * tests can replace them.
 */
#include "linux_protect.h"

#include "file_io.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

#include "app_identity.h"

namespace n6::host::linux_platform {
namespace {

// A sealed blob is 4 magic + 12 nonce + n ciphertext + 16 tag bytes, so a 10-byte plaintext seals
// to 42 bytes.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Format tag of a protected blob; also bound into the tag as associated data.
constexpr std::array<std::uint8_t, 4> kMagic{'N', '6', 'P', '1'};
// HKDF info input: changing it changes every derived key, and blobs sealed before the change no
// longer open.
constexpr std::string_view kKdfInfo = "n6 dental session protection v1";

using Key = std::array<std::uint8_t, kKeyBytes>;

// Deleters let unique_ptr free each OpenSSL object on every early return.
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct KdfDeleter {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxDeleter {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

// Owns one descriptor and closes it on scope exit unless it is negative, which is how a failed
// open or mkstemp arrives. It cannot be copied, so it is never closed twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly one key from an existing key file; nullopt when missing or malformed.
std::optional<Key> read_key_file(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; O_CLOEXEC
  // keeps the descriptor out of child processes.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return std::nullopt;
  Key key{};
  std::size_t got = 0;
  // read may return fewer bytes than asked, so the loop continues until 32 are in; EINTR is
  // retried. End of file before 32 bytes (for example a 20-byte file) or any other error yields
  // nullopt.
  while (got < key.size()) {
    const ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  // Past the 32 key bytes, one more read must report end of file; a read error also rejects the
  // file. The mode is then reset to 0600, and that call's result does not affect the returned key.
  std::uint8_t extra = 0;
  if (::read(fd.get(), &extra, 1) != 0) return std::nullopt;  // longer than a key: not ours
  ::fchmod(fd.get(), S_IRUSR | S_IWUSR);
  return key;
}

// Makes the folder (and parents) and sets it to 0700.
bool prepare_key_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // The error_code overload reports failure instead of throwing; a folder that already exists is
  // not an error.
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  // Only the last folder is set to 0700; parents created above keep their default modes.
  return ::chmod(folder.c_str(), S_IRWXU) == 0;
}

// Writes a fresh random key beside the key file and links it into place; when another writer got
// there first, its key is used. A malformed key file is replaced.
std::optional<Key> create_key_file(const std::filesystem::path& path) {
  Key key{};
  // RAND_bytes returns 1 only on success.
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  // mkstemp replaces the six X's and creates the file exclusively. Keeping it beside the key file
  // keeps link and rename within one directory.
  std::string pattern = path.string() + ".new-XXXXXX";
  Fd fd(::mkstemp(pattern.data()));
  if (fd.get() < 0) return std::nullopt;
  const std::filesystem::path temporary(pattern);
  // The && chain stops at the first failure. fsync puts the key on disk before it gets its final
  // name.
  const bool written =
      ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 &&
      write_all(fd.get(), std::string_view(reinterpret_cast<const char*>(key.data()), key.size())) &&
      ::fsync(fd.get()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  // Unlike rename, link fails with EEXIST when the name is taken, so a key another process linked
  // first is not overwritten and both processes end up with the same key.
  if (::link(temporary.c_str(), path.c_str()) != 0) {
    const int link_error = errno;
    if (link_error == EEXIST) {
      // Another writer won: its key is read back and this one is discarded.
      if (auto existing = read_key_file(path)) {
        ::unlink(temporary.c_str());
        return existing;
      }
      // The file there is not a key: replace it.
      if (::rename(temporary.c_str(), path.c_str()) == 0) return key;
    }
    ::unlink(temporary.c_str());
    // Any other link error, or a failed replacement, removes the temporary and reports no key.
    return std::nullopt;
  }
  ::unlink(temporary.c_str());
  // The key file keeps the data through its own link once the temporary name is removed.
  return key;
}

// HKDF with SHA-256, the key file as input keying material, the machine id as salt and kKdfInfo as
// info, giving 32 bytes. The same inputs always give the same key, so a different key file or
// machine id yields a key under which the GCM tag check fails.
std::optional<Key> derive_key(const Key& key_file, const std::string& machine_id) {
  std::unique_ptr<EVP_KDF, KdfDeleter> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return std::nullopt;
  std::unique_ptr<EVP_KDF_CTX, KdfCtxDeleter> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return std::nullopt;
  // The OSSL_PARAM constructors take non-const pointers, hence these local copies; the ikm copy is
  // cleansed after derivation.
  std::string info(kKdfInfo);
  std::string salt = machine_id;
  std::array<std::uint8_t, kKeyBytes> ikm = key_file;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string("digest", digest, 0),
      OSSL_PARAM_construct_octet_string("key", ikm.data(), ikm.size()),
      OSSL_PARAM_construct_octet_string("salt", salt.data(), salt.size()),
      OSSL_PARAM_construct_octet_string("info", info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  Key derived{};
  const bool ok = EVP_KDF_derive(ctx.get(), derived.data(), derived.size(), params) == 1;
  // Cleansed whether derivation succeeded or not.
  OPENSSL_cleanse(ikm.data(), ikm.size());
  if (!ok) return std::nullopt;
  return derived;
}

}  // namespace

// Tries the paths in order and reads only each file's first line, skipping unreadable files, empty
// files and blank lines. Spaces, tabs, CR and LF are trimmed from both ends, so "  abc\r" gives
// "abc".
std::optional<std::string> read_machine_id(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& path : candidates) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) continue;
    const auto begin = line.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) continue;
    const auto end = line.find_last_not_of(" \t\r\n");
    // Both finds hit a non-blank character here, so end >= begin and the length end - begin + 1 is
    // at least 1.
    return line.substr(begin, end - begin + 1);
  }
  return std::nullopt;
}

std::optional<std::string> system_machine_id() {
  return read_machine_id({"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

// Same rule as the data folder: a relative or empty XDG_CONFIG_HOME falls back to HOME, and
// without an absolute HOME there is no folder.
std::optional<std::filesystem::path> xdg_config_home(const std::function<const char*(const char*)>& getenv) {
  if (const char* config_home = getenv("XDG_CONFIG_HOME"); config_home && config_home[0] == '/') {
    return std::filesystem::path(config_home);
  }
  if (const char* home = getenv("HOME"); home && home[0] == '/')
    return std::filesystem::path(home) / ".config";
  return std::nullopt;
}

// Kept under the config home, not the data folder returned by user_data_folder.
std::optional<std::filesystem::path> default_protect_key_folder() {
  auto config = xdg_config_home([](const char* name) { return std::getenv(name); });
  if (!config) return std::nullopt;
  return *config / kApplicationId;
}

// The machine id source is stored and called on each protect and unprotect, not here.
LinuxProtector::LinuxProtector(std::optional<std::filesystem::path> key_folder, MachineIdSource machine_id)
    : key_folder_(std::move(key_folder)), machine_id_(std::move(machine_id)) {}

// Every failure returns the same kProtectFailed text.
Result<Bytes> LinuxProtector::protect(std::span<const std::uint8_t> plain) const {
  const Failure failed{std::string(kProtectFailed)};
  if (!key_folder_) return failed;
  const auto machine_id = machine_id_();
  // The machine id is checked first, so no folder is created when there is no id.
  if (!machine_id || !prepare_key_folder(*key_folder_)) return failed;
  const auto key_path = *key_folder_ / kProtectKeyFileName;
  // An existing valid key is used; a key is created only when the file is missing or malformed,
  // and creation may return a key another process wrote meanwhile.
  auto file_key = read_key_file(key_path);
  if (!file_key) file_key = create_key_file(key_path);
  if (!file_key) return failed;
  auto key = derive_key(*file_key, *machine_id);
  OPENSSL_cleanse(file_key->data(), file_key->size());
  if (!key) return failed;

  // Allocated at its final size: GCM ciphertext is as long as the plaintext and is written in
  // place after the nonce, with the tag right behind it.
  Bytes sealed(kMagic.size() + kNonceBytes + plain.size() + kTagBytes);
  std::memcpy(sealed.data(), kMagic.data(), kMagic.size());
  std::uint8_t* nonce = sealed.data() + kMagic.size();
  std::uint8_t* body = nonce + kNonceBytes;
  // A fresh random nonce on every call, so sealing the same plaintext twice gives different blobs.
  if (RAND_bytes(nonce, kNonceBytes) != 1) return failed;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  // Order matters: init with key and 12-byte nonce (the GCM default IV length), an update with a
  // null output to feed the magic as associated data, encrypt into body, finalize (GCM adds no
  // bytes, so body + length is the end of the ciphertext), then copy the 16-byte tag into place.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &length, kMagic.data(), kMagic.size()) == 1 &&
            EVP_EncryptUpdate(ctx.get(), body, &length, plain.data(), static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), body + length, &length) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) == 1;
  // The derived key is cleansed on both the success and failure paths.
  OPENSSL_cleanse(key->data(), key->size());
  if (!ok) return failed;
  return sealed;
}

// Two failure texts: kUnprotectFailed when the blob is malformed or its tag does not verify,
// kUnprotectUnavailable when no key can be obtained (no folder, no machine id, no key file,
// derivation error).
Result<Bytes> LinuxProtector::unprotect(std::span<const std::uint8_t> sealed) const {
  const Failure failed{std::string(kUnprotectFailed)};
  const Failure unavailable{std::string(kUnprotectUnavailable)};
  // 32 bytes is the smallest valid blob, the seal of an empty plaintext.
  if (sealed.size() < kMagic.size() + kNonceBytes + kTagBytes) return failed;
  // The magic is checked before any key work, so foreign data is reported as failed without
  // touching the key folder.
  if (!std::equal(kMagic.begin(), kMagic.end(), sealed.begin())) return failed;
  if (!key_folder_) return unavailable;
  const auto machine_id = machine_id_();
  if (!machine_id) return unavailable;
  auto file_key = read_key_file(*key_folder_ / kProtectKeyFileName);
  if (!file_key) return unavailable;
  auto key = derive_key(*file_key, *machine_id);
  OPENSSL_cleanse(file_key->data(), file_key->size());
  if (!key) return unavailable;

  const std::uint8_t* nonce = sealed.data() + kMagic.size();
  const std::uint8_t* body = nonce + kNonceBytes;
  // For example, a 42-byte blob gives a 10-byte body.
  const std::size_t body_size = sealed.size() - kMagic.size() - kNonceBytes - kTagBytes;
  std::array<std::uint8_t, kTagBytes> tag{};
  // The tag is copied out because the ctrl call takes a non-const pointer while sealed is const.
  std::memcpy(tag.data(), body + body_size, kTagBytes);
  Bytes plain(body_size);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  // The expected tag must be set before DecryptFinal_ex, which returns non-1 on a mismatch. That
  // covers a changed magic, nonce, body or tag and a wrong key alike.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &length, kMagic.data(), kMagic.size()) == 1 &&
            EVP_DecryptUpdate(ctx.get(), plain.data(), &length, body, static_cast<int>(body_size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), plain.data() + length, &length) == 1;
  OPENSSL_cleanse(key->data(), key->size());
  if (!ok) {
    // Decrypted but unverified bytes are wiped before the error is returned.
    OPENSSL_cleanse(plain.data(), plain.size());
    return failed;
  }
  return plain;
}

}  // namespace n6::host::linux_platform
