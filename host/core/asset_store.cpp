/*
 * Answers web view requests from the embedded asset table. The constructor indexes the table by
 * path. serve turns a target into a path, falls back to the boot page for route-like paths, and
 * decompresses the brotli bytes on every request. It then picks the MIME type by extension and,
 * for HTML, adds fresh nonces and a matching CSP header. Every successful response also gets the
 * no-cache and nosniff headers.
 */
#include "asset_store.h"

#include <brotli/decode.h>

#include <array>
#include <cctype>
#include <utility>

#include "content_security_policy.h"

namespace n6::host {
namespace {

struct MimeRow {
  std::string_view extension;
  std::string_view mime;
};

// The extension is lowercased before this lookup, so ".PNG" matches ".png"; anything unlisted
// becomes application/octet-stream.
constexpr std::array kMimeTable{
    MimeRow{".html", "text/html; charset=utf-8"},
    MimeRow{".js", "text/javascript; charset=utf-8"},
    MimeRow{".mjs", "text/javascript; charset=utf-8"},
    MimeRow{".css", "text/css; charset=utf-8"},
    MimeRow{".json", "application/json"},
    MimeRow{".map", "application/json"},
    MimeRow{".svg", "image/svg+xml"},
    MimeRow{".png", "image/png"},
    MimeRow{".jpg", "image/jpeg"},
    MimeRow{".jpeg", "image/jpeg"},
    MimeRow{".gif", "image/gif"},
    MimeRow{".webp", "image/webp"},
    MimeRow{".ico", "image/x-icon"},
    MimeRow{".woff", "font/woff"},
    MimeRow{".woff2", "font/woff2"},
    MimeRow{".ttf", "font/ttf"},
    MimeRow{".otf", "font/otf"},
    MimeRow{".mp4", "video/mp4"},
    MimeRow{".webm", "video/webm"},
    MimeRow{".wasm", "application/wasm"},
    MimeRow{".txt", "text/plain; charset=utf-8"},
};

bool is_html(std::string_view path) {
  return path.ends_with(".html");
}

// "/patients/42" is a route, "/app.js" is not (its last segment has a dot), and "/assets/logo" is
// not (it lies under /assets/).
bool is_route_path(std::string_view path) {
  const auto last = path.substr(path.rfind('/') + 1);
  return last.find('.') == std::string_view::npos && !path.starts_with("/assets/");
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash lies in a directory name: "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string extension(path.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& row : kMimeTable) {
    if (row.extension == extension) return row.mime;
  }
  return "application/octet-stream";
}

std::string asset_path_of(std::string_view target) {
  // "desktop.html?x=1#top" becomes "/desktop.html", and an empty target becomes "/".
  const auto cut = target.find_first_of("?#");
  std::string path(target.substr(0, cut));
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  // The buffer is sized to the recorded decompressed size, and success also needs exactly that
  // many bytes out, so truncated or mismatched data yields nullopt.
  std::string out(asset.size, '\0');
  size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

AssetStore::AssetStore(std::span<const EmbeddedAsset> assets, std::string service_host)
    : service_host_(std::move(service_host)) {
  // The keys are views into the table's paths and the values point into the table, so the span's
  // elements must outlive the store. emplace keeps the first entry for a duplicate path.
  for (const auto& asset : assets) by_path_.emplace(asset.path, &asset);
}

bool AssetStore::contains(std::string_view path) const {
  return by_path_.contains(path);
}

AssetResponse AssetStore::serve(std::string_view target) const {
  std::string path = asset_path_of(target);
  // The client routes with history paths ("/patients/…"): a reload of such a path gets the boot
  // page. Files (a last segment with an extension) are never substituted.
  if (!by_path_.contains(path) && is_route_path(path)) path = "/desktop.html";
  const auto found = by_path_.find(path);
  if (found == by_path_.end()) {
    return {404, "text/plain; charset=utf-8", "Not found: " + path + "\n", {}};
  }
  // Nothing is cached: each request decompresses the asset again.
  auto body = decompress_asset(*found->second);
  if (!body) return {500, "text/plain; charset=utf-8", "Damaged asset: " + path + "\n", {}};
  AssetResponse response{200, std::string(mime_type_for(path)), std::move(*body), {}};
  if (is_html(path)) {
    // Every HTML response gets new nonces, which are applied to both the body and the CSP header.
    const DocumentNonces nonces = make_document_nonces();
    response.body = apply_document_nonces(response.body, nonces);
    response.headers.emplace("Content-Security-Policy", content_security_policy(service_host_, nonces));
  }
  response.headers.emplace("Cache-Control", "no-cache");
  response.headers.emplace("X-Content-Type-Options", "nosniff");
  return response;
}

}  // namespace n6::host
