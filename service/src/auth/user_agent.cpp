/*
 * Classifies a user agent by scanning two ordered tables, operating systems and then browsers, and
 * keeping the first entry of each whose token occurs in the text. The device kind comes from the
 * system entry first, then from "Tablet" or "Mobi" in the text, then from the browser entry. The
 * result holds only strings taken from the tables, joined into a label.
 */
#include "auth/user_agent.hpp"

#include <array>

namespace n6::service::auth {

namespace {

// One table entry: the substring searched for, the name reported and an optional device kind.
struct Marker {
  std::string_view token;
  std::string_view name;
  std::string_view device_type;  // what the token alone tells about the device ("" nothing)
};

bool has(std::string_view text, std::string_view token) {
  return text.find(token) != std::string_view::npos;
}

// First match wins: the more specific tokens come before the ones they also contain.
constexpr std::array kSystems = {
    Marker{"iPad", "iPadOS", "tablet"},     Marker{"iPhone", "iOS", "mobile"},
    Marker{"Android", "Android", ""},       Marker{"Windows NT", "Windows", "desktop"},
    Marker{"CrOS", "ChromeOS", "desktop"},  Marker{"Macintosh", "macOS", "desktop"},
    Marker{"Mac OS X", "macOS", "desktop"}, Marker{"Linux", "Linux", "desktop"},
};

// "Edg/" and "OPR/" come before "Chrome/" because those agents also carry "Chrome/", and
// "Version/" comes last.
constexpr std::array kBrowsers = {
    Marker{"N6Dental", "N6 Dental", "desktop"},
    Marker{"Edg/", "Edge", ""},
    Marker{"OPR/", "Opera", ""},
    Marker{"Firefox/", "Firefox", ""},
    Marker{"Chrome/", "Chrome", ""},
    Marker{"Version/", "Safari", ""},
};

template <std::size_t N>
const Marker* find_marker(std::string_view text, const std::array<Marker, N>& table) {
  for (const auto& marker : table)
    if (has(text, marker.token)) return &marker;
  return nullptr;
}

std::string device_type_of(std::string_view agent, const Marker* system, const Marker* browser) {
  // The Android entry has no device kind: "Mobile" in the text means a phone, otherwise a tablet.
  if (system && system->name == "Android") return has(agent, "Mobile") ? "mobile" : "tablet";
  if (system && !system->device_type.empty()) return std::string(system->device_type);
  // These hints apply only when the system entry decided nothing, such as an unknown system.
  if (has(agent, "Tablet")) return "tablet";
  if (has(agent, "Mobi")) return "mobile";
  // The "N6Dental" token implies desktop only when neither the system nor the hints decided.
  if (browser && !browser->device_type.empty()) return std::string(browser->device_type);
  return "unknown";
}

}  // namespace

DeviceInfo describe_user_agent(std::string_view agent) {
  const Marker* system = find_marker(agent, kSystems);
  const Marker* browser = find_marker(agent, kBrowsers);
  // "Version/" alone is no browser: only Safari pairs it with "Safari/".
  if (browser && browser->name == "Safari" && !has(agent, "Safari/")) browser = nullptr;
  DeviceInfo info;
  info.device_type = device_type_of(agent, system, browser);
  info.os = system ? std::string(system->name) : "";
  info.browser = browser ? std::string(browser->name) : "";
  // Example: an agent with "Windows NT", "Chrome/" and "Safari/" gives "Chrome · Windows" and
  // desktop, and with no known browser the label is the OS alone.
  if (!info.browser.empty() && !info.os.empty())
    info.label = info.browser + " · " + info.os;
  else
    info.label = info.browser.empty() ? info.os : info.browser;
  return info;
}

}  // namespace n6::service::auth
