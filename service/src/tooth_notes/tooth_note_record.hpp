// A stored tooth note is a synced row whose document always holds the patient it belongs to
// (`partyId`), its text, its teeth (FDI numbers) and the card's manual offsets. The answers
// built from it: the note, and the replica row's document.
#pragma once

#include "common/common.hpp"
#include "sync/sync_repository.hpp"

namespace n6::service::tooth_notes {

using ToothNoteRecord = sync::EntityRow;
inline constexpr const char* kToothNoteEntityType = "tooth_note";

// The note as the clinic service answers it: id, partyId, noteText, toothNumbers,
// manualOffsetX, manualOffsetY, createdAt, updatedAt. The replica's row adds `patientPartyId`,
// which the replica's patient filter and the desktop's local readers look for.
Json note_json(const ToothNoteRecord& note);
Json replica_document(const ToothNoteRecord& note);

}  // namespace n6::service::tooth_notes
