# Install rules for a Linux desktop: the executable, its desktop entry, icons in the hicolor
# theme made from resources/icon.png, AppStream metainfo, a manual page and the package's
# documentation.
include(GNUInstallDirs)

set(TOBRIK_APP_ID org.tobrik.FolderCompare)
set(TOBRIK_PACKAGE tobrik-compare)
set(TOBRIK_ICON_SIZES 16 22 24 32 48 64 128)

# The viewer beside the tool: the runtime looks for it in the folder of the executable.
install(TARGETS tobrik_compare tobrik_viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TOBRIK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${TOBRIK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# A build tool, run on the build machine: no sanitizer, whatever the preset.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(tobrik_scale_icon ${PROJECT_SOURCE_DIR}/packaging/scale_icon.cpp)
target_link_libraries(tobrik_scale_icon PRIVATE Qt6::Gui)
set_property(TARGET tobrik_scale_icon PROPERTY COMPILE_OPTIONS -Wall -Wextra -Wshadow)
set_property(TARGET tobrik_scale_icon PROPERTY LINK_OPTIONS "")

set(icon_outputs)
foreach(size IN LISTS TOBRIK_ICON_SIZES)
  set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps/${TOBRIK_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps
    COMMAND tobrik_scale_icon ${PROJECT_SOURCE_DIR}/resources/icon.png ${png} ${size}
    DEPENDS tobrik_scale_icon ${PROJECT_SOURCE_DIR}/resources/icon.png
    COMMENT "Icon ${size}x${size}")
  list(APPEND icon_outputs ${png})
endforeach()

set(man_gz ${PROJECT_BINARY_DIR}/man/tobrik_compare.1.gz)
set(viewer_man_gz ${PROJECT_BINARY_DIR}/man/tobrik_viewer.1.gz)
set(changelog_gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(
  OUTPUT ${man_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/packaging/tobrik_compare.1 -DOUT=${man_gz}
          -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tobrik_compare.1 ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake)
add_custom_command(
  OUTPUT ${viewer_man_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/packaging/tobrik_viewer.1
          -DOUT=${viewer_man_gz} -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tobrik_viewer.1 ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/packaging/changelog -DOUT=${changelog_gz}
          -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake)
add_custom_target(tobrik_install_files ALL
                  DEPENDS ${icon_outputs} ${man_gz} ${viewer_man_gz} ${changelog_gz})

foreach(size IN LISTS TOBRIK_ICON_SIZES)
  install(FILES ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps/${TOBRIK_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${man_gz} ${viewer_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${changelog_gz} ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TOBRIK_PACKAGE})
