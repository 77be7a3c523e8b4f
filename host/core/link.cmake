# Libraries of the core's transport, session store and realtime bridge, and the targets built
# from the same sources: fuzz targets (corpus replay tests unless built with Clang) and the
# transport benchmark (on demand).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(n6_host_core PUBLIC PkgConfig::CURL)

add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/fuzz ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
if(EXISTS ${PROJECT_SOURCE_DIR}/bench/transport/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/bench/transport ${CMAKE_BINARY_DIR}/bench/transport EXCLUDE_FROM_ALL)
endif()
