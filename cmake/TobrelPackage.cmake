# The Debian package (cpack -G DEB, or bash scripts/package.sh): what
# `cmake --install` installs, under the same prefix, since an installed
# program knows its bin folder from the build.
set(CPACK_GENERATOR "DEB")
string(TOLOWER "${PROJECT_NAME}" CPACK_PACKAGE_NAME)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TOBREL_MAINTAINER_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# The name alone while the project has no mail address.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOBREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
if(TOBREL_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOBREL_HOMEPAGE}")
endif()
# The libraries the programs link come from dpkg-shlibdeps, never from a list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The feed's map pictures write Japanese with Noto Sans CJK JP; Qt's own
# buttons and menus speak Japanese with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n")
# The first line of the description is the summary above; CPack indents the
# rest and turns an empty line into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Tobrel is a tray companion for Linux desktops. It takes the Japanese
earthquake early warnings (EEW) and strong-motion detections that its sibling
receiver program hands over, composes a post from a user-edited template and
posts it to X, Misskey, Mastodon and Bluesky.

The package holds the program, the stand-in sibling tobrel-sibling for trying
templates, the menu entry, the icons, the AppStream data and the manual pages.")

# The copyright file in Debian's machine-readable form, made from LICENSE and
# the project's fields: the program under the MIT licence (Debian's name for
# it is Expat), and the data built into it with their sources.
string(REGEX REPLACE "\n+$" "" _license_text "${TOBREL_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" _license_text "${_license_text}")
string(REGEX REPLACE "\n" "\n " _license_text "${_license_text}")
set(TOBREL_DEBIAN_LICENSE_TEXT " ${_license_text}")
# JMA's area shapes come under CC BY 4.0, whose text lies beside them.
file(READ ${PROJECT_SOURCE_DIR}/resources/jma_areas.LICENSE.txt _cc_by_text)
string(REGEX REPLACE "\n+$" "" _cc_by_text "${_cc_by_text}")
# Blank lines (several in a row among them) become Debian's "." lines.
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" _cc_by_text "${_cc_by_text}")
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" _cc_by_text "${_cc_by_text}")
string(REGEX REPLACE "\n" "\n " _cc_by_text "${_cc_by_text}")
set(TOBREL_DEBIAN_CC_BY_TEXT " ${_cc_by_text}")
set(TOBREL_DEBIAN_HEADER_EXTRA "")
if(TOBREL_MAINTAINER_ADDRESS)
  string(APPEND TOBREL_DEBIAN_HEADER_EXTRA "\nUpstream-Contact: ${TOBREL_MAINTAINER}")
endif()
if(TOBREL_HOMEPAGE)
  string(APPEND TOBREL_DEBIAN_HEADER_EXTRA "\nSource: ${TOBREL_HOMEPAGE}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

include(CPack)
