#include "widgetsets/win32/win32_form.h"

#include <algorithm>

namespace {

constexpr wchar_t FormClass[] = L"NobeluneForm";

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* peer = reinterpret_cast<FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!peer)
        return DefWindowProcW(window, message, wParam, lParam);
    return peer->Handle(message, wParam, lParam);
}

// Drops the keyboard and mouse input that waited while a handler ran.
void DropWaitingInput()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) { }
    while (PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) { }
}

// Moves a window left and up as far as it takes to lie wholly in the work
// area of its monitor, but not beyond the area's left and top edges: the
// designed position scaled to a large resolution can put the form's lower
// controls below the screen's edge.
void KeepOnScreen(HWND window)
{
    RECT outer {};
    GetWindowRect(window, &outer);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&outer, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& area = monitor.rcWork;
    const LONG left
        = std::max(area.left, std::min(outer.left, area.right - (outer.right - outer.left)));
    const LONG top
        = std::max(area.top, std::min(outer.top, area.bottom - (outer.bottom - outer.top)));
    if (left != outer.left || top != outer.top)
        SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets the window's client area to `client`, its frame around it.
void SetClientSize(HWND window, TSize client)
{
    RECT outer { 0, 0, client.cx, client.cy };
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE,
        DWORD(GetWindowLongW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void RegisterFormClass(HICON icon, HICON smallIcon)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = FormClass;
    RegisterClassExW(&windowClass);
}

FormPeer::FormPeer(TForm& form, const TScaling& scaling)
    : form_(form)
    , scale_(scaling)
{
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_CONTROLPARENT;
    const TSize client = DesignedClientSize(form);
    RECT outer { 0, 0, scale_(client.cx), scale_(client.cy) };
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    window_ = CreateWindowExW(exStyle, FormClass, Wide(form.Caption).c_str(), style,
        scale_(form.Left), scale_(form.Top), outer.right - outer.left, outer.bottom - outer.top,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    fonts_ = std::make_unique<FontCache>();
    background_ = CreateSolidBrush(ColourOf(form.Color));
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FormPeer::~FormPeer()
{
    // The controls' windows go before the form's, and the fonts they were
    // drawn in after them.
    for (TControl* control : form_.Controls)
        control->SetPeer(nullptr);
    DeleteObject(background_);
    fonts_.reset();
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
}

void FormPeer::SetTabOrder()
{
    HWND after = HWND_TOP;
    for (const TControl* control : TabOrderOf(form_)) {
        const Win32Peer* peer = PeerOf(*control);
        HWND child = peer ? peer->Window() : nullptr;
        if (!child)
            continue;
        SetWindowPos(child, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = child;
        tabOrder_.push_back(child);
    }
    if (!tabOrder_.empty())
        savedFocus_ = tabOrder_.front();
}

void FormPeer::FitToFonts()
{
    std::vector<Win32Peer*> peers;
    std::vector<TControlFit> fits;
    for (const TControl* control : form_.Controls) {
        if (Win32Peer* peer = PeerOf(*control)) {
            peers.push_back(peer);
            fits.push_back({ DesignedRect(*control), peer->Growth(*fonts_, scale_) });
        }
    }
    const TSize designed = DesignedClientSize(form_);
    const TFittedLayout layout = FitLayout(fits, designed, scale_);
    for (size_t i = 0; i < peers.size(); ++i)
        peers[i]->Place(layout.Placements[i]);
    if (layout.ClientSize != TSize { scale_(designed.cx), scale_(designed.cy) })
        SetClientSize(window_, layout.ClientSize);
    KeepOnScreen(window_);
}

bool FormPeer::MoveFocusByArrow(const MSG& message)
{
    HWND focus = GetFocus();
    if (message.message != WM_KEYDOWN || !focus || tabOrder_.empty())
        return false;
    const bool forward = message.wParam == VK_RIGHT || message.wParam == VK_DOWN;
    if (!forward && message.wParam != VK_LEFT && message.wParam != VK_UP)
        return false;
    MSG key = message;
    const LRESULT wants = SendMessageW(focus, WM_GETDLGCODE, key.wParam, LPARAM(&key));
    if (wants & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))
        return false;
    const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), focus);
    if (at == tabOrder_.end())
        return false;
    const size_t count = tabOrder_.size();
    size_t index = size_t(at - tabOrder_.begin());
    for (size_t step = 1; step < count; ++step) {
        index = (index + (forward ? 1 : count - 1)) % count;
        HWND next = tabOrder_[index];
        if (IsWindowVisible(next) && IsWindowEnabled(next)) {
            SetFocus(next);
            break;
        }
    }
    return true;
}

LRESULT FormPeer::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(window_, &area);
        FillRect(reinterpret_cast<HDC>(wParam), &area, background_);
        return 1;
    }
    case WM_PAINT:
        PaintControls();
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // Buttons and read-only fields on the form's own colour.
        SetBkColor(reinterpret_cast<HDC>(wParam), ColourOf(form_.Color));
        return reinterpret_cast<LRESULT>(background_);
    case WM_COMMAND: {
        // Enter, sent by the dialog manager as IDOK, goes to the focused
        // control (a button is pressed), a notification to the control it
        // comes from. Input that waited while a handler ran is dropped.
        const bool enter = LOWORD(wParam) == IDOK && lParam == 0;
        Win32Peer* peer = PeerWith(enter ? GetFocus() : reinterpret_cast<HWND>(lParam));
        if (peer && (enter ? peer->Enter() : peer->Command(HIWORD(wParam))))
            DropWaitingInput();
        return 0;
    }
    case WM_ACTIVATE:
        // The focus leaves with the window (to a message box, another
        // program) and comes back to the same control.
        if (LOWORD(wParam) == WA_INACTIVE) {
            savedFocus_ = GetFocus();
        } else if (savedFocus_ && IsWindow(savedFocus_)) {
            SetFocus(savedFocus_);
            return 0;
        }
        break;
    case WM_CLOSE:
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

Win32Peer* FormPeer::PeerWith(HWND window) const
{
    if (!window)
        return nullptr;
    for (const TControl* control : form_.Controls)
        if (Win32Peer* peer = PeerOf(*control); peer && peer->Window() == window)
            return peer;
    return nullptr;
}

void FormPeer::PaintControls()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    SetBkMode(dc, TRANSPARENT);
    for (const TControl* control : form_.Controls)
        if (const Win32Peer* peer = PeerOf(*control))
            peer->Paint(dc, *fonts_, scale_);
    EndPaint(window_, &paint);
}
