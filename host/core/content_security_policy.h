#pragma once
// The Content-Security-Policy of every HTML document served to the web view, with per-response nonces.
#include <string>
#include <string_view>

namespace n6::host {

// Placeholders that the boot page carries on its inline elements.
inline constexpr std::string_view kStyleNoncePlaceholder = "__N6_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__N6_SCRIPT_NONCE__";

struct DocumentNonces {
  std::string style;
  std::string script;
};

// Fresh random nonces (128 bits each, base64).
DocumentNonces make_document_nonces();

// The policy text, directives in their fixed order. `service_host` is the host of the built-in API base.
std::string content_security_policy(std::string_view service_host, const DocumentNonces& nonces);

// Replaces every nonce placeholder in the document with its nonce.
std::string apply_document_nonces(std::string_view html, const DocumentNonces& nonces);

}  // namespace n6::host
