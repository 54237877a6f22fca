# Windows: the Win32 API for the window, files, folders and processes.
target_sources(tobrik_runtime PRIVATE
  win32/busy_win.cpp
  win32/close_requests_win.cpp
  win32/command_win.cpp
  win32/controls_win.cpp
  win32/dialogs_win.cpp
  win32/dpi_win.cpp
  win32/event_pump_win.cpp
  win32/files_win.cpp
  win32/focus_win.cpp
  win32/other_copy_win.cpp
  win32/output_file_win.cpp
  win32/skin_win.cpp
  win32/snapshot_folder_win.cpp
  win32/window_win.cpp
)
target_link_libraries(tobrik_runtime PRIVATE comctl32 comdlg32 shell32 ole32 gdi32 user32 advapi32)
