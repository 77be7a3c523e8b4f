#pragma once
// Writing a whole buffer to a file descriptor, through short writes and interruptions.
#include <string_view>

namespace n6::host {

bool write_all(int fd, std::string_view bytes);

}  // namespace n6::host
