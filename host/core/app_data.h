#pragma once
// The application data directory and its sub-directories.
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace n6::host {

inline constexpr std::array<std::string_view, 4> kAppDataSubdirectories{"secure", "files", "cache", "logs"};

// The user folder joined with the application identifier; nullopt when the folder is unknown.
std::optional<std::filesystem::path> app_data_directory(
    const std::optional<std::filesystem::path>& user_folder);

// Creates the sub-directories (and missing parents); failures are ignored.
void create_app_subdirectories(const std::filesystem::path& data_directory);

}  // namespace n6::host
