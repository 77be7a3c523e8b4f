#pragma once
// How the host's connections to the clinic service are made: TLS trust and time-outs.
#include <chrono>
#include <string>

namespace n6::host {

struct ConnectionSettings {
  // PEM certificates: when set, the only roots trusted for the service (test CAs); otherwise the
  // system's roots. Certificates and host names are always verified.
  std::string trusted_roots_pem;
  std::chrono::milliseconds connect_timeout{10'000};
  // A request that receives no byte for this long fails.
  std::chrono::seconds stall_timeout{60};
};

}  // namespace n6::host
