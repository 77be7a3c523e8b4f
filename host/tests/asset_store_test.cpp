/*
 * Tests the embedded asset store through a fixture that Brotli-compresses a boot page and a video
 * and registers each with its compressed and plain sizes. The boot page carries nonce
 * placeholders, so the HTML test can check that every response's Content-Security-Policy nonces
 * are the ones written into the page, and that they differ between responses. Other tests cover
 * query and fragment stripping, short 404s, the route fallback to the boot page, undecodable data
 * and MIME lookup by extension.
 */
#include "asset_store.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "content_security_policy.h"

namespace n6::host {
namespace {

// Compresses at quality 5 into a buffer sized by the encoder's worst-case bound plus slack. size
// goes in as the capacity and comes back as the bytes written, so the resize trims the buffer to
// the real output.
std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

const std::string kBootPage =
    "<html><head><style nonce=\"__N6_STYLE_NONCE__\">body{}</style></head>"
    "<body><script nonce=\"__N6_SCRIPT_NONCE__\">1</script></body></html>";
// A long run of one byte compresses far below its plain size, so a served body can equal kVideo
// only if the store decompressed it.
const std::string kVideo(5000, 'v');

// assets points into page and video, and store reads assets, so this member order is the order of
// initialisation the fixture depends on.
struct Fixture {
  std::string page = compress(kBootPage);
  std::string video = compress(kVideo);
  // Each entry holds the path, the compressed bytes, the compressed length and the decompressed
  // length.
  std::vector<EmbeddedAsset> assets{
      {"/desktop.html", reinterpret_cast<const unsigned char*>(page.data()), page.size(), kBootPage.size()},
      {"/assets/auth/Back.mp4", reinterpret_cast<const unsigned char*>(video.data()), video.size(),
       kVideo.size()},
  };
  AssetStore store{assets, "api.example.org"};
};

// Reads the nonce inside one directive: [^;]* stops the match at the directive's end, so a style
// nonce is never taken from script-src. For "script-src 'self' 'nonce-J'" and "script-src" it
// returns "J", and it returns empty when there is no match.
std::string nonce_in(const std::string& csp, const std::string& directive) {
  std::smatch match;
  const std::regex pattern(directive + " [^;]*'nonce-([A-Za-z0-9+/=]+)'");
  return std::regex_search(csp, match, pattern) ? match[1].str() : "";
}

TEST(AssetStore, HtmlGetsThePolicyWithAFreshNoncePerResponse) {
  Fixture f;
  std::set<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    const auto response = f.store.serve("/desktop.html");
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.mime_type, "text/html; charset=utf-8");
    const std::string csp = response.headers.at("Content-Security-Policy");
    const std::string style = nonce_in(csp, "style-src");
    const std::string script = nonce_in(csp, "script-src");
    ASSERT_FALSE(style.empty());
    ASSERT_FALSE(script.empty());
    EXPECT_NE(response.body.find("<style nonce=\"" + style + "\">"), std::string::npos);
    EXPECT_NE(response.body.find("<script nonce=\"" + script + "\">"), std::string::npos);
    EXPECT_EQ(response.body.find("__N6_"), std::string::npos);
    // A set insert fails on a repeat, so the three responses must carry three distinct style
    // nonces.
    EXPECT_TRUE(seen.insert(style).second) << "nonce repeated";
  }
}

TEST(AssetStore, PolicyDirectivesComeInTheirOrder) {
  // The pair is given as style nonce then script nonce: S ends up in style-src and J in
  // script-src, and the host fills both https and wss entries of connect-src.
  const std::string csp = content_security_policy("api.example.org", {"S", "J"});
  EXPECT_EQ(
      csp,
      "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'nonce-J'; "
      "style-src 'self' 'unsafe-inline' 'nonce-S'; img-src 'self' data: blob:; font-src 'self' data:; "
      "connect-src 'self' https://api.example.org wss://api.example.org ipc: http://ipc.localhost; "
      "frame-ancestors 'none'; base-uri 'self'; form-action 'self'; object-src 'none'; worker-src 'none'");
}

TEST(AssetStore, LookupIgnoresQueryAndFragment) {
  Fixture f;
  for (const char* target :
       {"/assets/auth/Back.mp4?v=2", "/assets/auth/Back.mp4#t=3", "/assets/auth/Back.mp4"}) {
    const auto response = f.store.serve(target);
    EXPECT_EQ(response.status, 200) << target;
    EXPECT_EQ(response.mime_type, "video/mp4");
    EXPECT_EQ(response.body, kVideo);
    // Only HTML responses carry the policy header.
    EXPECT_FALSE(response.headers.contains("Content-Security-Policy"));
  }
}

TEST(AssetStore, MissingPathIsAShortPlainTextNotFound) {
  Fixture f;
  const auto response = f.store.serve("/nope/missing.js?x=1");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.mime_type, "text/plain; charset=utf-8");
  // The size bound keeps a 404 from being the boot page or any other large body.
  EXPECT_LT(response.body.size(), 200u);
}

TEST(AssetStore, RoutePathsServeTheBootPageButMissingFilesDoNot) {
  Fixture f;
  // The empty path, the root, nested routes, a query and a trailing slash all fall back to the
  // boot page, which the policy header confirms.
  for (const char* route : {"/", "", "/patients", "/patients/42/chart?tab=x", "/settings/"}) {
    const auto response = f.store.serve(route);
    EXPECT_EQ(response.status, 200) << route;
    EXPECT_TRUE(response.headers.contains("Content-Security-Policy")) << route;
  }
  // Each of these must 404 rather than fall back, including /assets/missing, which has no
  // extension.
  for (const char* file : {"/assets/missing", "/missing.js", "/brand/none.webp", "/a.b/c.txt"}) {
    EXPECT_EQ(f.store.serve(file).status, 404) << file;
  }
}

TEST(AssetStore, DamagedBytesAreAnErrorNotGarbage) {
  const std::string junk = "not brotli at all";
  // A plain size of 100 is declared for bytes that are not Brotli, and decompression yields an
  // empty optional instead of bytes.
  EmbeddedAsset asset{"/x.js", reinterpret_cast<const unsigned char*>(junk.data()), junk.size(), 100};
  EXPECT_FALSE(decompress_asset(asset).has_value());
}

TEST(MimeTypes, ByExtension) {
  const std::pair<const char*, const char*> table[] = {
      {"/desktop.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/app.CSS", "text/css; charset=utf-8"},
      {"/build.json", "application/json"},
      {"/brand/mark.webp", "image/webp"},
      {"/brand/mark.svg", "image/svg+xml"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/fonts/a.woff", "font/woff"},
      {"/assets/auth/Back.mp4", "video/mp4"},
      {"/x.wasm", "application/wasm"},
      {"/noext", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  // Matching ignores case (app.CSS), reads only the last segment (so /dir.v2/file has no
  // extension) and falls back to application/octet-stream.
  for (const auto& [path, mime] : table) EXPECT_EQ(mime_type_for(path), mime) << path;
}

}  // namespace
}  // namespace n6::host
