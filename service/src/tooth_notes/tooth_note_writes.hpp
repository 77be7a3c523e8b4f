// The online reads and changes of tooth notes, each change one online change
// (sync/online_rows.hpp). The patient must be live and within the caller's patient scope, and
// the note must be that patient's; anything else is not found.
#pragma once

#include <string>
#include <vector>

#include "common/service_context.hpp"
#include "http/tenant_scope.hpp"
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

}  // namespace n6::service::tooth_notes
