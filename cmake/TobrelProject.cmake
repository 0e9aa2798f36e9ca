# What the project says about itself, worked out from the top CMakeLists.txt
# and LICENSE for the places that show it: --version (src/app), the Debian
# package and its copyright file, the AppStream data and the manual pages.

# The maintainer's name alone, and the mail address when one is given.
string(REGEX REPLACE " *<.*$" "" TOBREL_MAINTAINER_NAME "${TOBREL_MAINTAINER}")
set(TOBREL_MAINTAINER_ADDRESS "")
if(TOBREL_MAINTAINER MATCHES "<([^>]+)>")
  set(TOBREL_MAINTAINER_ADDRESS "${CMAKE_MATCH_1}")
endif()

# LICENSE's copyright line ("Copyright (c) <year> <holder>") and the licence
# text that follows it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
if(NOT _license MATCHES "\n(Copyright \\(c\\) ([0-9]+) ([^\n]+))\n\n(.*)$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <year> <holder>\" followed by the licence")
endif()
set(TOBREL_COPYRIGHT "${CMAKE_MATCH_1}")
set(TOBREL_COPYRIGHT_YEAR "${CMAKE_MATCH_2}")
set(TOBREL_COPYRIGHT_HOLDER "${CMAKE_MATCH_3}")
set(TOBREL_LICENSE_TEXT "${CMAKE_MATCH_4}")

# The AppStream ID is the reverse of the home page's host name followed by the
# program's name. A project without a home page has no domain of its own, so
# its ID stands under ".local", a name no one can own, until it has one.
set(_host "tobrel.local")
if(TOBREL_HOMEPAGE MATCHES "^https?://([^/:]+)")
  string(TOLOWER "${CMAKE_MATCH_1}" _host)
endif()
string(REPLACE "." ";" _labels "${_host}")
list(REVERSE _labels)
list(GET _labels -1 _last)
list(LENGTH _labels _count)
if(_count LESS 3 OR NOT _last STREQUAL "tobrel")
  list(APPEND _labels tobrel)
endif()
list(JOIN _labels "." TOBREL_APPSTREAM_ID)

# The closing sections of every manual page: who maintains it, the copyright
# and the licence, and the home page when there is one.
set(TOBREL_MAN_ABOUT ".SH AUTHORS\nMaintained by ${TOBREL_MAINTAINER}.")
if(TOBREL_HOMEPAGE)
  string(APPEND TOBREL_MAN_ABOUT "\nHome page: ${TOBREL_HOMEPAGE}")
endif()
string(APPEND TOBREL_MAN_ABOUT "\n.SH COPYRIGHT\n${TOBREL_COPYRIGHT}.\n.br\n"
  "Free software under the MIT licence: anyone may use, copy, change and pass it on,\n"
  "provided the copyright and licence notice go with it. There is no warranty.")

# Installs a manual page with the project's version, date and closing
# sections filled in (@PROJECT_VERSION@, @TOBREL_RELEASE_DATE@, @TOBREL_MAN_ABOUT@).
function(tobrel_install_manual_page page)
  get_filename_component(_name "${page}" NAME)
  configure_file(${page} ${CMAKE_CURRENT_BINARY_DIR}/${_name} @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${_name} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
