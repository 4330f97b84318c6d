#include "widgetsets/win32/win32_widgetset.h"

#include "vcl/peer_registry.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// After the class library: windows.h defines its message box flags as macros
// of the same values, and MessageBox as a macro that would rename ours.
#include <windows.h>
#undef MessageBox

namespace {

constexpr wchar_t FormClass[] = L"NobeluneForm";
// Control ids start above the dialog manager's IDOK and IDCANCEL.
constexpr int FirstControlId = 100;

// --- Texts ------------------------------------------------------------------

std::wstring Wide(const AnsiString& text)
{
    const std::string& bytes = text.Bytes();
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(932, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(932, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

AnsiString FromWide(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(932, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(932, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
    return AnsiString(std::move(bytes));
}

std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

// --- Layout -----------------------------------------------------------------

// The form's designed resolution against the screen's.
struct Scale {
    int screen = 96;
    int designed = 96;
    int operator()(int value) const { return MulDiv(value, screen, designed); }
};

// The class library's fonts, made once each and deleted with the widgetset.
class FontCache {
public:
    ~FontCache()
    {
        for (auto& [key, font] : fonts_)
            DeleteObject(font);
    }

    HFONT Get(const TFont& font, const Scale& scale)
    {
        const auto key = std::make_tuple(font.Name.Bytes(), font.Height, int(font.Charset));
        auto found = fonts_.find(key);
        if (found != fonts_.end())
            return found->second;
        // A negative height is the character height, as the class library
        // stores it; CreateFontW takes it the same way.
        HFONT made = CreateFontW(scale(font.Height), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
            font.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
            DEFAULT_PITCH | FF_DONTCARE, Wide(font.Name).c_str());
        fonts_[key] = made;
        return made;
    }

private:
    std::map<std::tuple<std::string, int, int>, HFONT> fonts_;
};

COLORREF ColourOf(TColor color)
{
    switch (color) {
    case TColor::clWindow:
        return GetSysColor(COLOR_WINDOW);
    case TColor::clWindowText:
        return GetSysColor(COLOR_WINDOWTEXT);
    case TColor::clBtnFace:
        break;
    }
    return GetSysColor(COLOR_BTNFACE);
}

// --- Peers ------------------------------------------------------------------

struct FormContext;

// Every peer with a window of its own: it destroys the window with itself.
class WindowPeer : public ControlPeer {
public:
    explicit WindowPeer(HWND window)
        : window_(window)
    {
    }
    ~WindowPeer() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
    }
    HWND Window() const { return window_; }
    // A WM_COMMAND notification from the control.
    virtual void Command(int /*code*/) { }

private:
    HWND window_;
};

// A label has no window: the form paints it, under every windowed control.
class LabelPeer : public ControlPeer { };

class ButtonPeer : public WindowPeer {
public:
    ButtonPeer(TButton& button, HWND window)
        : WindowPeer(window)
        , button_(button)
    {
    }
    void Command(int code) override
    {
        if (code == BN_CLICKED)
            Click();
    }
    // What a click does: the button's OnClick, with an Exception shown by the
    // application's default handling.
    void Click()
    {
        TButton& button = button_;
        Application->HandleEvent([&button] { button.Click(); });
    }

private:
    TButton& button_;
};

// A memo: lines the program adds are appended and painted at once; what the
// user types goes back into Lines.
class MemoPeer : public WindowPeer, public TStringsObserver {
public:
    MemoPeer(TMemo& memo, HWND window)
        : WindowPeer(window)
        , memo_(memo)
    {
        std::wstring text;
        for (int i = 0; i < memo.Lines->Count(); ++i)
            text += (i == 0 ? L"" : L"\r\n") + Wide(memo.Lines->Strings(i));
        SetText(text);
        memo.Lines->SetObserver(this);
    }
    ~MemoPeer() override { memo_.Lines->SetObserver(nullptr); }

    void StringAdded(const TStrings& strings, int index) override
    {
        const std::wstring line = Wide(strings[index]);
        const bool empty = GetWindowTextLengthW(Window()) == 0;
        const std::wstring added = empty ? line : L"\r\n" + line;
        programChange_ = true;
        const LRESULT end = GetWindowTextLengthW(Window());
        SendMessageW(Window(), EM_SETSEL, WPARAM(end), LPARAM(end));
        SendMessageW(Window(), EM_REPLACESEL, FALSE, LPARAM(added.c_str()));
        programChange_ = false;
        // Painted now: the program does not return to the message loop while
        // it computes, and the user should see each line as it comes.
        UpdateWindow(Window());
    }
    void StringsCleared(const TStrings&) override
    {
        SetText(L"");
        UpdateWindow(Window());
    }
    void Command(int code) override
    {
        if (code == EN_CHANGE && !programChange_)
            TypedByUser();
    }

private:
    void SetText(const std::wstring& text)
    {
        programChange_ = true;
        SetWindowTextW(Window(), text.c_str());
        programChange_ = false;
    }

    void TypedByUser()
    {
        const std::wstring text = WindowText(Window());
        std::vector<AnsiString> lines;
        size_t start = 0;
        while (!text.empty()) {
            const size_t end = text.find(L"\r\n", start);
            lines.push_back(
                FromWide(text.substr(start, end == std::wstring::npos ? end : end - start)));
            if (end == std::wstring::npos)
                break;
            start = end + 2;
        }
        memo_.Lines->ReplaceFromWidgetset(std::move(lines));
    }

    TMemo& memo_;
    bool programChange_ = false;
};

// A combo box: the user's choice of an item sets ItemIndex; typing into the
// edit field leaves no item selected, and typed text never becomes an item.
class ComboBoxPeer : public WindowPeer, public TStringsObserver {
public:
    ComboBoxPeer(TComboBox& box, HWND window)
        : WindowPeer(window)
        , box_(box)
    {
        for (int i = 0; i < box.Items->Count(); ++i)
            SendMessageW(Window(), CB_ADDSTRING, 0, LPARAM(Wide(box.Items->Strings(i)).c_str()));
        SendMessageW(Window(), CB_SETCURSEL, WPARAM(box.GetItemIndex()), 0);
        if (box.GetItemIndex() < 0)
            SetWindowTextW(Window(), Wide(box.Text).c_str());
        box.Items->SetObserver(this);
    }
    ~ComboBoxPeer() override { box_.Items->SetObserver(nullptr); }

    void ItemIndexChanged(int index) override
    {
        SendMessageW(Window(), CB_SETCURSEL, WPARAM(index), 0);
    }
    void StringAdded(const TStrings& strings, int index) override
    {
        SendMessageW(Window(), CB_ADDSTRING, 0, LPARAM(Wide(strings[index]).c_str()));
    }
    void StringsCleared(const TStrings&) override
    {
        SendMessageW(Window(), CB_RESETCONTENT, 0, 0);
        box_.SelectionChanged(-1);
    }
    void Command(int code) override
    {
        if (code == CBN_SELCHANGE)
            box_.SelectionChanged(int(SendMessageW(Window(), CB_GETCURSEL, 0, 0)));
        else if (code == CBN_EDITCHANGE)
            box_.SelectionChanged(-1);
    }

private:
    TComboBox& box_;
};

// What the control makers need: the form's window, the scale, the fonts and
// the next free control id.
struct FormContext {
    HWND form;
    Scale scale;
    FontCache& fonts;
    int nextId;
};

HWND MakeChild(const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle,
    const TControl& control, FormContext* context, int height)
{
    const Scale& s = context->scale;
    HWND window = CreateWindowExW(exStyle, windowClass, text.c_str(),
        WS_CHILD | WS_CLIPSIBLINGS | (control.Visible ? WS_VISIBLE : 0) | style, s(control.Left),
        s(control.Top), s(control.Width), height, context->form,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(context->nextId++)), GetModuleHandleW(nullptr),
        nullptr);
    SendMessageW(window, WM_SETFONT, WPARAM(context->fonts.Get(control.EffectiveFont(), s)), FALSE);
    return window;
}

DWORD TabStop(const TControl& control)
{
    return control.TabOrder >= 0 ? WS_TABSTOP : 0;
}

std::unique_ptr<ControlPeer> CreateButton(TButton& button, FormContext* context)
{
    HWND window = MakeChild(L"BUTTON", Wide(button.Caption), BS_PUSHBUTTON | TabStop(button), 0,
        button, context, context->scale(button.Height));
    return std::make_unique<ButtonPeer>(button, window);
}

std::unique_ptr<ControlPeer> CreateLabel(TLabel&, FormContext*)
{
    return std::make_unique<LabelPeer>();
}

WNDPROC editProcedure = nullptr;

// A memo's edit control leaves Tab to the form, which moves the focus on,
// as the class library's memo does unless it wants tabs.
LRESULT CALLBACK MemoEditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CallWindowProcW(editProcedure, window, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_TAB)
            result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return result;
}

std::unique_ptr<ControlPeer> CreateMemo(TMemo& memo, FormContext* context)
{
    DWORD style = ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_LEFT | TabStop(memo);
    if (memo.ReadOnly)
        style |= ES_READONLY;
    // Without ES_AUTOHSCROLL the lines wrap at the control's width.
    if (!memo.WordWrap)
        style |= ES_AUTOHSCROLL;
    if (memo.ScrollBars == TScrollStyle::ssVertical || memo.ScrollBars == TScrollStyle::ssBoth)
        style |= WS_VSCROLL;
    if (memo.ScrollBars == TScrollStyle::ssHorizontal || memo.ScrollBars == TScrollStyle::ssBoth)
        style |= WS_HSCROLL;
    HWND window = MakeChild(
        L"EDIT", L"", style, WS_EX_CLIENTEDGE, memo, context, context->scale(memo.Height));
    WNDPROC original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MemoEditProcedure)));
    if (!editProcedure)
        editProcedure = original;
    return std::make_unique<MemoPeer>(memo, window);
}

std::unique_ptr<ControlPeer> CreateComboBox(TComboBox& box, FormContext* context)
{
    const Scale& s = context->scale;
    const DWORD kind = box.Style == TComboBoxStyle::csDropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    // The window's height includes its list: DropDownCount items of
    // ItemHeight, under the field, and the list's border.
    const int listHeight = box.DropDownCount * s(box.ItemHeight) + 2;
    HWND window = MakeChild(L"COMBOBOX", L"",
        kind | WS_VSCROLL | CBS_AUTOHSCROLL | (box.Sorted ? CBS_SORT : 0) | TabStop(box), 0, box,
        context, s(box.Height) + listHeight);
    SendMessageW(window, CB_SETITEMHEIGHT, 0, s(box.ItemHeight));
    // The closed box stands Height pixels high, its borders included.
    RECT closed {};
    GetWindowRect(window, &closed);
    const LRESULT field = SendMessageW(window, CB_GETITEMHEIGHT, WPARAM(-1), 0);
    const int frame = int(closed.bottom - closed.top) - int(field);
    if (field > 0 && frame > 0 && frame < s(box.Height))
        SendMessageW(window, CB_SETITEMHEIGHT, WPARAM(-1), s(box.Height) - frame);
    return std::make_unique<ComboBoxPeer>(box, window);
}

// The controls this widgetset shows.
const PeerRegistry<FormContext*>& Peers()
{
    static const PeerRegistry<FormContext*> peers = PeerRegistry<FormContext*>()
                                                        .Add<TButton>(CreateButton)
                                                        .Add<TLabel>(CreateLabel)
                                                        .Add<TMemo>(CreateMemo)
                                                        .Add<TComboBox>(CreateComboBox);
    return peers;
}

// Drops the keyboard and mouse input that waited while a handler ran.
void DropWaitingInput()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) { }
    while (PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) { }
}

// The form's window and what it draws itself.
class FormPeer : public WindowPeer {
public:
    FormPeer(TForm& form, HWND window, Scale scale, std::unique_ptr<FontCache> fonts)
        : WindowPeer(window)
        , form_(form)
        , scale_(scale)
        , fonts_(std::move(fonts))
        , background_(CreateSolidBrush(ColourOf(form.Color)))
    {
    }
    ~FormPeer() override
    {
        // The controls' windows go before the form's.
        for (TControl* control : form_.Controls)
            control->SetPeer(nullptr);
        DeleteObject(background_);
    }

    TForm& Form() const { return form_; }
    FontCache& Fonts() const { return *fonts_; }
    const Scale& Scaling() const { return scale_; }
    HWND savedFocus = nullptr;

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_ERASEBKGND: {
            RECT area;
            GetClientRect(Window(), &area);
            FillRect(reinterpret_cast<HDC>(wParam), &area, background_);
            return 1;
        }
        case WM_PAINT:
            PaintLabels();
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Buttons and read-only fields on the form's own colour.
            SetBkColor(reinterpret_cast<HDC>(wParam), ColourOf(form_.Color));
            return reinterpret_cast<LRESULT>(background_);
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDOK && lParam == 0) {
                // Enter, sent by the dialog manager: it presses the focused button.
                if (ButtonPeer* button = ButtonWith(GetFocus()))
                    Pressed(*button);
                return 0;
            }
            if (WindowPeer* peer = PeerWith(reinterpret_cast<HWND>(lParam))) {
                if (auto* button = dynamic_cast<ButtonPeer*>(peer);
                    button && HIWORD(wParam) == BN_CLICKED)
                    Pressed(*button);
                else
                    peer->Command(HIWORD(wParam));
            }
            return 0;
        }
        case WM_ACTIVATE:
            // The focus leaves with the window (to a message box, another
            // program) and comes back to the same control.
            if (LOWORD(wParam) == WA_INACTIVE) {
                savedFocus = GetFocus();
            } else if (savedFocus && IsWindow(savedFocus)) {
                SetFocus(savedFocus);
                return 0;
            }
            break;
        case WM_CLOSE:
            DestroyWindow(Window());
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(Window(), message, wParam, lParam);
    }

private:
    void Pressed(ButtonPeer& button)
    {
        button.Click();
        DropWaitingInput();
    }

    WindowPeer* PeerWith(HWND window) const
    {
        if (!window)
            return nullptr;
        for (TControl* control : form_.Controls)
            if (auto* peer = dynamic_cast<WindowPeer*>(control->Peer());
                peer && peer->Window() == window)
                return peer;
        return nullptr;
    }
    ButtonPeer* ButtonWith(HWND window) const
    {
        return dynamic_cast<ButtonPeer*>(PeerWith(window));
    }

    void PaintLabels()
    {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Window(), &paint);
        SetBkMode(dc, TRANSPARENT);
        for (TControl* control : form_.Controls) {
            if (!dynamic_cast<TLabel*>(control) || !control->Visible)
                continue;
            HGDIOBJ old = SelectObject(dc, fonts_->Get(control->EffectiveFont(), scale_));
            SetTextColor(dc, ColourOf(control->EffectiveFont().Color));
            RECT area { scale_(control->Left), scale_(control->Top),
                scale_(control->Left + control->Width), scale_(control->Top + control->Height) };
            const std::wstring text = Wide(control->Caption);
            DrawTextW(dc, text.c_str(), int(text.size()), &area,
                DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
            SelectObject(dc, old);
        }
        EndPaint(Window(), &paint);
    }

    TForm& form_;
    Scale scale_;
    std::unique_ptr<FontCache> fonts_;
    HBRUSH background_;
};

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* peer = reinterpret_cast<FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!peer)
        return DefWindowProcW(window, message, wParam, lParam);
    return peer->Handle(message, wParam, lParam);
}

} // namespace

struct Win32Widgetset::Impl {
    int iconResource = 0;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HWND mainWindow = nullptr;
};

Win32Widgetset::Win32Widgetset(int iconResource)
    : impl_(std::make_unique<Impl>())
{
    impl_->iconResource = iconResource;
}

Win32Widgetset::~Win32Widgetset() = default;

void Win32Widgetset::Initialize(const TApplication&)
{
    // Lines added during a long calculation keep being painted even though
    // the window answers no input meanwhile.
    DisableProcessWindowsGhosting();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (impl_->iconResource != 0) {
        const wchar_t* name = MAKEINTRESOURCEW(impl_->iconResource);
        impl_->icon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON,
            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        impl_->smallIcon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON,
            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = impl_->icon ? impl_->icon : LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = impl_->smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = FormClass;
    RegisterClassExW(&windowClass);
}

void Win32Widgetset::CreatePeers(TForm& form)
{
    Scale scale;
    HDC screen = GetDC(nullptr);
    scale.screen = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    scale.designed = form.PixelsPerInch > 0 ? form.PixelsPerInch : 96;

    // The client area is the designed one; the frame the system draws goes
    // around it (with the classic 4-pixel frame: the designed outer size).
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_CONTROLPARENT;
    RECT outer { 0, 0, scale(form.ClientWidth > 0 ? form.ClientWidth : form.Width),
        scale(form.ClientHeight > 0 ? form.ClientHeight : form.Height) };
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    HWND window = CreateWindowExW(exStyle, FormClass, Wide(form.Caption).c_str(), style,
        scale(form.Left), scale(form.Top), outer.right - outer.left, outer.bottom - outer.top,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto fonts = std::make_unique<FontCache>();
    auto peer = std::make_unique<FormPeer>(form, window, scale, std::move(fonts));
    FormPeer& formPeer = *peer;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(peer.get()));
    form.SetPeer(std::move(peer));

    FormContext context { window, scale, formPeer.Fonts(), FirstControlId };
    std::vector<std::pair<int, HWND>> tabStops;
    for (TControl* control : form.Controls) {
        if (!Peers().MakePeer(*control, &context))
            continue;
        if (auto* child = dynamic_cast<WindowPeer*>(control->Peer());
            child && control->TabOrder >= 0)
            tabStops.emplace_back(control->TabOrder, child->Window());
    }
    // The dialog manager moves the focus in the order of the windows, so
    // they are put in the tab order.
    std::stable_sort(tabStops.begin(), tabStops.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    HWND after = HWND_TOP;
    for (const auto& [order, child] : tabStops) {
        SetWindowPos(child, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = child;
    }
    if (!tabStops.empty())
        formPeer.savedFocus = tabStops.front().second;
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
    if (peer->savedFocus)
        SetFocus(peer->savedFocus);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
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

void* Win32Widgetset::WindowOf(const TControl& control)
{
    const auto* peer = dynamic_cast<const WindowPeer*>(control.Peer());
    return peer ? peer->Window() : nullptr;
}
