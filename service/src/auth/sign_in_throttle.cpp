/*
 * Combines five sliding-window limiters built from the service options. Callers ask refusal before
 * an attempt, call failed after a failed one and succeeded after a good one. The account and code
 * ceilings refuse only when the caller's address already has failures in the narrower limiter, so
 * failures piling up elsewhere do not lock out an address that has none.
 */
#include "auth/sign_in_throttle.hpp"

namespace n6::service::auth {

namespace {
// One shared key, so the code ceiling counts code failures from all addresses together.
constexpr const char* kEveryone = "*";
}

SignInThrottle::SignInThrottle(const ServiceOptions& o)
    : account_address_(o.account_address_failure_limit, o.failure_window_ms),
      account_ceiling_(o.account_failure_ceiling, o.failure_window_ms),
      address_(o.address_failure_limit, o.failure_window_ms),
      code_address_(o.code_address_limit, o.code_window_ms),
      code_ceiling_(o.code_failure_ceiling, o.code_window_ms) {}

std::optional<std::int64_t> SignInThrottle::refusal(const std::optional<std::string>& account,
                                                    const std::string& address, bool with_code, TimeMs now) {
  if (account) {
    const auto pair = pair_key(*account, address);
    if (account_address_.blocked(pair, now)) return account_address_.retry_after_seconds(pair, now);
    // Example: the account ceiling is full but this address has no failures for the account, so
    // count is 0 and the attempt goes ahead.
    if (account_ceiling_.blocked(*account, now) && account_address_.count(pair, now) > 0)
      return account_ceiling_.retry_after_seconds(*account, now);
  }
  if (address_.blocked(address, now)) return address_.retry_after_seconds(address, now);
  if (with_code) {
    if (code_address_.blocked(address, now)) return code_address_.retry_after_seconds(address, now);
    if (code_ceiling_.blocked(kEveryone, now) && code_address_.count(address, now) > 0)
      return code_ceiling_.retry_after_seconds(kEveryone, now);
  }
  return std::nullopt;
}

void SignInThrottle::failed(const std::optional<std::string>& account, const std::string& address,
                            bool with_code, TimeMs now) {
  if (account) {
    account_address_.record(pair_key(*account, address), now);
    account_ceiling_.record(*account, now);
  }
  address_.record(address, now);
  if (with_code) {
    code_address_.record(address, now);
    code_ceiling_.record(kEveryone, now);
  }
}

void SignInThrottle::succeeded(const std::optional<std::string>& account, const std::string& address) {
  // Success clears only the account-and-address pair, while the account ceiling and per-address
  // counts age out by themselves.
  if (account) account_address_.reset(pair_key(*account, address));
}

std::optional<std::int64_t> SignInThrottle::address_refusal(const std::string& address, TimeMs now) {
  if (address_.blocked(address, now)) return address_.retry_after_seconds(address, now);
  return std::nullopt;
}

// Uses the same per-address limiter as sign-in failures, so invitation-token misses also count
// toward refusing sign-ins from that address.
void SignInThrottle::address_failed(const std::string& address, TimeMs now) {
  address_.record(address, now);
}

}  // namespace n6::service::auth
