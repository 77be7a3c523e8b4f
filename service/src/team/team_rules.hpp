// The rules of team changes that hold whoever calls, and the reading of their bodies:
// - nobody grants a role more than they hold themselves, patient scope included (only a
//   member who sees all patients grants "all");
// - the owner's membership and role never change, and nobody else is made owner;
// - only an active owner creates new sign-in codes; nobody deactivates themselves;
// - built-in (platform default) roles are not edited or archived.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.hpp"
#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"

namespace n6::service::team {

inline constexpr std::string_view kOwnerSlug = "owner";
inline constexpr std::string_view kMemberScopedPrefix = "member-";

// The private role of one member (created with custom section access).
bool is_member_scoped(std::string_view slug);
// A new unique slug for a clinic template or a member-scoped role.
std::string new_role_slug(bool member_scoped);

// 403 PERMISSION_ESCALATION (with details.missingPermissions) when `permissions` holds any
// permission the caller does not hold.
void require_within_own(const TenantScope& caller, const std::vector<std::string>& permissions);

// 403 PERMISSION_ESCALATION when a caller whose own patient scope is `caller_scope` would grant
// the scope "all".
void require_patient_scope_within_own(const std::string& caller_scope, const std::string& granted);

// Closes the member's realtime connections in the clinic so they connect again under what the
// member may now read (the channel filters by the permissions it was opened with). Not 4401:
// the client connects again at once.
inline constexpr std::uint16_t kPermissionsChangedClose = 4409;
void reconnect_member(ServiceContext& service, const TenantScope& scope, const std::string& user_id);

ApiError owner_locked();
ApiError member_not_found();
ApiError role_not_found();

// Body fields. Each adds a field error (and returns nothing) when the value is not valid.
// A name: trimmed, 1 to 255 characters.
std::optional<std::string> name_field(const Json& body, const char* field, std::vector<FieldError>& errors);
// A UUID, lower-cased.
std::optional<std::string> uuid_field(const Json& body, const char* field, std::vector<FieldError>& errors);
// A non-empty list of known permissions, each once.
std::optional<std::vector<std::string>> permissions_field(const Json& body, std::vector<FieldError>& errors);
// "own" or "all".
std::optional<std::string> patient_scope_field(const Json& body, std::vector<FieldError>& errors);

}  // namespace n6::service::team
