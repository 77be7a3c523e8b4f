/*
 * Serves the signed-in user's sign-in list and session revocation, and every handler dereferences
 * ctx.session, relying on the Access::Session registration. Revocation first changes the stored
 * sessions, then asks the realtime publisher to close the affected live connections with code 4401
 * and reason "signed_out".
 */
#include "auth/session_routes.hpp"

#include "auth/auth_repository.hpp"
#include "http/cookies.hpp"
#include "http/request_context.hpp"
#include "realtime/publisher.hpp"

namespace n6::service::auth {

namespace {

// The recent sign-ins the settings screen lists.
constexpr std::int64_t kListedSignIns = 3;

Reply login_history(ServiceContext& service, RequestContext& ctx) {
  return ok({{"entries", Repository(service.db()).recent_sign_ins(ctx.session->user_id, kListedSignIns)}});
}

Reply revoke_others(ServiceContext& service, RequestContext& ctx) {
  const auto& session = *ctx.session;
  auto revoked = Repository(service.db()).revoke_other_sessions(session.user_id, session.id, service.now());
  // Only the returned ids are closed, so this device's own connection stays open.
  for (const auto& id : revoked) service.publisher().close_session(id, 4401, "signed_out");
  return ok({{"revoked", revoked.size()}});
}

Reply revoke_all(ServiceContext& service, RequestContext& ctx) {
  const auto& session = *ctx.session;
  auto revoked = Repository(service.db()).revoke_member_sessions(session.user_id, "", true, service.now());
  // Closes by user id rather than per revoked id, so this device's connection closes as well.
  service.publisher().close_user(session.user_id, 4401, "signed_out");
  // This device's session ended too: its cookies go as they do at sign-out.
  return Reply{200, {{"revoked", revoked.size()}}, false, cookies::cleared(service.options().tls)};
}

}  // namespace

void register_session_routes(Router& router, ServiceContext& context) {
  router.add("GET", "/auth/login-history", Access::Session, "", with(context, login_history));
  router.add("POST", "/auth/sessions/revoke-others", Access::Session, "", with(context, revoke_others));
  router.add("POST", "/auth/sessions/revoke-all", Access::Session, "", with(context, revoke_all));
}

}  // namespace n6::service::auth
