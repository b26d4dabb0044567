# kvxlog for mingw-w64, from the unpacked Windows kit: find_package(kvxlog)
# with kvxlog_DIR (or CMAKE_PREFIX_PATH) naming this folder gives the target
# kvxlog::kvxlog (the DLL, its import library and the headers beside it).
if(NOT TARGET kvxlog::kvxlog)
  add_library(kvxlog::kvxlog SHARED IMPORTED)
  set_target_properties(kvxlog::kvxlog PROPERTIES
    IMPORTED_LOCATION "${CMAKE_CURRENT_LIST_DIR}/kvxlog.dll"
    IMPORTED_IMPLIB "${CMAKE_CURRENT_LIST_DIR}/kvxlog.dll.a"
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}")
endif()
set(kvxlog_FOUND TRUE)
