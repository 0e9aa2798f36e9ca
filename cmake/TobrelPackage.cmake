# The Debian package (cpack -G DEB, or bash scripts/package.sh): what
# `cmake --install` installs, under the same prefix, since an installed
# program knows its bin folder from the build.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tobrel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tobrel 開発チーム")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "posts earthquake early warnings handed over by a sibling receiver")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TOBREL_PACKAGE_MAINTAINER "Tobrel 開発チーム <tobrel@${TOBREL_WEB_DOMAIN}>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOBREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOBREL_HOMEPAGE}")
# The libraries the programs link come from dpkg-shlibdeps, never from a list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The feed's map pictures write Japanese with Noto Sans CJK JP.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# The first line of the description is the summary above; CPack indents the
# rest and turns an empty line into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Tobrel is a tray companion for Linux desktops. It takes the Japanese
earthquake early warnings (EEW) and strong-motion detections that its sibling
receiver program hands over, composes a post from a user-edited template and
posts it to Twitter.

The package holds the program, the stand-in sibling tobrel-sibling for trying
templates, the menu entry, the icons, the AppStream data and the manual pages.")

include(CPack)
