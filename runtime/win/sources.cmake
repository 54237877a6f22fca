# Windows: the Win32 API for the window, files, folders and processes.
target_sources(tobrik_runtime PRIVATE
  win/command_win.cpp
  win/cp936_fixes.cpp
  win/dialogs_win.cpp
  win/event_pump_win.cpp
  win/file_io_win.cpp
  win/files_win.cpp
  win/gb18030_win.cpp
  win/listing_win.cpp
  win/long_path.cpp
  win/memory_tuning_win.cpp
  win/skin_win.cpp
  win/window_win.cpp
)
target_link_libraries(tobrik_runtime PRIVATE comctl32 comdlg32 shell32 ole32 gdi32 user32)
