# A Debian package of what cmake/install.cmake installs: `cpack` in a release build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TOBRIK_PACKAGE})
set(CPACK_PACKAGE_VERSION ${TOBRIK_VERSION})
set(CPACK_PACKAGE_VENDOR "${TOBRIK_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${TOBRIK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare folder snapshots, or two folders (Chinese)")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop tool with one window, in Chinese. In snapshot mode it takes\n\
two snapshots of a folder and lists the files that are new, deleted or\n\
modified between them; in two-folder mode it lists the files that one folder\n\
has and the other lacks. It works on folders of ten files and on whole drives\n\
of a million. A small viewer of its own, tobrik_viewer, shows the result file\n\
in its code page (GBK).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt 6 Widgets and the C++ runtime come from the libraries the executable links; the rest is
# what the window needs to read as it should: Qt's Chinese texts, the Kai face of the big
# controls and a Chinese face for the others.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-translations-l10n, fonts-arphic-ukai, fonts-wqy-microhei | fonts-noto-cjk")
# The desktop's opener: where the tool runs without its viewer, and for the viewer's "open the
# folder" and "用其他程序打开".
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
