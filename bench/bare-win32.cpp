// The peer of the Windows start-up benchmark: a bare Win32 program that shows a window of the main window's
// outer size with a dozen Chinese buttons and labels in the same GUI font, and a tray icon.
#include <windows.h>

#include <shellapi.h>

namespace {

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"barePeer";
    RegisterClassExW(&wc);
    const int width = 374, height = 335;
    HWND w = CreateWindowExW(WS_EX_APPWINDOW, L"barePeer", L"bare-peer", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                             (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                             width, height, nullptr, nullptr, instance, nullptr);
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体");
    const wchar_t* captions[] = {L"在线视频搜索", L"电影下载搜索", L"网盘资源搜索", L"在线网络电视",
                                 L"使用图文教程", L"关于本软件",   L"检查新版本",   L"退出",
                                 L"播放器下载",   L"论坛交流",     L"版本信息:",    L"下载速度:"};
    int i = 0;
    for (const wchar_t* c : captions) {
        HWND control = CreateWindowExW(0, i < 10 ? L"BUTTON" : L"STATIC", c, WS_CHILD | WS_VISIBLE, 8 + (i % 3) * 120,
                                       12 + (i / 3) * 40, 110, 28, w, nullptr, instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ++i;
    }
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = w;
    tray.uID = 1;
    tray.uFlags = NIF_ICON | NIF_TIP;
    tray.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    lstrcpyW(tray.szTip, L"觅剧通");
    Shell_NotifyIconW(NIM_ADD, &tray);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    Shell_NotifyIconW(NIM_DELETE, &tray);
    DeleteObject(font);
    return 0;
}
