# The Debian packages, made by `cpack -G DEB` in a build tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr: libkvxlog0 (the shared library, its catalog and
# conversion map), libkvxlog-dev (header, CMake package, pkg-config file,
# kvxlog(3)) and kvxlog (the tool, kvxlog(1)). The packages install to the
# configured prefix, the one compiled into the library as its data folder.
set(CPACK_PACKAGE_NAME kvxlog)
set(CPACK_PACKAGE_VENDOR "the kvxlog developers")
set(CPACK_PACKAGE_CONTACT "${KVX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVX_MAINTAINER}")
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

# Every package carries the licence as a Debian copyright file and a
# changelog in /usr/share/doc/PKG, as Debian's policy asks of a package.
find_program(KVX_GZIP gzip REQUIRED)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KVX_LICENSE_TEXT)
string(REGEX REPLACE "^[^\n]*\n\n" "" KVX_LICENSE_TEXT "${KVX_LICENSE_TEXT}")   # the title line
string(REGEX REPLACE "\n\n" "\n.\n" KVX_LICENSE_BODY "${KVX_LICENSE_TEXT}")
string(REGEX REPLACE "\n([^.\n])" "\n \\1" KVX_LICENSE_BODY " ${KVX_LICENSE_BODY}")
string(REGEX REPLACE "\n+$" "" KVX_LICENSE_BODY "${KVX_LICENSE_BODY}")
string(REPLACE "\n.\n" "\n .\n" KVX_LICENSE_BODY "${KVX_LICENSE_BODY}")
# The changelog's date is the source's, so a rebuild makes the same file.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KVX_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(KVX_EPOCH 1767225600)   # 2026-01-01
endif()
execute_process(COMMAND date -u -R -d @${KVX_EPOCH} OUTPUT_VARIABLE KVX_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(KVX_DOC_DIR ${CMAKE_BINARY_DIR}/pkgdoc)
set(KVX_DOCS)
foreach(pair runtime:libkvxlog${KVX_SOVERSION} development:libkvxlog-dev tool:kvxlog)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 KVX_PACKAGE)
  set(dir ${KVX_DOC_DIR}/${KVX_PACKAGE})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${dir}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in ${dir}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${dir}/changelog.Debian.gz
    COMMAND ${KVX_GZIP} -9nkf ${dir}/changelog.Debian
    DEPENDS ${dir}/changelog.Debian VERBATIM)
  list(APPEND KVX_DOCS ${dir}/changelog.Debian.gz)
  install(FILES ${dir}/copyright ${dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KVX_PACKAGE} COMPONENT ${component})
endforeach()
add_custom_target(package_docs ALL DEPENDS ${KVX_DOCS})
# The registry store's folder (registrations of processes that may write it)
# is made by the package's own script and taken by its purge, never by
# cmake --install, which writes only below its prefix.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/postinst ${PROJECT_SOURCE_DIR}/cmake/postrm)

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "library")
cpack_add_component(development DISPLAY_NAME "development files" DEPENDS runtime)
# The tool carries the library's core itself; it reads the runtime's catalog and map.
cpack_add_component(tool DISPLAY_NAME "command-line tool" DEPENDS runtime)
