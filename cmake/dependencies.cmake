# Where the program's libraries come from: Debian's packages (Homebrew's on
# a Mac), or, with ZK_STATIC_DEPS, their static archives, which a release
# links so that the program needs nothing else. Each dependency becomes one
# zk_dep_* target that the libraries link.
# Homebrew keeps some formulae out of the usual paths (keg-only: icu4c,
# sqlite, openssl@3, curl): their prefixes come from brew itself.
if(APPLE)
  find_program(BREW brew)
  if(BREW)
    foreach(formula icu4c sqlite openssl@3 curl protobuf abseil libphonenumber)
      execute_process(COMMAND ${BREW} --prefix ${formula}
        OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND EXISTS "${prefix}")
        list(APPEND CMAKE_PREFIX_PATH "${prefix}")
        set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
      endif()
    endforeach()
  endif()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# protobuf's own CMake package brings the Abseil libraries newer protobufs
# need (Homebrew's does); Debian's older one is found by CMake's module.
find_package(protobuf CONFIG QUIET)
if(protobuf_FOUND)
  set(Protobuf_PROTOC_EXECUTABLE $<TARGET_FILE:protobuf::protoc>)
else()
  find_package(Protobuf REQUIRED)
endif()
find_package(absl REQUIRED CONFIG)
find_package(nlohmann_json REQUIRED CONFIG)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(CURL REQUIRED libcurl)  # headers only: loaded at run time
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
# libphonenumber ships neither a package file nor a pkg-config file here.
find_path(PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumberutil.h REQUIRED)
if(NOT APPLE)
  pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
endif()

# Every shared library costs start-up time, and the program is one short
# process per command: on Linux the libraries that have static archives are
# linked into the program itself.
# On macOS the release links them statically too (scripts/release-macos.sh),
# so the program needs nothing outside macOS itself; a development build
# there uses Homebrew's shared libraries.
if(APPLE)
  option(ZK_STATIC_DEPS "Link SQLite, OpenSSL's libcrypto, ICU, Abseil and protobuf statically" OFF)
else()
  option(ZK_STATIC_DEPS "Link SQLite, OpenSSL's libcrypto, ICU and Abseil statically" ${UNIX})
endif()
if(ZK_STATIC_DEPS)
  function(zk_static_archives target)
    set(paths)
    foreach(lib ${ARGN})
      find_library(ZK_A_${lib} NAMES lib${lib}.a REQUIRED)
      list(APPEND paths ${ZK_A_${lib}})
    endforeach()
    add_library(${target} INTERFACE)
    if(APPLE)
      # Apple's linker searches archives again as needed: no groups.
      target_link_libraries(${target} INTERFACE ${paths} Threads::Threads)
    else()
      target_link_libraries(${target} INTERFACE -Wl,--start-group ${paths} -Wl,--end-group
        ${CMAKE_DL_LIBS} Threads::Threads m)
    endif()
  endfunction()
  zk_static_archives(zk_dep_sqlite sqlite3)
  zk_static_archives(zk_dep_protobuf protobuf-lite)
  target_include_directories(zk_dep_protobuf INTERFACE ${Protobuf_INCLUDE_DIRS})
  zk_static_archives(zk_dep_crypto crypto)
  # libphonenumber's regular expressions are ICU's, in its i18n library,
  # which needs the common one.
  zk_static_archives(zk_dep_icu icui18n icuuc icudata)
  # Its own group holds what it needs after it: the link line lists each of
  # the other groups once, wherever another library first named it.
  zk_static_archives(zk_dep_phonenumber phonenumber protobuf-lite icui18n
    icuuc icudata absl_hash absl_raw_hash_set absl_city absl_low_level_hash
    absl_strings absl_strings_internal absl_int128 absl_base
    absl_raw_logging_internal absl_throw_delegate absl_spinlock_wait)
  target_include_directories(zk_dep_phonenumber INTERFACE ${PHONENUMBER_INCLUDE_DIR})
  target_link_libraries(zk_dep_phonenumber INTERFACE zk_dep_protobuf zk_dep_icu zk_dep_absl)
  zk_static_archives(zk_dep_absl absl_time absl_time_zone absl_civil_time
    absl_str_format_internal absl_strings absl_strings_internal absl_int128
    absl_base absl_raw_logging_internal absl_throw_delegate absl_spinlock_wait
    absl_hash absl_raw_hash_set absl_city absl_low_level_hash)
  if(APPLE)
    # Newer protobufs use much of Abseil (logging, hashing) and UTF-8
    # checks: every Abseil archive beside the ones above, and utf8_range.
    get_filename_component(_absl_dir ${ZK_A_absl_base} DIRECTORY)
    file(GLOB _absl_all ${_absl_dir}/libabsl_*.a)
    find_library(ZK_A_utf8_validity NAMES libutf8_validity.a)
    find_library(ZK_A_utf8_range NAMES libutf8_range.a)
    foreach(a ${ZK_A_utf8_validity} ${ZK_A_utf8_range})
      if(a)
        list(APPEND _absl_all ${a})
      endif()
    endforeach()
    target_link_libraries(zk_dep_absl INTERFACE ${_absl_all}
      "-framework CoreFoundation")
    target_link_libraries(zk_dep_protobuf INTERFACE zk_dep_absl)
  endif()
  target_include_directories(zk_dep_icu INTERFACE ${ICU_INCLUDE_DIRS})
  target_include_directories(zk_dep_sqlite INTERFACE ${SQLITE3_INCLUDE_DIRS})
  target_include_directories(zk_dep_crypto INTERFACE ${OPENSSL_INCLUDE_DIRS})
  get_target_property(_absl_inc absl::time INTERFACE_INCLUDE_DIRECTORIES)
  target_include_directories(zk_dep_absl INTERFACE ${_absl_inc})
else()
  add_library(zk_dep_protobuf INTERFACE)
  target_link_libraries(zk_dep_protobuf INTERFACE protobuf::libprotobuf-lite)
  if(protobuf_FOUND AND TARGET absl::log_internal_check_op)
    # Newer protobufs log through Abseil.
    target_link_libraries(zk_dep_protobuf INTERFACE absl::log_internal_check_op)
  endif()
  add_library(zk_dep_sqlite INTERFACE)
  target_link_libraries(zk_dep_sqlite INTERFACE PkgConfig::SQLITE3)
  add_library(zk_dep_crypto INTERFACE)
  target_link_libraries(zk_dep_crypto INTERFACE PkgConfig::OPENSSL)
  add_library(zk_dep_icu INTERFACE)
  target_link_libraries(zk_dep_icu INTERFACE PkgConfig::ICU)
  add_library(zk_dep_absl INTERFACE)
  target_link_libraries(zk_dep_absl INTERFACE absl::time absl::str_format absl::strings)
  find_library(PHONENUMBER_LIBRARY phonenumber REQUIRED)
  add_library(zk_dep_phonenumber INTERFACE)
  target_include_directories(zk_dep_phonenumber INTERFACE ${PHONENUMBER_INCLUDE_DIR})
  target_link_libraries(zk_dep_phonenumber INTERFACE ${PHONENUMBER_LIBRARY} zk_dep_protobuf)
endif()
