/*
 * Builds the Content-Security-Policy text and fills the nonce placeholders in served HTML.
 * make_document_nonces draws two fresh random nonces. content_security_policy puts them into the
 * script-src and style-src directives. apply_document_nonces writes the same pair into the
 * document, so its inline elements match the policy sent with it.
 */
#include "content_security_policy.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace n6::host {
namespace {

std::string random_nonce() {
  // The 16 random bytes encode to 24 base64 characters (6 groups of 3 bytes, 4 characters each).
  // EVP_EncodeBlock also writes a terminating NUL, which fits the 32-byte buffer; the returned
  // length leaves the NUL out.
  std::array<unsigned char, 16> bytes{};
  // A failing random source throws instead of producing a predictable nonce.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("random source failed");
  std::array<unsigned char, 32> encoded{};
  const int length = EVP_EncodeBlock(encoded.data(), bytes.data(), static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(length));
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // Each search resumes just past the inserted text, so a replacement that itself contains `from`
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

DocumentNonces make_document_nonces() {
  return {random_nonce(), random_nonce()};
}

std::string content_security_policy(std::string_view service_host, const DocumentNonces& nonces) {
  const std::string host(service_host);
  std::string csp;
  csp += "default-src 'self'; ";
  csp += "script-src 'self' 'wasm-unsafe-eval' 'nonce-" + nonces.script + "'; ";
  csp += "style-src 'self' 'unsafe-inline' 'nonce-" + nonces.style + "'; ";
  csp += "img-src 'self' data: blob:; ";
  csp += "font-src 'self' data:; ";
  // connect-src allows HTTPS and WebSocket traffic only to the API host, plus the IPC origins the
  // web view uses for commands.
  csp += "connect-src 'self' https://" + host + " wss://" + host + " ipc: http://ipc.localhost; ";
  csp += "frame-ancestors 'none'; ";
  csp += "base-uri 'self'; ";
  csp += "form-action 'self'; ";
  csp += "object-src 'none'; ";
  csp += "worker-src 'none'";
  return csp;
}

std::string apply_document_nonces(std::string_view html, const DocumentNonces& nonces) {
  std::string out(html);
  replace_all(out, kStyleNoncePlaceholder, nonces.style);
  replace_all(out, kScriptNoncePlaceholder, nonces.script);
  return out;
}

}  // namespace n6::host
