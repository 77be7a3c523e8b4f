#pragma once
// Runs work on the GTK main thread (from any thread).
#include <functional>

namespace n6::host::linux_platform {

void post_to_main(std::function<void()> work);

}  // namespace n6::host::linux_platform
