#include "session_setup.h"

namespace n6::host {

// The protected session store is not part of this build yet: the host starts signed out.
void load_persisted_session(HostState&) {}

}  // namespace n6::host
