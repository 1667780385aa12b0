# The layering check against small checkouts, one per case: a sound one
# passes, and each kind of fault fails it. Run as a script:
#   cmake -DROOT=<checkout> -DWORK=<empty folder> -P cmake/layers_test.cmake
if(NOT ROOT OR NOT WORK)
  message(FATAL_ERROR "layers_test.cmake: ROOT and WORK must be set")
endif()

# A table of three rows: common; platform (from common); apps/desktop/output
# and apps/desktop/commands as rows of their own (commands from output,
# output from common only); the tests last.
set(table "| folder | library | role | includes from |
|---|---|---|---|
| `common` | zk_common | base | Abseil |
| `platform` | zk_platform | systems | `common` |
| `apps/desktop/output` | output | lines | `common` |
| `apps/desktop/commands` | commands | handlers | `common`, `output` |
| `tests` | tests | tests | every row |
")

# case name | expected (pass or fail) | files as path=first line, "@"-joined
set(cases
  "sound|pass|common/a.h=// a@platform/p.h=#include \"common/a.h\"@apps/desktop/output/o.h=#include \"common/a.h\"@apps/desktop/commands/c.cc=#include \"apps/desktop/output/o.h\"@tests/t.cc=#include \"platform/p.h\""
  "an upward include within what was one row|fail|common/a.h=// a@apps/desktop/output/o.h=#include \"apps/desktop/commands/c.h\"@apps/desktop/commands/c.h=// c"
  "an include from a row not listed|fail|common/a.h=// a@platform/p.h=// p@apps/desktop/output/o.h=#include \"platform/p.h\""
  "a folder missing from the table|fail|common/a.h=// a@apps/desktop/flows/f.h=#include \"common/a.h\""
  "a unit test includes from any row|pass|common/a.h=// a@apps/desktop/commands/c.h=// c@common/a_test.cc=#include \"apps/desktop/commands/c.h\""
)

set(failed 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 want)
  list(GET parts 2 files)
  string(REPLACE "@" ";" entries "${files}")
  set(tree "${WORK}/case")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  file(WRITE "${tree}/ARCHITECTURE.md" "${table}")
  foreach(e IN LISTS entries)
    string(FIND "${e}" "=" eq)
    string(SUBSTRING "${e}" 0 ${eq} path)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${e}" ${start} -1 text)
    file(WRITE "${tree}/${path}" "${text}\n")
  endforeach()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${ROOT}/cmake/layers.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    set(got pass)
  else()
    set(got fail)
  endif()
  if(NOT got STREQUAL want)
    message(SEND_ERROR "${name}: the check should ${want}, it did ${got}:\n${out}")
    math(EXPR failed "${failed} + 1")
  else()
    if(got STREQUAL pass)
      message(STATUS "${name}: passes, as it should")
    else()
      message(STATUS "${name}: fails, as it should")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}/case")
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} cases went the wrong way")
endif()
