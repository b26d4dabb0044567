# Runs the probe with KVX_EVENTLOG=file:PATH in each form of the event file,
# then `kvxlog events` with the same variables, and looks for both events:
# the warning and the error, each with its text, read back from the file.
function(native out path)
  if(EMULATOR)
    string(REPLACE "/" "\\" path "${path}")
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
native(dlc "${LIBRARY_DIR}")
native(registry "${WORK}")
foreach(form local json)
  set(events "${WORK}/events.${form}")
  native(file "${events}")
  set(env KVX_EVENTLOG=file:${file} KVX_FILE_FORMAT=${form} DLC=${dlc} KVX_REGISTRY_DIR=${registry} KVX_LEVEL=)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${EMULATOR} ${PROGRAM}
    WORKING_DIRECTORY "${LIBRARY_DIR}"   # on Windows the event log's message DLLs are found there
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS "${events}")
    message(FATAL_ERROR "the probe (${form}): status ${status}, no ${events}\n${out}\n${err}")
  endif()
  file(READ "${events}" written)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${EMULATOR} ${CLI} events
    OUTPUT_VARIABLE shown ERROR_VARIABLE err RESULT_VARIABLE status)
  foreach(want "probe warning: low on disk" "probe error: disk full" "probe_KAVEX")
    string(FIND "${shown}" "${want}" at)
    if(NOT status EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "kvxlog events (${form}) shows no \"${want}\": status ${status}\n--- shown:\n${shown}"
        "--- the file:\n${written}--- stderr:\n${err}")
    endif()
  endforeach()
  if(form STREQUAL "json")
    string(FIND "${written}" "{\"TIMESTAMP\":\"" at)
  else()
    string(REGEX MATCH "^[0-9]+-[0-9][0-9]-[0-9][0-9]T[^ ]+ <12>probe_KAVEX\\[" at "${written}")
  endif()
  if(at EQUAL -1 OR at STREQUAL "")
    message(FATAL_ERROR "the event file (${form}) is not in its form:\n${written}")
  endif()
endforeach()
