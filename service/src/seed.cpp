/*
 * Creates the demo data, or refreshes it if it already exists, and returns fresh credentials. A
 * first run builds a dental tenant and a general tenant, an owner belonging to both, a code-only
 * employee, an invitation and a notification. A later run finds the dental tenant by its slug,
 * keeps the data and only issues new credentials.
 */
#include "seed.hpp"

#include "app.hpp"

namespace n6::service {

namespace {
constexpr const char* kDentalSlug = "demo-dental";
constexpr const char* kStoreSlug = "demo-store";
constexpr const char* kOwnerEmail = "owner@demo-dental.n6.test";
constexpr const char* kEmployeeName = "Demo Receptionist";
constexpr const char* kInviteeEmail = "invited@demo-dental.n6.test";
}  // namespace

DemoCredentials seed_demo(App& app) {
  Store& store = app.store();
  DemoCredentials out;
  out.owner_email = kOwnerEmail;
  // A new random password on every call, hashed once and used by either path.
  out.owner_password = security::random_password(20);
  const std::string password_hash = security::hash_password(out.owner_password, app.options().argon2);
  const TimeMs now = app.now();

  if (auto dental = store.tenant_by_slug(kDentalSlug)) {
    out.existed = true;
    out.dental_tenant_id = dental->id;
    if (auto other = store.tenant_by_slug(kStoreSlug)) out.store_tenant_id = other->id;
    auto owner = store.find_user_by_email(kOwnerEmail);
    // Data that exists only in part stops the seed with an error instead of being rebuilt.
    if (!owner) throw std::runtime_error("demo clinic exists but its owner is missing");
    store.set_password_hash(owner->id, password_hash);
    // Sessions opened with the old password end, so only the new one works.
    store.revoke_user_sessions(owner->id, now);
    auto employee = store.find_membership_by_name(dental->id, kEmployeeName);
    if (!employee) throw std::runtime_error("demo clinic exists but its employee is missing");
    out.employee_code = app.issue_sign_in_code(*employee);
    out.invitation_token = app.create_invitation(dental->id, kInviteeEmail, "Invited Doctor", "viewer");
    return out;
  }

  auto dental = store.create_tenant(kDentalSlug, "N6 Demo Dental Clinic", "dental", "Main branch",
                                    {{"locale.code", "ar"},
                                     {"locale.direction", "rtl"},
                                     {"features.modules.dentalClinical", true},
                                     {"currency.default", "ILS"},
                                     {"locale.timezone", "Asia/Jerusalem"}},
                                    now);
  store.add_branch(dental.id, "Second branch", now);
  auto general = store.create_tenant(kStoreSlug, "N6 Demo Store", "general", "Main store",
                                     {{"locale.code", "en"}, {"locale.direction", "ltr"}}, now);
  out.dental_tenant_id = dental.id;
  out.store_tenant_id = general.id;

  auto owner_id = store.create_user(std::string(kOwnerEmail), "Demo Owner", password_hash, now);
  // The offsets now+1, now+2 and now+3 give the three memberships distinct, increasing creation
  // times.
  store.add_membership(dental.id, owner_id, "owner", "Demo Owner", now + 1);
  store.add_membership(general.id, owner_id, "owner", "Demo Owner", now + 2);

  // The employee has neither an email nor a password hash; the issued sign-in code is its only
  // credential here.
  auto employee_id = store.create_user(std::nullopt, kEmployeeName, std::nullopt, now);
  auto employee_membership = store.add_membership(dental.id, employee_id, "cashier", kEmployeeName, now + 3);
  out.employee_code = app.issue_sign_in_code(employee_membership);

  out.invitation_token = app.create_invitation(dental.id, kInviteeEmail, "Invited Doctor", "viewer");
  // Sent with an English text and an Arabic text, tied to the notifications:read permission.
  app.notify(dental.id, "approval.required", "Welcome to the N6 demo clinic", "مرحباً بك في العيادة التجريبية",
             {{"source", "demo"}}, {"notifications:read"});
  return out;
}

}  // namespace n6::service
