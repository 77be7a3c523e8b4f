#pragma once
// How the host's connections to the clinic service are made: TLS trust and time-outs.
#include <chrono>
#include <string>
#include <vector>

namespace n6::host {

struct ConnectionSettings {
  // PEM certificates: when set, the only roots trusted for the service (test CAs); otherwise the
  // system's roots. Certificates and host names are always verified.
  std::string trusted_roots_pem;
  std::chrono::milliseconds connect_timeout{10'000};
  // A request that receives no byte for this long fails.
  std::chrono::seconds stall_timeout{60};
  // A realtime connection that hears nothing (not even the answer to its pings, sent at half this
  // time) for this long is dead: after sleep, a network change or a NAT time-out.
  std::chrono::milliseconds realtime_idle_timeout{30'000};
  // Fixed answers for host names ("HOST:PORT:ADDRESS", as libcurl's resolve list); tests only.
  std::vector<std::string> resolve;
};

}  // namespace n6::host
