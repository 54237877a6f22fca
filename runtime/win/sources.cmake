# Windows: the Win32 API for the window, files, folders and processes.
target_sources(tobrik_runtime PRIVATE
)
