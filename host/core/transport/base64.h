#pragma once
// Standard base64 (RFC 4648 alphabet, with padding) for bodies crossing the bridge.
#include <cstddef>
#include <string>
#include <string_view>

#include "../result.h"

namespace n6::host {

std::string encode_base64(std::string_view bytes);

// Strict: length a multiple of four, only the alphabet, "=" only as one or two final characters,
// unused bits of the last symbol zero. The failure text says what and where.
Result<std::string> decode_base64(std::string_view text);

namespace detail {
// The slice size of the OpenSSL calls (whole groups of 3 or 4, each within an int); tests pass
// small slices to check that slicing changes nothing.
inline constexpr std::size_t kBase64Slice = std::size_t{3} << 28;
void encode_into(std::string& out, const unsigned char* bytes, std::size_t size, std::size_t slice);
// `out` is sized for text.size() / 4 * 3 bytes; false when the text is no base64.
bool decode_into(std::string& out, std::string_view text, std::size_t slice);
}  // namespace detail

// Encodes a body that arrives in pieces, as if it had been encoded whole.
class Base64Encoder {
 public:
  void reserve_for(std::size_t byte_count) { text_.reserve(4 * ((byte_count + 2) / 3)); }
  void append(std::string_view bytes);
  std::string finish();  // encodes the last one or two bytes with padding; the encoder is then empty
  bool empty() const { return text_.empty() && pending_size_ == 0; }

 private:
  std::string text_;
  unsigned char pending_[2] = {0, 0};
  std::size_t pending_size_ = 0;
};

}  // namespace n6::host
