# Libraries of the core's transport, session store and realtime bridge.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(n6_host_core PUBLIC PkgConfig::CURL)
