#pragma once
// Build-time identity of the desktop program and its window.
#include <string_view>

namespace n6::host {

inline constexpr std::string_view kProductName = "N6 Dental";
inline constexpr std::string_view kApplicationId = "com.n6.dental.desktop";
inline constexpr std::string_view kVersion = "1.0.2";
inline constexpr std::string_view kDescription = "N6 Dental clinic management";
// Name under which an automation driver (WebDriver) sees this program.
inline constexpr std::string_view kAutomationBrowserName = "n6-dental-desktop";

struct WindowConfig {
  std::string_view label = "main";
  std::string_view start_path = "desktop.html";
  std::string_view title = "N6 Dental";
  int width = 1280;
  int height = 800;
  int min_width = 960;
  int min_height = 640;
};
inline constexpr WindowConfig kMainWindow{};

// The application's own origin in the web view: a secure custom scheme served by the host.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kBootPageUrl = "app://localhost/desktop.html";

// Clinic service deployment this build talks to unless N6_DESKTOP_API_ORIGIN says otherwise.
inline constexpr std::string_view kBuiltInApiBase = "https://api.n6dental.app/api";

}  // namespace n6::host
