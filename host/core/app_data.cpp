/*
 * Joins the user folder with the application identifier, giving nullopt for a missing or empty
 * folder, and creates the four sub-directories while ignoring failures.
 */
#include "app_data.h"

#include <system_error>

#include "app_identity.h"

namespace n6::host {

std::optional<std::filesystem::path> app_data_directory(
    const std::optional<std::filesystem::path>& user_folder) {
  if (!user_folder || user_folder->empty()) return std::nullopt;
  return *user_folder / kApplicationId;
}

void create_app_subdirectories(const std::filesystem::path& data_directory) {
  for (auto name : kAppDataSubdirectories) {
    std::error_code ignored;
    std::filesystem::create_directories(data_directory / name, ignored);
  }
}

}  // namespace n6::host
