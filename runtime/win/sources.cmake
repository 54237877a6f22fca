# Windows: the Win32 API for the window, files, folders and processes.
target_sources(tobrik_runtime PRIVATE
  win/cp936_fixes.cpp
  win/gb18030_win.cpp
)
