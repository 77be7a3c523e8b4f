// The demo clinic of `--seed demo`.
#pragma once

#include <string>

namespace n6::service {

class App;

// Whether the demo clinic gets its records (patients, …) besides its people and settings.
// Tests that count rows of the clinic leave them out.
enum class DemoRecords { All, None };

struct DemoOptions {
  DemoRecords records = DemoRecords::All;
};

struct DemoCredentials {
  bool existed = false;  // the demo was there already; its credentials were reset
  std::string owner_email;
  std::string owner_password;
  std::string employee_code;  // "Demo Receptionist" (cashier)
  std::string manager_code;   // "Demo Manager"
  std::string viewer_code;    // "Demo Viewer"
  std::string invitation_token;
  std::string dental_tenant_id;
  std::string store_tenant_id;
};

// Creates (or, when present, resets the credentials of) the demo: a dental clinic
// (Arabic, right-to-left, dental module on) with two branches, an owner who signs in
// with e-mail and password, an employee (cashier), a manager and a viewer with sign-in
// codes, a pending invitation, a
// notification, and a second tenant that is not dental. Credentials are fresh and random.
// With the records, the clinic's demo patients are added too (see demo_patients.hpp); a
// demo patient already there, live or deleted, is left as it is.
DemoCredentials seed_demo(App& app, const DemoOptions& options = {});

}  // namespace n6::service
