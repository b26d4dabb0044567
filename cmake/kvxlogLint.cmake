# kvxlog_lint(TARGET target [CATALOGS source...]): before target builds,
# `kvxlog lint` checks every call of msgd, msgt, msgb, msgp and msgn in its C
# and C++ sources (the literal formats, and the catalog numbers against the
# catalog sources named), with the target's include folders and definitions.
# A fault fails the build with the compilers' FILE:LINE:COL: error: lines. A
# kvxlog built without libclang has no lint: the target is built unchecked,
# and configuring says so.
function(kvxlog_lint)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET" "CATALOGS")
  if(NOT arg_TARGET)
    message(FATAL_ERROR "kvxlog_lint: TARGET is required")
  endif()
  find_program(KVXLOG_TOOL kvxlog HINTS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../../bin" REQUIRED)
  execute_process(COMMAND ${KVXLOG_TOOL} lint --help RESULT_VARIABLE has_lint OUTPUT_QUIET ERROR_QUIET)
  if(NOT has_lint EQUAL 0)
    message(STATUS "kvxlog_lint: ${KVXLOG_TOOL} was built without lint; ${arg_TARGET} is not checked")
    return()
  endif()
  get_target_property(dir ${arg_TARGET} SOURCE_DIR)
  get_target_property(sources ${arg_TARGET} SOURCES)
  set(files)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.(c|cc|cpp|cxx|C)$")
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} OUTPUT_VARIABLE s)
      list(APPEND files ${s})
    endif()
  endforeach()
  set(catalogs)
  foreach(c IN LISTS arg_CATALOGS)
    cmake_path(ABSOLUTE_PATH c BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE c)
    list(APPEND catalogs --catalog ${c})
  endforeach()
  set(includes "$<TARGET_PROPERTY:${arg_TARGET},INCLUDE_DIRECTORIES>")
  set(defines "$<TARGET_PROPERTY:${arg_TARGET},COMPILE_DEFINITIONS>")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}.kvxlog-lint)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${KVXLOG_TOOL} lint ${catalogs} ${files} -- "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
      "$<$<BOOL:${defines}>:-D$<JOIN:${defines},;-D>>"
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${arg_CATALOGS}
    COMMENT "kvxlog lint: the calls of ${arg_TARGET}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${arg_TARGET}_kvxlog_lint DEPENDS ${stamp})
  get_target_property(before ${arg_TARGET} MANUALLY_ADDED_DEPENDENCIES)  # generated headers, say
  if(before)
    add_dependencies(${arg_TARGET}_kvxlog_lint ${before})
  endif()
  add_dependencies(${arg_TARGET} ${arg_TARGET}_kvxlog_lint)
endfunction()
