// Rows of the sign-in area: users as sign-in sees them, sessions, sign-in codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/common.hpp"

namespace n6::service {

// The user's row as sign-in sees it, with email, display name and password hash each optional.
struct UserRow {
  std::string id;
  std::optional<std::string> email;
  std::optional<std::string> display_name;
  std::optional<std::string> password_hash;
  std::string status;
};

// A stored session with its user's row alongside, so one value carries both the session's limits
// and that user's status.
struct SessionRow {
  std::string id;
  std::string user_id;
  std::string kind;  // "password" or "employee"
  std::optional<std::string> tenant_id;
  std::string csrf_hash;
  TimeMs created_at = 0;
  TimeMs expires_at = 0;
  UserRow user;
};

// The values written when a session is created; unlike SessionRow it holds the token hash and the
// client address.
struct NewSession {
  std::string id;
  std::string token_hash;
  std::string csrf_hash;
  std::string user_id;
  std::string kind;
  std::optional<std::string> tenant_id;
  TimeMs created_at = 0;
  TimeMs expires_at = 0;
  std::string client_address;
};

// A sign-in code joined with its membership and user, carrying both statuses and the count of
// failed tries on the code.
struct CodeRow {
  std::string id;
  std::string membership_id;
  std::string user_id;
  std::string tenant_id;
  std::string code_hash;
  std::string membership_status;
  std::string user_status;
  std::int64_t failed_attempts = 0;
};

}  // namespace n6::service
