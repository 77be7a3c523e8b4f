// The wrap keys the service hands each signed-in user for sealing the data key of their local
// (offline) database: derived per tenant and user with HKDF from one master key. The master key
// is 32 random bytes made at first start in the service's data folder (mode 0600), shared by
// every process on one database; it never appears in code, answers or logs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace n6::service::local_keys {

struct WrapKey {
  std::string master_key_id;       // names the master key, reveals nothing of it
  std::string key_id;              // names the wrap key of this tenant and user
  std::vector<unsigned char> key;  // 32 bytes
};

class LocalKeyMaster {
 public:
  // Reads the master key from `path`, creating it when missing.
  explicit LocalKeyMaster(const std::filesystem::path& path);
  // The same tenant and user always get the same key; any other pair gets another one.
  WrapKey wrap_key(const std::string& tenant_id, const std::string& user_id) const;

  // Where the master key lives: beside the server secret ("<secret stem>.local-key-master").
  static std::filesystem::path path_beside(const std::filesystem::path& secret_path);

 private:
  std::vector<unsigned char> master_;
  std::string master_key_id_;
};

}  // namespace n6::service::local_keys
