# Makes apps/desktop/command-line/version.h, the program's version from this project's
# project(zarnik VERSION ...), at ZK_VERSION_OUT. Included by the build at
# configure time, and run by the macOS gate as a script
# (cmake -DZK_VERSION_OUT=... -P cmake/version.cmake), where the version is
# read from the top CMakeLists.txt.
get_filename_component(_zk_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT PROJECT_VERSION)
  file(STRINGS "${_zk_root}/CMakeLists.txt" _zk_project
    REGEX "^project\\(zarnik VERSION [0-9]+\\.[0-9]+\\.[0-9]+")
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" PROJECT_VERSION "${_zk_project}")
endif()
if(NOT PROJECT_VERSION)
  message(FATAL_ERROR "version.cmake: no project(zarnik VERSION x.y.z) in CMakeLists.txt")
endif()
configure_file("${_zk_root}/apps/desktop/command-line/version.h.in" "${ZK_VERSION_OUT}" @ONLY)
