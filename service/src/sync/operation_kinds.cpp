#include "sync/operation_kinds.hpp"

#include <charconv>

namespace n6::service::sync {

namespace {

constexpr std::string_view kPartyManage = "party:manage";
constexpr std::string_view kSaleWrite = "sale:write";
constexpr std::string_view kExpenseWrite = "expense:write";
constexpr std::string_view kExpenseFinalize = "expense:finalize";
constexpr std::string_view kInventoryManage = "inventory:manage";
constexpr std::string_view kInventoryMove = "inventory:move";
constexpr std::string_view kUploadWrite = "upload:write";

using enum Effect;
constexpr Channel D = Channel::Dental;

std::vector<OperationKind> build_table() {
  return {
      {"dental.patient.create", D, "patient", Create, "body.id", {kPartyManage}},
      {"dental.patient.update", D, "patient", Update, "partyId", {kPartyManage}},
      {"dental.patient.delete", D, "patient", Delete, "partyId", {kPartyManage}},
      {"dental.tooth_note.upsert", D, "tooth_note", Upsert, "body.id", {kPartyManage}},
      {"dental.tooth_note.delete", D, "tooth_note", Delete, "noteId", {kPartyManage}},
      {"dental.appointment.create", D, "appointment", Create, "body.id", {kSaleWrite}},
      {"dental.appointment.update", D, "appointment", Update, "appointmentId", {kSaleWrite}},
      {"dental.appointment.status", D, "appointment", Update, "appointmentId", {kSaleWrite}},
      {"dental.visit.start", D, "visit", Create, "visitId", {kSaleWrite}},
      {"dental.visit.complete", D, "visit", Update, "visitId", {kSaleWrite}},
      {"dental.visit.void", D, "visit", SetStatus, "visitId", {kSaleWrite}, "voided"},
      {"dental.doctor.create", D, "doctor", Create, "partyId", {kPartyManage}},
      {"dental.doctor.update", D, "doctor", Update, "partyId", {kPartyManage}},
      {"dental.doctor.delete", D, "doctor", Delete, "partyId", {kPartyManage}},
      {"dental.doctor_service.create", D, "doctor_service", Create, "serviceId", {kPartyManage}},
      {"dental.doctor_service.update", D, "doctor_service", Update, "serviceId", {kPartyManage}},
      {"dental.doctor_service.deactivate",
       D,
       "doctor_service",
       SetStatus,
       "serviceId",
       {kPartyManage},
       "inactive"},
      {"dental.catalog_treatment.create",
       D,
       "catalog_treatment",
       Create,
       "id",
       {kPartyManage},
       {},
       "entryKey"},
      {"dental.catalog_treatment.archive",
       D,
       "catalog_treatment",
       SetStatus,
       "",
       {kPartyManage},
       "archived",
       "entryKey"},
      {"dental.catalog_specialty.create",
       D,
       "catalog_specialty",
       Create,
       "id",
       {kPartyManage},
       {},
       "entryKey"},
      {"dental.treatment.create", D, "treatment", Create, "treatmentId", {kPartyManage}},
      {"dental.treatment.update", D, "treatment", Update, "treatmentId", {kPartyManage}},
      {"dental.treatment.delete", D, "treatment", Delete, "treatmentId", {kPartyManage}},
      {"dental.patient_payment.create", D, "patient_payment", Create, "paymentId", {kPartyManage}},
      {"dental.patient_payment.reverse",
       D,
       "patient_payment",
       SetStatus,
       "paymentId",
       {kPartyManage},
       "reversed"},
      {"dental.doctor_payment.create", D, "doctor_payment", Create, "paymentId", {kExpenseFinalize}},
      {"dental.doctor_payment.reverse",
       D,
       "doctor_payment",
       SetStatus,
       "paymentId",
       {kExpenseFinalize},
       "reversed"},
      {"dental.expense.create", D, "expense", Create, "expenseId", {kExpenseWrite}},
      {"dental.expense.update", D, "expense", Update, "expenseId", {kExpenseWrite}},
      {"dental.expense.cancel", D, "expense", SetStatus, "expenseId", {kExpenseWrite}, "cancelled"},
      {"dental.expense_payment.create", D, "expense_payment", Create, "paymentId", {kExpenseFinalize}},
      {"dental.expense_payment.reverse",
       D,
       "expense_payment",
       SetStatus,
       "paymentId",
       {kExpenseFinalize},
       "reversed"},
      {"dental.laboratory.create", D, "laboratory", Create, "laboratoryId", {kExpenseWrite}},
      {"dental.laboratory.update", D, "laboratory", Update, "laboratoryId", {kExpenseWrite}},
      {"dental.inventory_item.create", D, "inventory_item", Create, "itemId", {kInventoryManage}},
      {"dental.inventory_item.update", D, "inventory_item", Update, "itemId", {kInventoryManage}},
      {"dental.inventory.restock", D, "inventory_item", Movement, "body.itemId", {kInventoryMove}},
      {"dental.inventory.supply", D, "inventory_item", Movement, "body.lines.0.itemId", {kInventoryMove}},
      {"dental.inventory.adjust", D, "inventory_item", Movement, "body.itemId", {kInventoryMove}},
      {"dental.inventory.consume", D, "inventory_item", Movement, "body.itemId", {kInventoryMove}},
      {"dental.patient_file.create", D, "patient_file", Create, "fileId", {kPartyManage, kUploadWrite}},
      {"dental.patient_file.update", D, "patient_file", Update, "fileId", {kPartyManage}},
      {"dental.patient_file.delete", D, "patient_file", Delete, "fileId", {kPartyManage}},
      {"dental.doctor_file.create", D, "doctor_file", Create, "fileId", {kPartyManage, kUploadWrite}},
      {"dental.doctor_file.update", D, "doctor_file", Update, "fileId", {kPartyManage}},
      {"dental.doctor_file.delete", D, "doctor_file", Delete, "fileId", {kPartyManage}},
      {"dental.expense_file.create", D, "expense_file", Create, "fileId", {kExpenseWrite, kUploadWrite}},
      // The two commercial kinds the desktop records offline; their entity id is the offline reference.
      {"commercial.document.create",
       Channel::Commercial,
       "commercial_document",
       Create,
       "offlineRef",
       {kSaleWrite}},
      {"inventory.movement.recorded",
       Channel::Commercial,
       "stock_movement",
       Create,
       "offlineRef",
       {kInventoryMove}},
  };
}

}  // namespace

const std::vector<OperationKind>& all_kinds() {
  static const std::vector<OperationKind> table = build_table();
  return table;
}

const OperationKind* find_kind(std::string_view kind) {
  for (const auto& entry : all_kinds())
    if (entry.kind == kind) return &entry;
  return nullptr;
}

std::vector<std::string> required_permissions(const OperationKind& kind, const Json& payload) {
  std::vector<std::string> out;
  for (auto permission : kind.permissions) out.emplace_back(permission);
  if (kind.kind == "commercial.document.create") {
    auto type = payload.find("documentType");
    if (type != payload.end() && type->is_string() && *type == "purchase") out = {"purchase:write"};
  }
  return out;
}

const Json* value_at(const Json& payload, std::string_view path) {
  const Json* current = &payload;
  while (!path.empty()) {
    auto dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    if (current->is_object()) {
      auto it = current->find(std::string(part));
      if (it == current->end()) return nullptr;
      current = &*it;
    } else if (current->is_array()) {
      std::size_t index = 0;
      auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
      if (ec != std::errc() || end != part.data() + part.size() || index >= current->size()) return nullptr;
      current = &(*current)[index];
    } else {
      return nullptr;
    }
  }
  return current->is_null() ? nullptr : current;
}

}  // namespace n6::service::sync
