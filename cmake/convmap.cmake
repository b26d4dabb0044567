# convmap.cp in the build tree, for the tests and the demo. The native build
# writes it with the CLI just built (it reads the system's iconv); a cross
# build has no iconv and copies a map built natively, named by KVX_CONVMAP.
set(KVX_CONVMAP "" CACHE FILEPATH "A conversion map built natively, for builds that cannot build one")
set(KVX_CONVMAP_OUT ${CMAKE_BINARY_DIR}/convmap.cp)
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  add_custom_command(OUTPUT ${KVX_CONVMAP_OUT}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:kvxlog_cli> map build -o ${KVX_CONVMAP_OUT}
    DEPENDS kvxlog_cli
    COMMENT "Building the conversion map convmap.cp" VERBATIM)
  add_custom_target(convmap ALL DEPENDS ${KVX_CONVMAP_OUT})
elseif(KVX_CONVMAP AND EXISTS "${KVX_CONVMAP}")
  add_custom_command(OUTPUT ${KVX_CONVMAP_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${KVX_CONVMAP} ${KVX_CONVMAP_OUT}
    DEPENDS ${KVX_CONVMAP}
    COMMENT "Copying the conversion map ${KVX_CONVMAP}" VERBATIM)
  add_custom_target(convmap ALL DEPENDS ${KVX_CONVMAP_OUT})
endif()
