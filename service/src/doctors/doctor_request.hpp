// The bodies of the doctor calls and of the pushed doctor kinds, checked field by field into the
// fields the rows store (http/body_reader.hpp: online, fields a call does not take are ignored;
// a pushed body keeps them and may lack required fields). Failures throw the validation error
// with every field's message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/common.hpp"
#include "http/body_reader.hpp"

namespace n6::service::doctors {

struct CreateRequest {
  std::optional<std::string> id;  // the client-made id (its retry key)
  Json fields;                    // every stored field, defaults filled in
};

// A doctor: `fields` may hold `services` (service inputs, create only) and `serviceIds` (one id
// per service, in order, when the caller named them).
CreateRequest read_doctor_create(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);
// Only the fields the body carries (no services).
Json read_doctor_update(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);

CreateRequest read_service_create(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);
Json read_service_update(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);

// A payment: `idempotencyKey` (UUID), `amountMinor`, `currency`, `paidAt` (now when missing
// online), `paymentMethod`, `note`, `reference`; `status` "active".
Json read_payment_create(const Json& body, TimeMs now, http::BodyOrigin origin = http::BodyOrigin::Online);
// A reversal: `idempotencyKey`, optional `reason` (trimmed 1–500), as `reversalReason`.
Json read_payment_reverse(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);

// A specialty: `name`, or `nameEn` and `nameAr`; `id` (UUID) and `entryKey` (1–64) optional.
struct SpecialtyRequest {
  std::optional<std::string> id;
  std::optional<std::string> entry_key;
  Json fields;  // nameEn, nameAr, custom
};
SpecialtyRequest read_specialty_request(const Json& body, http::BodyOrigin origin = http::BodyOrigin::Online);

}  // namespace n6::service::doctors
