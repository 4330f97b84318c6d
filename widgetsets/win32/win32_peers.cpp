#include "widgetsets/win32/win32_peers.h"

#include "vcl/peer_registry.h"

#include <algorithm>
#include <commctrl.h>
#include <memory>

namespace {

// Every peer with a window of its own: it destroys the window with itself.
class WindowPeer : public Win32Peer {
public:
    // `height`: what the window was made with (a combo box's includes its
    // list).
    WindowPeer(const TControl& control, HWND window, int height)
        : Win32Peer(control)
        , window_(window)
        , height_(height)
    {
    }
    ~WindowPeer() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
    }
    HWND Window() const override { return window_; }

    void Place(const TPlacement& placement) override
    {
        if (!placement.Moved())
            return;
        const TRect& box = placement.Box;
        SetWindowPos(window_, nullptr, box.Left, box.Top, box.Width(),
            height_ + placement.Growth.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }

protected:
    // The window's frame, margins and arrow button take their part of the
    // box at either resolution.
    TSize Box(const TScaling&) const override
    {
        RECT box {};
        GetWindowRect(window_, &box);
        return { int(box.right - box.left), int(box.bottom - box.top) };
    }

private:
    HWND window_;
    int height_;
};

// A label has no window: the form paints it, under every windowed control,
// in the box the fitting gave it.
class LabelPeer : public Win32Peer {
public:
    LabelPeer(const TLabel& label, const TScaling& scaling)
        : Win32Peer(label)
        , box_(scaling(DesignedRect(label)))
    {
    }

    void Place(const TPlacement& placement) override { box_ = placement.Box; }

    void Paint(HDC dc, FontCache& fonts, const TScaling& scaling) const override
    {
        if (!control_.Visible)
            return;
        HGDIOBJ old = SelectObject(dc, fonts.Get(control_.EffectiveFont(), scaling));
        SetTextColor(dc, ColourOf(control_.EffectiveFont().Color));
        RECT area { box_.Left, box_.Top, box_.Right, box_.Bottom };
        const std::wstring text = Wide(control_.Caption);
        DrawTextW(
            dc, text.c_str(), int(text.size()), &area, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
        SelectObject(dc, old);
    }

protected:
    // The text may take the whole box.
    TSize Box(const TScaling& scaling) const override
    {
        return { scaling(control_.Width), scaling(control_.Height) };
    }
    TSize Room(const TScaling& scaling) const override { return Box(scaling); }

private:
    TRect box_;
};

class ButtonPeer : public WindowPeer {
public:
    ButtonPeer(TButton& button, HWND window, int height)
        : WindowPeer(button, window, height)
        , button_(button)
    {
    }
    bool Command(int code) override
    {
        if (code != BN_CLICKED)
            return false;
        Click();
        return true;
    }
    bool Enter() override
    {
        Click();
        return true;
    }

protected:
    // The face inside the 3-D edge and the focus rectangle.
    TSize Room(const TScaling&) const override
    {
        RECT area {};
        GetClientRect(Window(), &area);
        InflateRect(&area, -(GetSystemMetrics(SM_CXEDGE) + 1), -(GetSystemMetrics(SM_CYEDGE) + 1));
        return { int(area.right - area.left), int(area.bottom - area.top) };
    }

private:
    // What a click does: the button's OnClick, with an Exception shown by the
    // application's default handling.
    void Click()
    {
        TButton& button = button_;
        Application->HandleEvent([&button] { button.Click(); });
    }

    TButton& button_;
};

// The lines of `strings`, each as one text.
std::vector<std::wstring> TextsOf(const TStrings& strings)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < strings.Count(); ++i)
        texts.push_back(Wide(strings.Strings(i)));
    return texts;
}

// A memo: lines the program adds are appended and painted at once; what the
// user types goes back into Lines.
class MemoPeer : public WindowPeer, public TStringsObserver {
public:
    MemoPeer(TMemo& memo, HWND window, int height)
        : WindowPeer(memo, window, height)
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
    bool Command(int code) override
    {
        if (code == EN_CHANGE && !programChange_)
            TypedByUser();
        return false;
    }

protected:
    std::vector<std::wstring> DesignedTexts() const override { return TextsOf(*memo_.Lines); }
    bool Stacked() const override { return true; }
    // The edit control's formatting rectangle.
    TSize Room(const TScaling&) const override
    {
        RECT area {};
        SendMessageW(Window(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        return { int(area.right - area.left), int(area.bottom - area.top) };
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
    ComboBoxPeer(TComboBox& box, HWND window, int height)
        : WindowPeer(box, window, height)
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
    bool Command(int code) override
    {
        if (code == CBN_SELCHANGE)
            box_.SelectionChanged(int(SendMessageW(Window(), CB_GETCURSEL, 0, 0)));
        else if (code == CBN_EDITCHANGE)
            box_.SelectionChanged(-1);
        return false;
    }

protected:
    std::vector<std::wstring> DesignedTexts() const override { return TextsOf(*box_.Items); }
    // The field the chosen item is shown in.
    TSize Room(const TScaling&) const override
    {
        COMBOBOXINFO info {};
        info.cbSize = sizeof info;
        GetComboBoxInfo(Window(), &info);
        const RECT& area = info.rcItem;
        return { int(area.right - area.left), int(area.bottom - area.top) };
    }

private:
    TComboBox& box_;
};

HWND MakeChild(const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle,
    const TControl& control, PeerContext& context, int height)
{
    const TScaling& s = context.scaling;
    HWND window = CreateWindowExW(exStyle, windowClass, text.c_str(),
        WS_CHILD | WS_CLIPSIBLINGS | (control.Visible ? WS_VISIBLE : 0) | style, s(control.Left),
        s(control.Top), s(control.Width), height, context.form,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(context.nextId++)), GetModuleHandleW(nullptr),
        nullptr);
    SendMessageW(window, WM_SETFONT, WPARAM(context.fonts.Get(control.EffectiveFont(), s)), FALSE);
    return window;
}

DWORD TabStop(const TControl& control)
{
    return control.TabOrder >= 0 ? WS_TABSTOP : 0;
}

std::unique_ptr<ControlPeer> CreateButton(TButton& button, PeerContext& context)
{
    const int height = context.scaling(button.Height);
    HWND window = MakeChild(L"BUTTON", Wide(button.Caption), BS_PUSHBUTTON | TabStop(button), 0,
        button, context, height);
    return std::make_unique<ButtonPeer>(button, window, height);
}

std::unique_ptr<ControlPeer> CreateLabel(TLabel& label, PeerContext& context)
{
    return std::make_unique<LabelPeer>(label, context.scaling);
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

std::unique_ptr<ControlPeer> CreateMemo(TMemo& memo, PeerContext& context)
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
    const int height = context.scaling(memo.Height);
    HWND window = MakeChild(L"EDIT", L"", style, WS_EX_CLIENTEDGE, memo, context, height);
    WNDPROC original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MemoEditProcedure)));
    if (!editProcedure)
        editProcedure = original;
    return std::make_unique<MemoPeer>(memo, window, height);
}

std::unique_ptr<ControlPeer> CreateComboBox(TComboBox& box, PeerContext& context)
{
    const TScaling& s = context.scaling;
    // Items as high as the font's lines where the designed font fitted the
    // designed item height.
    int itemHeight = s(box.ItemHeight);
    const TFont& font = box.EffectiveFont();
    if (LineHeight(context.fonts.Designed(font)) <= box.ItemHeight)
        itemHeight = std::max(itemHeight, LineHeight(context.fonts.Get(font, s)));
    const DWORD kind = box.Style == TComboBoxStyle::csDropDown ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    // The window's height includes its list: DropDownCount items under the
    // field, and the list's border.
    const int listHeight = box.DropDownCount * itemHeight + 2;
    const int height = s(box.Height) + listHeight;
    HWND window = MakeChild(L"COMBOBOX", L"",
        kind | WS_VSCROLL | CBS_AUTOHSCROLL | (box.Sorted ? CBS_SORT : 0) | TabStop(box), 0, box,
        context, height);
    SendMessageW(window, CB_SETITEMHEIGHT, 0, itemHeight);
    // Version 6 of the common controls sizes the list by this count (30 unless
    // told) and not by the window's height.
    SendMessageW(window, CB_SETMINVISIBLE, WPARAM(box.DropDownCount), 0);
    // The closed box stands Height pixels high, its borders included.
    RECT closed {};
    GetWindowRect(window, &closed);
    const LRESULT field = SendMessageW(window, CB_GETITEMHEIGHT, WPARAM(-1), 0);
    const int frame = int(closed.bottom - closed.top) - int(field);
    if (field > 0 && frame > 0 && frame < s(box.Height))
        SendMessageW(window, CB_SETITEMHEIGHT, WPARAM(-1), s(box.Height) - frame);
    return std::make_unique<ComboBoxPeer>(box, window, height);
}

// The controls this widgetset shows.
const PeerRegistry<PeerContext&>& Peers()
{
    static const PeerRegistry<PeerContext&> peers = PeerRegistry<PeerContext&>()
                                                        .Add<TButton>(CreateButton)
                                                        .Add<TLabel>(CreateLabel)
                                                        .Add<TMemo>(CreateMemo)
                                                        .Add<TComboBox>(CreateComboBox);
    return peers;
}

} // namespace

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

TSize Win32Peer::Growth(FontCache& fonts, const TScaling& scaling) const
{
    const std::vector<std::wstring> texts = DesignedTexts();
    const TFont& font = control_.EffectiveFont();
    TTextFit fit;
    fit.DesignedBox = { control_.Width, control_.Height };
    fit.DesignedNeed = Needed(fonts.Designed(font), texts, Stacked());
    fit.Need = Needed(fonts.Get(font, scaling), texts, Stacked());
    fit.Box = Box(scaling);
    fit.Room = Room(scaling);
    return GrowthToFit(fit, scaling);
}

bool MakePeer(TControl& control, PeerContext& context)
{
    return Peers().MakePeer(control, context);
}
