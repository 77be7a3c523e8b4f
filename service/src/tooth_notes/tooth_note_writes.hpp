// The online reads and changes of tooth notes. Each change runs in one transaction with its
// change-log event, then is announced to the tenant's replicas like a push ("dental_changes").
// The patient must be live and within the caller's patient scope, and the note must be that
// patient's; anything else is not found.
#pragma once

#include <string>
#include <vector>

#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"
#include "sync/sync_repository.hpp"
#include "tooth_notes/tooth_note_record.hpp"
#include "tooth_notes/tooth_note_request.hpp"

namespace n6::service::tooth_notes {

// The patient's live notes, newest first.
std::vector<ToothNoteRecord> list_notes(ServiceContext& service, const TenantScope& scope,
                                        const std::string& party_id);
// A create that names an id the service knows answers that note when the same caller's create
// made it for the same patient with the same fields, and is a 409 otherwise.
ToothNoteRecord create_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                            const CreateRequest& request);
ToothNoteRecord update_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                            const std::string& note_id, const Json& changes);
void delete_note(ServiceContext& service, const TenantScope& scope, const std::string& party_id,
                 const std::string& note_id);

// Leaves a tombstone on every live note of the patient, with a change-log event each; runs
// inside the caller's transaction (the deletion of the patient).
void remove_patient_notes(sync::Repository& sync, const TenantScope& scope, const std::string& party_id,
                          const std::string& operation_id, TimeMs now);

}  // namespace n6::service::tooth_notes
