#include "patients/patient_search.hpp"

#include <tuple>
#include <vector>

#include "db/database.hpp"

namespace n6::service::patients {

namespace {

// The code point starting at `text[i]` and its length in bytes; a byte that does not start a
// well-formed sequence is its own "code point" of length 1 and is copied as it is.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  auto continuation = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
  if (lead >= 0xC2 && lead <= 0xDF && continuation(i + 1))
    return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F)), 2};
  return {lead, 1};
}

void append_two_bytes(std::string& out, char32_t c) {
  out.push_back(static_cast<char>(0xC0 | (c >> 6)));
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

// Lower case of the letters the rule covers (all of them encode in one or two bytes).
char32_t lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // À–Þ except ×
  if (c == 0x130) return U'i';                               // İ
  if (c == 0x178) return 0xFF;                               // Ÿ
  const bool even = c % 2 == 0;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return even ? c + 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return even ? c : c + 1;
  return c;
}

}  // namespace

std::string search_form(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = decode(text, i);
    if (length == 1) {
      out.push_back(c >= U'A' && c <= U'Z' ? static_cast<char>(c + 0x20) : text[i]);
    } else if (c >= 0x660 && c <= 0x669) {
      out.push_back(static_cast<char>('0' + (c - 0x660)));
    } else if (c >= 0x6F0 && c <= 0x6F9) {
      out.push_back(static_cast<char>('0' + (c - 0x6F0)));
    } else {
      const char32_t lowered = lower(c);
      if (lowered < 0x80)
        out.push_back(static_cast<char>(lowered));
      else
        append_two_bytes(out, lowered);
    }
    i += length;
  }
  return out;
}

std::string search_key(std::string_view name, std::string_view phone) {
  // A line break separates the two, so a query never matches across them, and it sorts before
  // every character a name holds: keys order by name first.
  return search_form(name) + "\n" + search_form(phone);
}

std::string search_condition(std::string_view form) {
  if (form.find('\n') == std::string_view::npos) return "search_key LIKE ? ESCAPE '\\'";
  return "CASE WHEN length(search_key) > length(COALESCE(phone, '')) "
         "THEN substr(search_key, 1, length(search_key) - length(COALESCE(phone, '')) - 1) ELSE '' END "
         "LIKE ? ESCAPE '\\'";
}

void rebuild_search_keys(db::Database& db) {
  auto conn = db.acquire();
  // Ordering compares the key's bytes, on PostgreSQL too (whatever the database's collation).
  if (conn->dialect() == db::Dialect::Postgres)
    conn->exec("ALTER TABLE dental_patients ALTER COLUMN search_key TYPE TEXT COLLATE \"C\"");
  std::vector<std::tuple<std::string, std::string, std::string>> keys;  // tenant, party, key
  {
    auto stmt = conn->prepare("SELECT tenant_id, party_id, name, phone FROM dental_patients");
    while (stmt.step())
      keys.emplace_back(stmt.text(stmt.column("tenant_id")), stmt.text(stmt.column("party_id")),
                        search_key(stmt.opt_text(stmt.column("name")).value_or(""),
                                   stmt.opt_text(stmt.column("phone")).value_or("")));
  }
  for (const auto& [tenant, party, key] : keys) {
    auto stmt =
        conn->prepare("UPDATE dental_patients SET search_key = ? WHERE tenant_id = ? AND party_id = ?");
    stmt.bind_all(key, tenant, party);
    stmt.run();
  }
}

}  // namespace n6::service::patients
