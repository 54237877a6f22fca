# Who publishes the tool and under what terms: the one place the Windows version block, the
# Debian packaging and the AppStream data take these from. The addresses are placeholders until
# a publisher sets real ones.
#
# Debian needs the version in debian/changelog and the maintainer in debian/control, so those
# files hold them and this one reads them: the .exe and the .deb cannot tell different stories.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog tobrik_changelog_top LIMIT_COUNT 1)
if(NOT tobrik_changelog_top MATCHES "^tobrik-compare \\(([0-9.]+)-[0-9]+\\) ")
  message(FATAL_ERROR "debian/changelog: no version on its first line: ${tobrik_changelog_top}")
endif()
set(TOBRIK_VERSION ${CMAKE_MATCH_1})
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/control tobrik_maintainer REGEX "^Maintainer: ")
if(NOT tobrik_maintainer MATCHES "^Maintainer: (.+)$")
  message(FATAL_ERROR "debian/control: no Maintainer field")
endif()
set(TOBRIK_MAINTAINER "${CMAKE_MATCH_1}")
set(TOBRIK_PUBLISHER "Tobrik Studio")
set(TOBRIK_COPYRIGHT "Copyright (c) 2026 Tobrik Studio")
set(TOBRIK_LICENSE MIT)
