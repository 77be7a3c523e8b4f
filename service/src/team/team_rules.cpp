/*
 * Holds the team rules shared by every route and the parsers for request bodies. Each field parser
 * appends a FieldError and returns nothing on bad input instead of throwing, so a route can
 * collect all field errors before params::throw_if_any. The escalation checks throw 403 at once.
 */
#include "team/team_rules.hpp"

#include <algorithm>

#include "common/security.hpp"
#include "http/params.hpp"
#include "realtime/publisher.hpp"
#include "tenancy/permissions.hpp"

namespace n6::service::team {

void reconnect_member(ServiceContext& service, const TenantScope& scope, const std::string& user_id) {
  service.publisher().close_member(scope.tenant_id(), user_id, kPermissionsChangedClose,
                                   "permissions_changed");
}

// Compares only the slug's leading characters, so a slug shorter than the prefix, such as
// "member", is not member-scoped.
bool is_member_scoped(std::string_view slug) {
  return slug.substr(0, kMemberScopedPrefix.size()) == kMemberScopedPrefix;
}

std::string new_role_slug(bool member_scoped) {
  // The hyphens are removed from a 36-character UUID, leaving 32 characters. "member-" plus those
  // gives a 39-character slug.
  std::string id = security::uuid_v4();
  std::erase(id, '-');
  return (member_scoped ? std::string(kMemberScopedPrefix) : std::string("template-")) + id;
}

void require_within_own(const TenantScope& caller, const std::vector<std::string>& permissions) {
  Json missing = Json::array();
  // Every missing permission is collected before throwing. For example, requesting sale:read and
  // webhook:manage with only sale:read held lists webhook:manage.
  for (const auto& permission : permissions)
    if (!caller.has_permission(permission)) missing.push_back(permission);
  if (!missing.empty())
    throw ApiError(403, "PERMISSION_ESCALATION", "A role cannot hold permissions you do not have",
                   {{"missingPermissions", missing}});
}

void require_patient_scope_within_own(const std::string& caller_scope, const std::string& granted) {
  // Granting "own" is always allowed; only "all" needs a caller who sees all patients.
  if (granted == "all" && caller_scope != "all")
    throw ApiError(403, "PERMISSION_ESCALATION", "A role cannot see all patients when you see only your own",
                   {{"patientScope", granted}});
}

ApiError owner_locked() {
  return ApiError(403, "OWNER_ROLE_LOCKED", "The owner's membership and role cannot be changed");
}
ApiError member_not_found() {
  return not_found("Member not found");
}
ApiError role_not_found() {
  return not_found("Role not found");
}

std::optional<std::string> name_field(const Json& body, const char* field, std::vector<FieldError>& errors) {
  auto value = params::text(body, field, errors);
  // A missing or non-text value becomes "". So does one that is only spaces, which then fails the
  // empty check.
  const std::string trimmed = trim(value.value_or(""));
  if (trimmed.empty() || utf8_length(trimmed) > 255) {
    errors.push_back({field, "invalid", std::string(field) + " must be 1 to 255 characters"});
    return std::nullopt;
  }
  return trimmed;
}

std::optional<std::string> uuid_field(const Json& body, const char* field, std::vector<FieldError>& errors) {
  auto value = params::text(body, field, errors);
  // Lower-cased before the check, so an upper-case UUID is accepted and returned in lower case.
  const std::string id = to_lower_ascii(trim(value.value_or("")));
  if (!security::is_uuid(id)) {
    errors.push_back({field, "invalid_uuid", std::string(field) + " must be a UUID"});
    return std::nullopt;
  }
  return id;
}

std::optional<std::vector<std::string>> permissions_field(const Json& body, std::vector<FieldError>& errors) {
  auto it = body.find("permissions");
  // A missing field, a non-array or an empty array all give the same too_small error.
  if (it == body.end() || !it->is_array() || it->empty()) {
    errors.push_back({"permissions", "too_small", "permissions must hold at least one permission"});
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (const auto& item : *it) {
    if (!item.is_string() || !permissions::is_known(item.get<std::string>())) {
      errors.push_back({"permissions", "invalid_enum", "permissions holds an unknown permission"});
      // The first bad item ends parsing with one error; later items are not checked.
      return std::nullopt;
    }
    const auto permission = item.get<std::string>();
    // Duplicates are dropped and first-seen order kept. For example, sale:read, sale:read,
    // sale:write gives sale:read, sale:write.
    if (std::find(out.begin(), out.end(), permission) == out.end()) out.push_back(permission);
  }
  return out;
}

std::optional<std::string> patient_scope_field(const Json& body, std::vector<FieldError>& errors) {
  auto value = params::text(body, "patientScope", errors);
  // A missing value compares unequal to both strings, so it is reported as invalid_enum.
  if (value != "own" && value != "all") {
    errors.push_back({"patientScope", "invalid_enum", "patientScope must be \"own\" or \"all\""});
    return std::nullopt;
  }
  return value;
}

}  // namespace n6::service::team
