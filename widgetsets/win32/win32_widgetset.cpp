/*
 * Sets up the process and the form's window class, builds a form's window and its controls' peers,
 * and runs the message loop. Initialize registers the class, so it must come before CreatePeers,
 * whose FormPeer Run then looks up. Run and MessageBox share the main window's handle.
 */
#include "widgetsets/win32/win32_widgetset.h"

#include "widgetsets/win32/win32_form.h"

struct Win32Widgetset::Impl {
    int iconResource = 0;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    // Set only while Run's loop runs; otherwise null, and message boxes then have no owner.
    HWND mainWindow = nullptr;
};

Win32Widgetset::Win32Widgetset(int iconResource)
    : impl_(std::make_unique<Impl>())
{
    impl_->iconResource = iconResource;
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
Win32Widgetset::~Win32Widgetset() = default;

void Win32Widgetset::Initialize(const TApplication&)
{
    // Lines added during a long calculation keep being painted even though
    // the window answers no input meanwhile.
    DisableProcessWindowsGhosting();
    if (impl_->iconResource != 0) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        const wchar_t* name = MAKEINTRESOURCEW(impl_->iconResource);
        impl_->icon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON,
            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        impl_->smallIcon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON,
            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    RegisterFormClass(impl_->icon, impl_->smallIcon);
}

void Win32Widgetset::CreatePeers(TForm& form)
{
    HDC screen = GetDC(nullptr);
    const TScaling scaling { GetDeviceCaps(screen, LOGPIXELSY), DesignedPixelsPerInch(form) };
    ReleaseDC(nullptr, screen);

    auto peer = std::make_unique<FormPeer>(form, scaling);
    // Taken before the move, since `peer` is null once the form has it.
    FormPeer& formPeer = *peer;
    form.SetPeer(std::move(peer));
    // One context serves all the controls, so ids run on: the first windowed control gets 100, the
    // next 101, while a label takes none.
    PeerContext context { formPeer.Window(), scaling, formPeer.Fonts() };
    for (TControl* control : form.Controls)
        MakePeer(*control, context);
    formPeer.SetTabOrder();
    formPeer.FitToFonts();
}

void Win32Widgetset::Run(TForm& mainForm)
{
    auto* peer = dynamic_cast<FormPeer*>(mainForm.Peer());
    if (!peer)
        return;
    HWND window = peer->Window();
    impl_->mainWindow = window;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (peer->SavedFocus())
        SetFocus(peer->SavedFocus());
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Arrows are tried first, because IsDialogMessageW would handle them by its own rules.
        if (IsWindow(window) && peer->MoveFocusByArrow(message))
            continue;
        // Tab, Shift+Tab, Enter and Space as in a dialog.
        if (IsWindow(window) && IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    impl_->mainWindow = nullptr;
}

int Win32Widgetset::MessageBox(const AnsiString& text, const AnsiString& caption, int flags)
{
    // Owned by the form, so the form takes no input while the box is open.
    HWND owner = impl_->mainWindow && IsWindow(impl_->mainWindow) ? impl_->mainWindow : nullptr;
    MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), UINT(flags) | MB_SETFOREGROUND);
    return IDOK;
}
