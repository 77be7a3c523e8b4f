/*
 * Creates the demo data in one transaction, or refreshes it when the clinic's slug already exists.
 * A first run makes a dental clinic with two branches and a general store, plus an owner with
 * email and password who belongs to both. It also adds three staff members with sign-in codes, an
 * invitation and a welcome notification. A later run keeps the tenants and members, gives the
 * owner the new password, revokes the owner's sessions, and issues fresh staff codes and a new
 * invitation. Either way the caller receives the fresh secrets, and demo patients and doctors can
 * be added in the owner's name.
 */
#include "demo/seed.hpp"

#include "app/app.hpp"
#include "auth/auth_area.hpp"
#include "auth/auth_repository.hpp"
#include "configuration/configuration_repository.hpp"
#include "demo/demo_doctors.hpp"
#include "demo/demo_patients.hpp"
#include "tenancy/tenancy_repository.hpp"

namespace n6::service {

namespace {
// The lookup key that decides between creating and refreshing.
constexpr const char* kDentalSlug = "demo-dental";
constexpr const char* kStoreSlug = "demo-store";
constexpr const char* kOwnerEmail = "owner@demo-dental.n6.test";
constexpr const char* kInviteeEmail = "invited@demo-dental.n6.test";

// The clinic's staff besides its owner: each signs in with a code of its own.
struct DemoStaff {
  const char* name;
  const char* role;
  // Pointer to the DemoCredentials field that receives this member's code, so one loop fills all
  // three fields.
  std::string DemoCredentials::*code;
};
const DemoStaff kStaff[] = {
    {"Demo Receptionist", "cashier", &DemoCredentials::employee_code},
    {"Demo Manager", "manager", &DemoCredentials::manager_code},
    {"Demo Viewer", "viewer", &DemoCredentials::viewer_code},
};

// Gives each staff member a fresh code; a member missing from an older demo is added.
void issue_staff_codes(App& app, const TenantScope& dental, DemoCredentials& out, TimeMs now) {
  tenancy::Repository tenancy(app.context().db());
  // The owner's memberships use now + 1 and now + 2. Staff added on a first run therefore take now
  // + 3, now + 4 and now + 5 and sort after the owner.
  TimeMs order = now + 3;
  for (const auto& staff : kStaff) {
    // Members are found by display name, so renaming an entry in kStaff adds a new member on the
    // next run instead of reusing the old one.
    auto membership = tenancy.find_membership_by_name(dental, staff.name);
    if (!membership) {
      // Staff users get no email and no password; they sign in with the code issued below.
      auto user = tenancy.create_user(std::nullopt, staff.name, std::nullopt, now);
      membership = tenancy.add_membership(dental, user, staff.role, staff.name, order++);
    }
    out.*staff.code = app.issue_sign_in_code(*membership);
  }
}

// A tenant with its default branch and first configuration version.
TenantRow create_tenant(ServiceContext& service, const std::string& slug, const std::string& name,
                        const std::string& business_template, const std::string& branch, Json overrides) {
  const TimeMs now = service.now();
  auto created = tenancy::Repository(service.db()).create_tenant(slug, name, business_template, branch, now);
  // The default branch made with the tenant is written into the overrides before initialise, so
  // the first configuration version already names it.
  overrides["default.branchId"] = created.default_branch_id;
  configuration::Repository(service.db()).initialise(TrustedScope::of(created.tenant.id), overrides, now);
  return created.tenant;
}

// Returns the owner's user id.
std::string reset_credentials(App& app, const TenantRow& dental, DemoCredentials& out,
                              const std::string& password_hash) {
  auto& service = app.context();
  const TimeMs now = service.now();
  auth::Repository auth(service.db());
  auto owner = auth.find_user_by_email(kOwnerEmail);
  // The exception propagates out of seed_demo before tx.commit() is reached.
  if (!owner) throw std::runtime_error("demo clinic exists but its owner is missing");
  auth.set_password_hash(owner->id, password_hash);
  auth.revoke_user_sessions(owner->id, now);
  issue_staff_codes(app, TrustedScope::of(dental.id), out, now);
  // A new invitation token is made on every run, because the token is returned to the caller.
  out.invitation_token = app.create_invitation(dental.id, kInviteeEmail, "Invited Doctor", "viewer");
  return owner->id;
}

// Returns the owner's user id.
std::string create_demo(App& app, DemoCredentials& out, const std::string& password_hash) {
  auto& service = app.context();
  tenancy::Repository tenancy(service.db());
  const TimeMs now = service.now();
  auto dental = create_tenant(service, kDentalSlug, "N6 Demo Dental Clinic", "dental", "Main branch",
                              {{"locale.code", "ar"},
                               {"locale.direction", "rtl"},
                               {"features.modules.dentalClinical", true},
                               {"offline.v2", true},
                               {"currency.default", "ILS"},
                               {"locale.timezone", "Asia/Jerusalem"}});
  const auto dental_scope = TrustedScope::of(dental.id);
  tenancy.add_branch(dental_scope, "Second branch", now);
  auto general = create_tenant(service, kStoreSlug, "N6 Demo Store", "general", "Main store",
                               {{"locale.code", "en"}, {"locale.direction", "ltr"}});
  const auto store_scope = TrustedScope::of(general.id);
  out.dental_tenant_id = dental.id;
  out.store_tenant_id = general.id;

  // Only the owner gets an email and the password hash; the same user is then made owner of both
  // tenants.
  auto owner_id = tenancy.create_user(std::string(kOwnerEmail), "Demo Owner", password_hash, now);
  tenancy.add_membership(dental_scope, owner_id, "owner", "Demo Owner", now + 1);
  tenancy.add_membership(store_scope, owner_id, "owner", "Demo Owner", now + 2);

  issue_staff_codes(app, dental_scope, out, now);

  out.invitation_token = app.create_invitation(dental.id, kInviteeEmail, "Invited Doctor", "viewer");
  app.notify(dental.id, "approval.required", "Welcome to the N6 demo clinic", "مرحباً بك في العيادة التجريبية",
             {{"source", "demo"}}, {"notifications:read"});
  return owner_id;
}

}  // namespace

DemoCredentials seed_demo(App& app, const DemoOptions& options) {
  auto& service = app.context();
  DemoCredentials out;
  out.owner_email = kOwnerEmail;
  // The plain password exists only in the returned credentials; only its hash goes to the
  // database.
  out.owner_password = security::random_password(20);
  // Hashing happens before a connection is leased or the transaction begins.
  const std::string password_hash = security::hash_password(out.owner_password, service.options().argon2);

  // All or nothing: a failure half-way must not leave a clinic without its owner.
  auto lease = service.db().acquire();
  db::Transaction tx(*lease);
  tenancy::Repository tenancy(service.db());
  std::string owner_id;
  if (auto dental = tenancy.tenant_by_slug(kDentalSlug)) {
    out.existed = true;
    out.dental_tenant_id = dental->id;
    // If the store tenant is gone, store_tenant_id stays empty while the clinic is still
    // refreshed.
    if (auto other = tenancy.tenant_by_slug(kStoreSlug)) out.store_tenant_id = other->id;
    owner_id = reset_credentials(app, *dental, out, password_hash);
  } else {
    owner_id = create_demo(app, out, password_hash);
  }
  if (options.records == DemoRecords::All) {
    // The scope carries the owner's id so the records are made in the owner's name. This step runs
    // after both the create and the refresh branch, and ids already held are skipped.
    add_demo_patients(service, TrustedScope::of(out.dental_tenant_id, owner_id));
    add_demo_doctors(service, TrustedScope::of(out.dental_tenant_id, owner_id));
  }
  // Nothing above is kept unless this commit is reached.
  tx.commit();
  return out;
}

}  // namespace n6::service
