/* Stands in for Notepad beside the program under test (the system looks for a program in the
   executable's folder first): writes its command line, UTF-8, to notepad-called.txt there. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE prev, PWSTR args, int show) {
    (void)inst, (void)prev, (void)args, (void)show;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    while (n > 0 && path[n - 1] != L'\\')
        --n;
    lstrcpyW(path + n, L"notepad-called.tmp");
    const wchar_t* line = GetCommandLineW();
    char utf8[65536];
    int len = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, NULL, NULL);
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written;
    WriteFile(h, utf8, len > 0 ? (DWORD)(len - 1) : 0, &written, NULL);
    CloseHandle(h);
    wchar_t done[MAX_PATH];
    lstrcpyW(done, path);
    lstrcpyW(done + n, L"notepad-called.txt");
    MoveFileExW(path, done, MOVEFILE_REPLACE_EXISTING);
    return 0;
}
