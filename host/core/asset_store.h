#pragma once
// The client application's files, embedded in the executable as brotli-compressed bytes, and how
// a request of the web view to the application origin is answered from them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace n6::host {

struct EmbeddedAsset {
  std::string_view path;  // "/desktop.html", "/assets/app-1a2b.js", ...
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // decompressed
};

// The generated table of the embedded build (see host/tools/embed_assets.cpp).
std::span<const EmbeddedAsset> embedded_assets();

struct AssetResponse {
  int status = 200;
  std::string mime_type;
  std::string body;
  std::map<std::string, std::string> headers;
};

// MIME type of a path by its extension ("application/octet-stream" when unknown).
std::string_view mime_type_for(std::string_view path);

// The path part of a request target: query and fragment removed, "/" for an empty path.
std::string asset_path_of(std::string_view target);

class AssetStore {
 public:
  explicit AssetStore(std::span<const EmbeddedAsset> assets, std::string service_host);

  // Answers a request path (query and fragment ignored). HTML documents get the CSP header
  // with fresh nonces. A missing route path (no extension, as "/" or "/patients/42") gets the boot
  // page; any other missing path gets 404 with a short plain-text body.
  AssetResponse serve(std::string_view target) const;

  bool contains(std::string_view path) const;

 private:
  std::map<std::string_view, const EmbeddedAsset*, std::less<>> by_path_;
  std::string service_host_;
};

// Decompresses one asset; nullopt when the bytes are damaged.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace n6::host
