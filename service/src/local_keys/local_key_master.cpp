/*
 * Derives a fixed wrap key and key id for each tenant and user from one master secret, loaded once
 * at construction.
 */
#include "local_keys/local_key_master.hpp"

#include "common/security.hpp"

namespace n6::service::local_keys {

namespace {
constexpr const char* kSalt = "n6 local key wrap";
constexpr std::size_t kKeyBytes = 32;
}  // namespace

// master_ is declared before master_key_id_, so it is loaded before the id is hashed from it.
LocalKeyMaster::LocalKeyMaster(const std::filesystem::path& path)
    : master_(security::load_or_create_secret(path)),
      master_key_id_("mk1-" + security::hmac_sha256_hex(master_, "master key id").substr(0, 24)) {}

WrapKey LocalKeyMaster::wrap_key(const std::string& tenant_id, const std::string& user_id) const {
  // Tenant and user ids are UUIDs: "|" cannot occur in them, so the info text is unambiguous.
  const std::string context = "v1|" + tenant_id + "|" + user_id;
  WrapKey out;
  out.master_key_id = master_key_id_;
  out.key_id = "lk1-" + security::hmac_sha256_hex(master_, "key id|" + context).substr(0, 32);
  out.key = security::hkdf_sha256(master_, kSalt, "wrap key|" + context, kKeyBytes);
  return out;
}

// A secret at "data/server.secret" gives "data/server.local-key-master"; stem drops only the last
// extension.
std::filesystem::path LocalKeyMaster::path_beside(const std::filesystem::path& secret_path) {
  return secret_path.parent_path() / (secret_path.stem().string() + ".local-key-master");
}

}  // namespace n6::service::local_keys
