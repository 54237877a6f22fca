# Cross-building the Windows executable on Debian with mingw-w64 (posix threads, so that
# std::thread and std::mutex work). Wine runs what it builds: tests through CTest's emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOBRIK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOBRIK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOBRIK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOBRIK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOBRIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
