# Runs the example application in English and in German against its own
# catalog (KVXMSGS) with the library's catalog in the install directory (DLC),
# and compares what it prints with expected.txt / expected.de.txt.
function(native out path)
  if(EMULATOR)
    string(REPLACE "/" "\\" path "${path}")
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

native(catalog "${CATALOG}")
native(dlc "${LIBRARY_DIR}")
native(registry "${WORK}")
foreach(lang C de_DE.UTF-8)
  if(lang STREQUAL "C")
    set(expected "${EXPECT}/expected.txt")
  else()
    set(expected "${EXPECT}/expected.de.txt")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env KVXMSGS=${catalog} DLC=${dlc} LANG=${lang} LANGUAGE=
      LC_ALL= LC_MESSAGES= KVX_CODEPAGE=UTF-8 KVX_REGISTRY_DIR=${registry} KVX_EVENTLOG=file:${WORK}/events
      ${EMULATOR} ${PROGRAM}
    WORKING_DIRECTORY "${LIBRARY_DIR}"   # on Windows the event log's message DLLs are found there
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REPLACE "\r" "" out "${out}")
  file(READ "${expected}" want)
  if(NOT status EQUAL 0 OR NOT out STREQUAL want)
    message(FATAL_ERROR "appcat under LANG=${lang}: status ${status}\n--- printed:\n${out}--- expected:\n${want}--- stderr:\n${err}")
  endif()
endforeach()
