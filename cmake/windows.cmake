# The Windows build: mingw-w64 cross-compiler (cmake/mingw64-toolchain.cmake), one static
# .exe with its icon, version and manifest, GoogleTest built from Debian's sources for the
# target, and Wine running the tests. Included from the top CMakeLists only for Windows.

# One file with no DLLs beside it: the C++ runtime, winpthread and libgcc linked in.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 7 is the oldest system it runs on: an older one refuses the program plainly instead
# of failing on an entry point it lacks.
add_link_options(-Wl,--major-subsystem-version,6,--minor-subsystem-version,1
                 -Wl,--major-os-version,6,--minor-os-version,1)
# No link time in the PE header: two builds of one commit give the same bytes (the packages
# are checked for that), and nothing else in the .exe depends on when it was made.
add_link_options(-Wl,--no-insert-timestamp)
# GCC 12 at -O3 warns of overlapping copies inside std::string concatenation that cannot
# happen (GCC bug 105329); the Linux debug build keeps the check.
add_compile_options(-Wno-restrict)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                        WINVER=0x0601)

enable_language(RC)

# The icon from our picture, in the sizes the shell and the title bar ask for, each rendered
# from the SVG rather than scaled from one PNG.
find_program(TOBRIK_CONVERT convert REQUIRED)
set(TOBRIK_ICO ${CMAKE_BINARY_DIR}/tobrik.ico)
set(tobrik_ico_pngs)
foreach(size 256 128 64 48 32 24 16)
  tobrik_render_icon(${CMAKE_BINARY_DIR}/ico/${size}.png ${size})
  list(APPEND tobrik_ico_pngs ${CMAKE_BINARY_DIR}/ico/${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${TOBRIK_ICO}
  COMMAND ${TOBRIK_CONVERT} ${tobrik_ico_pngs} ${TOBRIK_ICO}
  DEPENDS ${tobrik_ico_pngs}
  COMMENT "Making the icon")
# The version block from the project's facts (cmake/project_info.cmake): "1.0.0" becomes the
# binary version 1,0,0,0.
string(REPLACE "." ";" _tobrik_version_parts "${TOBRIK_VERSION}")
list(APPEND _tobrik_version_parts 0 0 0)
list(SUBLIST _tobrik_version_parts 0 4 _tobrik_version_parts)
string(REPLACE ";" "," TOBRIK_VERSION_BINARY "${_tobrik_version_parts}")
configure_file(${CMAKE_SOURCE_DIR}/resources/windows/tobrik.rc.in ${CMAKE_BINARY_DIR}/tobrik.rc
               @ONLY)
set(TOBRIK_WINDOWS_RESOURCES ${CMAKE_BINARY_DIR}/tobrik.rc)
add_custom_target(tobrik_icon DEPENDS ${TOBRIK_ICO})

# The .exe: a GUI program (no console) carrying the resources; symbols stripped in the release
# build (they are half its size).
function(tobrik_windows_resources target)
  target_sources(${target} PRIVATE ${TOBRIK_WINDOWS_RESOURCES})
  set_source_files_properties(${TOBRIK_WINDOWS_RESOURCES} TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${TOBRIK_ICO};${PROJECT_SOURCE_DIR}/resources/windows/tobrik.manifest")
  add_dependencies(${target} tobrik_icon)
endfunction()
function(tobrik_windows_executable target)
  tobrik_windows_resources(${target})
  target_link_options(${target} PRIVATE -mwindows $<$<CONFIG:Release>:-s>)
endfunction()

if(NOT BUILD_TESTING)
  return()
endif()

# GoogleTest for the target, from the source package (libgtest-dev ships only Linux builds).
set(TOBRIK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TOBRIK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Tests run under Wine, in a prefix of their own inside the build folder with a persistent
# server (without it every test pays for a server start). The wrapper prepares the prefix
# once and takes the display from the file the X fixture writes.
find_program(TOBRIK_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TOBRIK_WINE64 NAMES wine64 wine REQUIRED)
find_program(TOBRIK_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TOBRIK_WINESERVER NAMES wineserver REQUIRED)
set(TOBRIK_WINE_DIR ${CMAKE_BINARY_DIR}/wine)
set(TOBRIK_WINEPREFIX ${TOBRIK_WINE_DIR}/prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/wine-run.sh.in ${TOBRIK_WINE_DIR}/wine-run
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/prefix.reg.in ${TOBRIK_WINE_DIR}/prefix.reg.utf8
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOBRIK_WINE_DIR}/wine-run)
