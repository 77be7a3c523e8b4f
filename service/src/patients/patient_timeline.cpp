// GET /tenant/dental/patients/{partyId}/timeline → {items, timeZone}: the patient's
// appointments, visits and treatments as timeline items, in the clinic's time zone. Needs
// `party:read`; the patient goes through the caller's patient scope. Appointments, visits and
// treatments are the sync area's stored documents until they get tables of their own, and no
// item is built from those documents yet, so `items` is empty.
#include "configuration/configuration_area.hpp"
#include "http/path_id.hpp"
#include "http/request_context.hpp"
#include "patients/patient_writes.hpp"
#include "patients/patients_area.hpp"

namespace n6::service::patients {

namespace {

Reply timeline(ServiceContext& service, RequestContext& ctx) {
  if (!visible_patient(service, ctx.scope(), http::path_uuid(ctx, "partyId", "Patient not found")))
    throw patient_not_found();
  return ok({{"items", Json::array()}, {"timeZone", configuration::clinic_time_zone(service, ctx.scope())}});
}

}  // namespace

void register_timeline_routes(Router& router, ServiceContext& context) {
  router.add("GET", "/tenant/dental/patients/{partyId}/timeline", Access::Tenant, "party:read",
             with(context, timeline));
}

}  // namespace n6::service::patients
