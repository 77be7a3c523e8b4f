/*
 * Base64 encoding and strict decoding built on OpenSSL's block functions, plus an encoder that
 * takes a body piece by piece. decode_base64 does all the validation itself, so OpenSSL only sees
 * text that has already passed. The piecewise encoder carries up to two bytes between pieces, so
 * that only finish can emit padding.
 */
#include "base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace n6::host {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte to its alphabet index, or to -1 for bytes outside the alphabet, '=' included.
constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}
constexpr auto kDecodeTable = make_decode_table();

}  // namespace

namespace detail {

// OpenSSL's block calls count in int: bodies are encoded and decoded in slices that fit one.
void encode_into(std::string& out, const unsigned char* bytes, std::size_t size, std::size_t slice) {
  if (size == 0) return;
  slice -= slice % 3;  // whole groups, so that only the very end is padded
  const std::size_t start = out.size();
  // For 5 bytes this is 4 * 2 + 1 = 9: eight characters plus room for the NUL. Each call's NUL is
  // overwritten by the next slice and cut off by the final resize.
  out.resize(start + 4 * ((size + 2) / 3) + 1);  // EVP_EncodeBlock writes a final NUL
  std::size_t at = start;
  for (std::size_t done = 0; done < size;) {
    const std::size_t part = std::min(slice, size - done);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at), bytes + done,
                                        static_cast<int>(part));
    at += static_cast<std::size_t>(written);
    done += part;
  }
  out.resize(at);
}

bool decode_into(std::string& out, std::string_view text, std::size_t slice) {
  // Whole groups of four, so padding can only fall in the last slice.
  slice -= slice % 4;
  std::size_t at = 0;
  for (std::size_t done = 0; done < text.size();) {
    const std::size_t part = std::min(slice, text.size() - done);
    const int decoded =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                        reinterpret_cast<const unsigned char*>(text.data() + done), static_cast<int>(part));
    if (decoded < 0) return false;
    at += static_cast<std::size_t>(decoded);
    done += part;
  }
  return true;
}

}  // namespace detail

namespace {

void encode_into(std::string& out, const unsigned char* bytes, std::size_t size) {
  detail::encode_into(out, bytes, size, detail::kBase64Slice);
}

std::string symbol_failure(std::string_view what, unsigned char symbol, std::size_t offset) {
  return std::string(what) + " " + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string out;
  encode_into(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return out;
}

Result<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return Failure{"Invalid input length."};
  std::size_t padding = 0;
  // One '=' at the end means padding 1 and two mean padding 2; a third '=' from the end is caught
  // as an invalid symbol by the loop below.
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t symbols = text.size() - padding;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (i < symbols ? kDecodeTable[c] < 0 : c != '=') return Failure{symbol_failure("Invalid symbol", c, i)};
  }
  if (padding > 0) {
    // The bits the padding leaves unused must be zero, or two texts would decode alike.
    const auto last = static_cast<unsigned char>(text[symbols - 1]);
    // With one '=' the last symbol carries 2 unused bits, and with two it carries 4. For example,
    // "QQ==" passes (Q is 16, and 16 & 0x0f is 0), while "QR==" fails (17 & 0x0f is 1).
    const int unused_mask = padding == 1 ? 0x03 : 0x0f;
    if ((kDecodeTable[last] & unused_mask) != 0)
      return Failure{symbol_failure("Invalid last symbol", last, symbols - 1)};
  }
  // OpenSSL decodes each group of four into three bytes, padding included, so the padding count is
  // cut from the end afterwards.
  std::string bytes(text.size() / 4 * 3, '\0');
  if (!detail::decode_into(bytes, text, detail::kBase64Slice)) return Failure{"Invalid input."};
  bytes.resize(bytes.size() - padding);
  return bytes;
}

void Base64Encoder::append(std::string_view bytes) {
  auto data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  // Tops up the carried bytes first. With one pending byte and five new ones, the first new byte
  // fills the pending pair, the second completes a group of three, and the last three are encoded
  // whole below.
  while (pending_size_ > 0 && pending_size_ < 3 && size > 0) {
    if (pending_size_ == 2) {
      const unsigned char group[3] = {pending_[0], pending_[1], *data};
      encode_into(text_, group, 3);
      pending_size_ = 0;
    } else {
      pending_[pending_size_++] = *data;
    }
    ++data;
    --size;
  }
  const std::size_t whole = size - size % 3;
  encode_into(text_, data, whole);
  for (std::size_t i = whole; i < size; ++i) pending_[pending_size_++] = data[i];
}

std::string Base64Encoder::finish() {
  encode_into(text_, pending_, pending_size_);
  pending_size_ = 0;
  std::string text = std::move(text_);
  text_.clear();
  return text;
}

}  // namespace n6::host
