/*
 * Decides whether a URI names the application origin: the app scheme exactly, the app host in any
 * letter case, no explicit port and no user info.
 */
#include "origin.h"

#include <glib.h>

#include <string>

#include "app_identity.h"

namespace n6::host::linux_platform {

bool is_app_origin(std::string_view uri) {
  // A string that GLib cannot parse counts as a foreign origin.
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool same = scheme && host && std::string_view(scheme) == kAppScheme && g_ascii_strcasecmp(host, std::string(kAppHost).c_str()) == 0 &&
                    g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return same;
}

}  // namespace n6::host::linux_platform
