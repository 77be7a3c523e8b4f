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
