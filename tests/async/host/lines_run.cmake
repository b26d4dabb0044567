# Runs lines_host and expects its standard output to hold every line, once
# and in order: what the queue held at exit was written.
set(lines 20000)
execute_process(COMMAND ${CMAKE_COMMAND} -E env KVX_EVENTLOG=none ${EMULATOR} ${PROGRAM} ${lines}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "status ${status}\n${err}")
endif()
string(REPLACE "\r\n" "\n" out "${out}")
set(expected "")
math(EXPR last "${lines} - 1")
foreach(i RANGE ${last})
  string(APPEND expected "line ${i}\n")
endforeach()
if(NOT out STREQUAL expected)
  string(LENGTH "${out}" got)
  string(LENGTH "${expected}" want)
  message(FATAL_ERROR "the output differs: ${got} bytes, ${want} expected\n${err}")
endif()
