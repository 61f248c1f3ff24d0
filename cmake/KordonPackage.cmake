# The Debian packages, made by CPack from a build configured with
# KORDON_PACKAGE_LAYOUT (the "package" preset; scripts/package runs it):
#   kordon        the program folder /opt/kordon, kordon-tool on the PATH, the
#                 desktop entry and icon, the user guide;
#   kordon-tools  the stands and the test PKI, for testers and integrators.
# Dependencies on the Debian runtime packages are computed by dpkg-shlibdeps
# from what the executables link; only what is loaded at run time without
# being linked is named here.

set(KORDON_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KORDON_PACKAGE_MAINTAINER "Kordon developers <kordon@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")

install(FILES ${KORDON_PACKAGING_DIR}/kordon.desktop DESTINATION usr/share/applications
        COMPONENT kordon)
install(FILES ${KORDON_PACKAGING_DIR}/kordon.svg DESTINATION usr/share/icons/hicolor/scalable/apps
        COMPONENT kordon)

# kordon-tool on the PATH: a link to the program folder, where it finds the
# schemas and the SignedXml component beside itself.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK /${KORDON_PROGRAM_DIR}/kordon-tool ${CMAKE_BINARY_DIR}/packaging/kordon-tool SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kordon-tool DESTINATION usr/bin COMPONENT kordon)

# The manual page, the copyright and the changelog of each package, compressed
# without a time stamp as Debian wants them.
set(KORDON_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
# (SOURCE_DATE_EPOCH, when set, fixes the date.)
string(TIMESTAMP KORDON_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(package kordon kordon-tools)
  file(WRITE ${KORDON_CHANGELOG}.${package}
    "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Packaged for Debian 12: the program in /opt/kordon with a desktop entry,\n"
    "    the user guide and kordon-tool; the stands and the test PKI apart.\n\n"
    " -- ${KORDON_PACKAGE_MAINTAINER}  ${KORDON_CHANGELOG_DATE}\n")
endforeach()
foreach(gzipped ${KORDON_CHANGELOG}.kordon ${KORDON_CHANGELOG}.kordon-tools
        ${KORDON_PACKAGING_DIR}/kordon-tool.1)
  get_filename_component(name ${gzipped} NAME)
  execute_process(COMMAND gzip -9 -n -c ${gzipped}
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/kordon-tool.1.gz DESTINATION usr/share/man/man1
        COMPONENT kordon)
foreach(package kordon kordon-tools)
  if(package STREQUAL "kordon")
    set(component kordon)
  else()
    set(component tools)
  endif()
  install(FILES ${KORDON_PACKAGING_DIR}/copyright DESTINATION usr/share/doc/${package}
          COMPONENT ${component})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.${package}.gz
          DESTINATION usr/share/doc/${package} RENAME changelog.gz COMPONENT ${component})
  install(FILES ${KORDON_PACKAGING_DIR}/${package}.lintian-overrides
          DESTINATION usr/share/lintian/overrides RENAME ${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kordon)
set(CPACK_PACKAGE_VENDOR "The Kordon developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KORDON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kordon tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kordon-soft.by")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_KORDON_PACKAGE_NAME kordon)
set(CPACK_DEBIAN_KORDON_FILE_NAME DEB-DEFAULT)
# Read at run time, not linked: the system's trusted certificates, which the
# gateway's TLS needs (the program does not start without them).
set(CPACK_DEBIAN_KORDON_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_KORDON_PACKAGE_SECTION misc)
# One text: the first line is the synopsis, the others the long description.
string(CONCAT CPACK_COMPONENT_KORDON_DESCRIPTION
    "client for customs declarants of the Republic of Belarus\n"
    "Kordon recognises customs XML documents, checks them against their XSD\n"
    "schemas, signs them with the national algorithms (bign over belt-hash) and\n"
    "sends them to the national customs gateway's REST service. It keeps a\n"
    "journal of the documents sent with their customs status and messages,\n"
    "renders the customs notices and builds packages of attached documents.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kordon-tools)
set(CPACK_DEBIAN_TOOLS_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "kordon (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION misc)
string(CONCAT CPACK_COMPONENT_TOOLS_DESCRIPTION
    "stands and test PKI for testing Kordon\n"
    "Local stand-ins of the systems Kordon talks to, for testers and\n"
    "integrators: the customs gateway stand with its own database, the local\n"
    "signing service stand, and the test certification authority that issues\n"
    "certificates, key containers and attribute certificates for the\n"
    "program's software provider.")

include(CPack)
