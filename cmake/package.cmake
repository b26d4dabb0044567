# The Debian packages, made by `cpack -G DEB` in a build tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr: libkvxlog0 (the shared library, its catalog and
# conversion map), libkvxlog-dev (header, CMake package, pkg-config file,
# kvxlog(3)) and kvxlog (the tool, kvxlog(1)). The packages install to the
# configured prefix, the one compiled into the library as its data folder.
set(CPACK_PACKAGE_NAME kvxlog)
set(CPACK_PACKAGE_VENDOR "kvxlog developers")
set(CPACK_PACKAGE_CONTACT "kvxlog developers <kvxlog@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development tool)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)   # for the package holding the library
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkvxlog${KVX_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "event-logger library: numbered and literal messages
kvxlog expands messages, named by number from its message catalog or given
as a literal format, with its own directive language, writes each to
standard output and reports it to the system log. This package holds the
shared library, its message catalog and its code-page conversion map.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkvxlog-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "event-logger library: development files
The header, the CMake package (find_package(kvxlog), target kvxlog::kvxlog),
the pkg-config file and the kvxlog(3) manual of the kvxlog library.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME kvxlog)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "event-logger command-line tool
kvxlog outputs literal and catalog messages, compiles and shows message
catalogs, builds the conversion map from the system's iconv and converts
text between code pages.")

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "library")
cpack_add_component(development DISPLAY_NAME "development files" DEPENDS runtime)
# The tool carries the library's core itself; it reads the runtime's catalog and map.
cpack_add_component(tool DISPLAY_NAME "command-line tool" DEPENDS runtime)
