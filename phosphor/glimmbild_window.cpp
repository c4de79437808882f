#include "phosphor/glimmbild_window.h"

#include <windowsx.h>

#include "phosphor/phosphor_platform.h"
#include "phosphor/phosphor_renderer.h"

const char kGlimmbildClass[] = "glimmbild";

namespace {

// The console inherited from the starting shell; null when there is none and
// the lines go to the debugger instead.
HANDLE consoleOutput = nullptr;
char title[64];
POINTS dragFrom;
COLORREF customColours[16];
CHOOSECOLORA colourRecord = {sizeof(CHOOSECOLORA),
                             nullptr,
                             nullptr,
                             kInitialColour,
                             customColours,
                             CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR,
                             0,
                             nullptr,
                             nullptr};

void writeConsole(const char* text) {
    DWORD written = 0;
    WriteConsoleA(consoleOutput, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
}

// Standard output given as a file or a pipe (a redirection): not ours to
// close.
HANDLE redirectedOutput = nullptr;

void writeRedirected(const char* text) {
    DWORD written = 0;
    WriteFile(redirectedOutput, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
}

// A file or a pipe takes WriteFile; a console (FILE_TYPE_CHAR) only takes
// WriteConsole, and is found below through the parent's.
bool takeRedirectedOutput() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(out);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE)
        return false;
    redirectedOutput = out;
    phosphorPlatform.writeText = writeRedirected;
    return true;
}

void blitToDevice(void* target, const Plane& image, int width, int height) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = image.stride;
    header.biHeight = -height;  // rows top-down, as the plane holds them
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    SetDIBitsToDevice(static_cast<HDC>(target), 0, 0, static_cast<DWORD>(width),
                      static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height), image.data,
                      reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS);
}

void repaint(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    renderFrame(dc, client.right, client.bottom);
    EndPaint(window, &ps);
}

void startDrag(HWND window, LPARAM lParam) {
    dragFrom = MAKEPOINTS(lParam);
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32654)));
    SetCapture(window);
}

void drag(HWND window, LPARAM lParam) {
    if (GetCapture() != window) {
        return;
    }
    POINTS to = MAKEPOINTS(lParam);
    view.offsetX += static_cast<float>(to.x - dragFrom.x);
    view.offsetY += static_cast<float>(to.y - dragFrom.y);
    dragFrom = to;
    repaint(window);
}

void chooseColour(HWND window) {
    if (ChooseColorA(&colourRecord)) {
        curveColour = colourRecord.rgbResult;
        repaint(window);
    }
}

void zoom(HWND window, WPARAM wParam, LPARAM lParam) {
    POINT cursor = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &cursor);
    WORD keys = GET_KEYSTATE_WPARAM(wParam);
    if (zoomView(view, cursor.x, cursor.y, GET_WHEEL_DELTA_WPARAM(wParam), keys & MK_CONTROL,
                 keys & MK_SHIFT)) {
        repaint(window);
    }
}

}  // namespace

void renderFrame(HDC dc, int w, int h) {
    renderFrameWith(w, h, blitToDevice, dc);
}

CHOOSECOLORA& colourDialog() {
    return colourRecord;
}

LRESULT CALLBACK glimmbildWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            view.scaleX = view.scaleY = 1.0f;
            counterFrequency = defaultCounterFrequency();
            reportCpuFeatures();
            colourRecord.hwndOwner = window;
            return 0;
        case WM_SIZE:
            calcpoints(LOWORD(lParam));
            view.offsetY = static_cast<float>(HIWORD(lParam)) * 0.5f;
            return 0;
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_LBUTTONDOWN:
            startDrag(window, lParam);
            return 0;
        case WM_MOUSEMOVE:
            drag(window, lParam);
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            return 0;
        case WM_RBUTTONDOWN:
            chooseColour(window);
            return 0;
        case WM_MOUSEWHEEL:
            zoom(window, wParam, lParam);
            return 0;
        case WM_COMMAND:
            if (wParam == IDCANCEL) {
                DestroyWindow(window);
                return 0;
            }
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            releasePoints();
            releaseFrame();
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool registerGlimmbildClass(HINSTANCE instance) {
    WNDCLASSA cls = {};
    cls.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    cls.lpfnWndProc = glimmbildWindowProc;
    cls.hInstance = instance;
    cls.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    cls.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    cls.lpszClassName = kGlimmbildClass;
    return RegisterClassA(&cls) != 0;
}

HWND createGlimmbildWindow(HINSTANCE instance) {
    LoadStringA(instance, 0, title, sizeof(title));
    return CreateWindowExA(0, kGlimmbildClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                           nullptr);
}

namespace {

// Where the stage lines go: where standard output was redirected, else the
// console of the starting shell, else (the platform's default) the debugger.
void chooseLineOutput() {
    if (takeRedirectedOutput())
        return;
    // A process that already has a console (Wine hands the starting console
    // to GUI programs too) is refused with ERROR_ACCESS_DENIED; its console is
    // then just as much the one it was started from.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
        HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            consoleOutput = console;
            phosphorPlatform.writeText = writeConsole;
            // Erases the prompt the shell printed after starting us.
            printLine("\r\033[K");
        }
    }
}

}  // namespace

int runGlimmbild() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    chooseLineOutput();
    MSG msg = {};
    HWND window = registerGlimmbildClass(instance) ? createGlimmbildWindow(instance) : nullptr;
    if (window) {
        ShowWindow(window, SW_SHOWDEFAULT);
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    } else {
        // Without its window the demo has nothing to show; say so and do not
        // end as if it had run.
        printLine("Fenster nicht angelegt (Fehler %lu)", GetLastError());
        msg.wParam = 1;
    }
    if (redirectedOutput) {
        phosphorPlatform.writeText = defaultPhosphorPlatform().writeText;
        redirectedOutput = nullptr;
    }
    if (consoleOutput) {
        phosphorPlatform.writeText = defaultPhosphorPlatform().writeText;
        CloseHandle(consoleOutput);
        consoleOutput = nullptr;
    }
    return static_cast<int>(msg.wParam);
}
