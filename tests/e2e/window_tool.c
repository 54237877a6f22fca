/* Works the program's main window under Wine from outside, as the system would (which the X
   server cannot: Wine drops a title bar's close for a disabled window, as Windows does):
     window_tool close     posts WM_CLOSE, as a taskbar's close or taskkill does
     window_tool minimize  minimises it
     window_tool iconic    exit 0 when it is minimised
     window_tool owned     exit 0 when a box of its process is up, owned by it, and it is
                           disabled meanwhile
   Exit 2 when there is no main window. */
#include <windows.h>

static HWND gBox;

static BOOL CALLBACK findBox(HWND h, LPARAM pid) {
    DWORD p = 0;
    wchar_t cls[16];
    GetWindowThreadProcessId(h, &p);
    if (p == (DWORD)pid && IsWindowVisible(h) && GetClassNameW(h, cls, 16) &&
        lstrcmpW(cls, L"#32770") == 0) {
        gBox = h;
        return FALSE;
    }
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    HWND w = FindWindowW(L"TobrikCompareMainWindow", NULL);
    if (argc != 2) return 3;
    if (!w) return 2;
    if (lstrcmpW(argv[1], L"close") == 0) return PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
    if (lstrcmpW(argv[1], L"minimize") == 0) {
        ShowWindow(w, SW_MINIMIZE);
        return 0;
    }
    if (lstrcmpW(argv[1], L"iconic") == 0) return IsIconic(w) ? 0 : 1;
    if (lstrcmpW(argv[1], L"owned") == 0) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        EnumWindows(findBox, (LPARAM)pid);
        return gBox && GetWindow(gBox, GW_OWNER) == w && !IsWindowEnabled(w) ? 0 : 1;
    }
    return 3;
}
