// When sign-in attempts are refused (429). Only failures count, and no limit is a switch a
// stranger can flip for everyone:
// - password sign-in: failures per account and address together; an account-wide ceiling
//   that refuses only addresses that failed for that account (the owner signing in from
//   another address is not refused); failures per address;
// - code sign-in: failures per address; an overall ceiling that refuses only addresses that
//   failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "auth/rate_limit.hpp"
#include "common/service_context.hpp"

namespace n6::service::auth {

class SignInThrottle {
 public:
  explicit SignInThrottle(const ServiceOptions& options);

  // Seconds to wait when an attempt is refused, nothing when it may go ahead.
  std::optional<std::int64_t> refusal(const std::optional<std::string>& account, const std::string& address,
                                      bool with_code, TimeMs now);
  void failed(const std::optional<std::string>& account, const std::string& address, bool with_code,
              TimeMs now);
  void succeeded(const std::optional<std::string>& account, const std::string& address);

  // Other attempts that guess a secret (invitation tokens) share the per-address failures.
  std::optional<std::int64_t> address_refusal(const std::string& address, TimeMs now);
  void address_failed(const std::string& address, TimeMs now);

 private:
  static std::string pair_key(const std::string& account, const std::string& address) {
    return account + '\n' + address;
  }
  RateLimiter account_address_;
  RateLimiter account_ceiling_;
  RateLimiter address_;
  RateLimiter code_address_;
  RateLimiter code_ceiling_;
};

}  // namespace n6::service::auth
