# zk_include_root(target [FOLDERS folder...] [HEADERS header...]): gives a
# library its own include root in the build tree, holding links to its own
# headers only, at their paths from the checkout's top ("common/error.h").
# There is no include root for the whole checkout: a file that includes a
# header of a library its target does not link fails to compile. The
# headers are those directly in the folder of the calling CMakeLists.txt,
# in each of FOLDERS (from the top) and each of HEADERS (from the top).
function(zk_include_root target)
  cmake_parse_arguments(R "" "" "FOLDERS;HEADERS" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT R_FOLDERS AND NOT R_HEADERS)
    set(R_FOLDERS ${here})
  endif()
  set(headers ${R_HEADERS})
  foreach(folder IN LISTS R_FOLDERS)
    file(GLOB found RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND headers ${found})
  endforeach()
  foreach(h IN LISTS headers)
    get_filename_component(dir ${root}/${h} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${h} ${root}/${h} SYMBOLIC)
  endforeach()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
