# Makes whatsapp_schema.h, the real stores' dumped schemas
# (tools/fixture-store/whatsapp-store/*.sql) as strings, at ZK_SCHEMA_OUT. Included
# by the build at configure time, and run by the macOS gate as a script
# (cmake -DZK_SCHEMA_OUT=… -P cmake/whatsapp-schema.cmake).
get_filename_component(_zk_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_zk_schemas "${_zk_root}/tools/fixture-store/whatsapp-store")
foreach(schema chatstorage callhistory labels)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${_zk_schemas}/${schema}.sql")
  endif()
  file(READ "${_zk_schemas}/${schema}.sql" ZK_SCHEMA_${schema})
endforeach()
configure_file("${_zk_root}/tools/fixture-store/whatsapp_schema.h.in"
  "${ZK_SCHEMA_OUT}" @ONLY)
