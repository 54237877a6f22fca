# Install rules for a Linux desktop: the executables, the desktop entry, the icon in the hicolor
# theme (the SVG and PNGs rendered from it), the AppStream metainfo and the manual pages in
# English and Chinese. Debian's tools add the copyright and changelog and compress the pages.
include(GNUInstallDirs)

set(TOBRIK_APP_ID org.tobrik.FolderCompare)
set(TOBRIK_ICON_SIZES 16 22 24 32 48 64 128 256)

# The viewer beside the tool: the runtime looks for it in the folder of the executable.
install(TARGETS tobrik_compare tobrik_viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TOBRIK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TOBRIK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(icon_outputs)
foreach(size IN LISTS TOBRIK_ICON_SIZES)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/${TOBRIK_APP_ID}.png)
  tobrik_render_icon(${png} ${size})
  list(APPEND icon_outputs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tobrik_icons ALL DEPENDS ${icon_outputs})
install(FILES ${TOBRIK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TOBRIK_APP_ID}.svg)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/tobrik_compare.1
              ${PROJECT_SOURCE_DIR}/packaging/tobrik_viewer.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/zh_CN/tobrik_compare.1
              ${PROJECT_SOURCE_DIR}/packaging/zh_CN/tobrik_viewer.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
