// The small desktop class library the program is written against: the
// application object, the form and its controls, message boxes and Shift-JIS
// strings. The classes hold the state of the form; a widgetset (the Qt window
// or the console) shows it and reports the user's actions back. Nothing here
// depends on a widgetset, so code written against this header runs on either.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Message box flags and results, with their Windows values.

inline constexpr int MB_OK = 0x00000000;
inline constexpr int MB_ICONERROR = 0x00000010;
inline constexpr int MB_ICONSTOP = MB_ICONERROR;
inline constexpr int MB_ICONQUESTION = 0x00000020;
inline constexpr int MB_ICONWARNING = 0x00000030;
inline constexpr int MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr int MB_ICONINFORMATION = 0x00000040;
inline constexpr int MB_ICONMASK = 0x000000F0;
inline constexpr int IDOK = 1;

// ---------------------------------------------------------------------------
// AnsiString: a string of Shift-JIS (code page 932) bytes. Sources compiled
// with nobelune_shift_jis produce such bytes from ordinary literals.

class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* text)
        : bytes_(text ? text : "")
    {
    }
    explicit AnsiString(std::string bytes)
        : bytes_(std::move(bytes))
    {
    }
    explicit AnsiString(std::string_view bytes)
        : bytes_(bytes)
    {
    }

    const char* c_str() const { return bytes_.c_str(); }
    int Length() const { return static_cast<int>(bytes_.size()); }
    bool IsEmpty() const { return bytes_.empty(); }
    const std::string& Bytes() const { return bytes_; }

    AnsiString& operator+=(const AnsiString& other)
    {
        bytes_ += other.bytes_;
        return *this;
    }
    friend AnsiString operator+(AnsiString left, const AnsiString& right)
    {
        left += right;
        return left;
    }
    friend bool operator==(const AnsiString&, const AnsiString&) = default;
    friend auto operator<=>(const AnsiString&, const AnsiString&) = default;

private:
    std::string bytes_;
};

// ---------------------------------------------------------------------------
// Exception: the class library's exception, shown by the application object.

class Exception {
public:
    explicit Exception(const AnsiString& message)
        : Message(message)
    {
    }
    virtual ~Exception() = default;
    AnsiString Message;
};

// Raised by the library when memory runs out inside one of its operations.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
};

// ---------------------------------------------------------------------------
// Object model.

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// The class library's event handler type: a bound member function of a form.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component owns the components created with it as their Owner and deletes
// them, newest first, when it is deleted.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    AnsiString Name;

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_[index]; }
    TComponent* FindComponent(const AnsiString& name) const;

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

class TStrings;

// Told about every change of a TStrings, so a widgetset can mirror it.
class TStringsObserver {
public:
    virtual ~TStringsObserver() = default;
    virtual void StringAdded(const TStrings& strings, int index) = 0;
    virtual void StringsCleared(const TStrings& strings) = 0;
};

// A list of lines (a memo's lines, a combo box's items).
class TStrings {
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    // Appends one line; returns its index.
    int Add(const AnsiString& text);
    void Clear();
    int Count() const { return static_cast<int>(lines_.size()); }
    const AnsiString& Strings(int index) const { return lines_.at(static_cast<size_t>(index)); }
    const AnsiString& operator[](int index) const { return Strings(index); }
    // The lines joined by CR LF, as the class library's Text gives them.
    AnsiString Text() const;

    void SetObserver(TStringsObserver* observer) { observer_ = observer; }
    // Replaces every line without telling the observer: a widgetset reports
    // what the user typed into its control.
    void ReplaceFromWidgetset(std::vector<AnsiString> lines) { lines_ = std::move(lines); }

private:
    std::vector<AnsiString> lines_;
    TStringsObserver* observer_ = nullptr;
};

// ---------------------------------------------------------------------------
// Controls.

enum TFontCharset : std::uint8_t { DEFAULT_CHARSET = 1, SHIFTJIS_CHARSET = 128 };

// Colours by the class library's names; a widgetset maps them to its palette.
enum class TColor { clBtnFace, clWindow, clWindowText };

class TFont {
public:
    AnsiString Name = "MS Sans Serif";
    int Height = -11; // negative: character height in pixels
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = TColor::clWindowText;
    bool operator==(const TFont&) const = default;
};

class ControlPeer;
class TWinControl;
class TForm;

// A control: position and size within its parent's client area, its text and
// font, and its place in the tab order (-1: takes no focus).
class TControl : public TComponent {
public:
    explicit TControl(TComponent* Owner);
    ~TControl() override;

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    AnsiString Caption; // buttons, labels and the form
    int TabOrder = -1;
    bool Visible = true;
    bool ParentFont = true;
    TFont Font;
    TColor Color = TColor::clBtnFace;

    TWinControl* Parent = nullptr;
    // The font this control is drawn with: its own, or its parent's.
    const TFont& EffectiveFont() const;

    // The widgetset's side of this control, once it has one.
    ControlPeer* Peer() const { return peer_.get(); }
    void SetPeer(std::unique_ptr<ControlPeer> peer);

private:
    std::unique_ptr<ControlPeer> peer_;
};

class TWinControl : public TControl {
public:
    using TControl::TControl;
    // The controls placed on this one, in the order they were created.
    std::vector<TControl*> Controls;
};

class TButton : public TWinControl {
public:
    using TWinControl::TWinControl;
    TNotifyEvent OnClick;
    // What a click does: runs OnClick with this button as Sender.
    void Click();
};

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* Owner);
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* Owner);
    ~TMemo() override;
    TStrings* Lines;
    TScrollStyle ScrollBars = TScrollStyle::ssNone;
    bool WordWrap = true;
    bool ReadOnly = false;
    // Removes every line.
    void Clear() { Lines->Clear(); }

private:
    TStrings lines_;
};

class TComboBox;

// ComboBox1->ItemIndex: the selected item's index, -1 for none. Reads and
// assignments go to the combo box (and through it to the widgetset).
class TItemIndexProperty {
public:
    explicit TItemIndexProperty(TComboBox& box)
        : box_(box)
    {
    }
    TItemIndexProperty(const TItemIndexProperty&) = delete;
    operator int() const;
    TItemIndexProperty& operator=(int index);
    TItemIndexProperty& operator=(const TItemIndexProperty& other) { return *this = int(other); }

private:
    TComboBox& box_;
};

enum class TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* Owner);
    ~TComboBox() override;
    TStrings* Items;
    TItemIndexProperty ItemIndex { *this };
    TComboBoxStyle Style = TComboBoxStyle::csDropDown;
    int DropDownCount = 8;
    int ItemHeight = 16;
    bool Sorted = false;
    AnsiString Text; // the edit field's text at start

    int GetItemIndex() const { return itemIndex_; }
    // Selects item `index` (-1 or out of range: no selection) and tells the
    // widgetset. A widgetset reports the user's choice with SelectionChanged.
    void SetItemIndex(int index);
    void SelectionChanged(int index) { itemIndex_ = index; }

private:
    TStrings items_;
    int itemIndex_ = -1;
};

inline TItemIndexProperty::operator int() const
{
    return box_.GetItemIndex();
}
inline TItemIndexProperty& TItemIndexProperty::operator=(int index)
{
    box_.SetItemIndex(index);
    return *this;
}

// ---------------------------------------------------------------------------
// The form.

class TApplication;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* Owner);
    ~TForm() override;

    // Left, Top, Width and Height are the window's outer position and size;
    // ClientWidth and ClientHeight the area the controls are placed in.
    int ClientWidth = 0;
    int ClientHeight = 0;
    // The screen resolution and text height the layout was designed at.
    int PixelsPerInch = 96;
    int TextHeight = 12;
    TNotifyEvent OnCreate;

    // Runs OnCreate; the application calls it once the constructor finished.
    void AfterConstruction();
};

// ---------------------------------------------------------------------------
// The application object.

class Widgetset;

class TApplication : public TComponent {
public:
    // The application shows its forms and boxes through `widgetset`.
    explicit TApplication(std::unique_ptr<Widgetset> widgetset);
    ~TApplication() override;

    // Who the program is, set by the program before Initialize: its title,
    // the caption of the boxes ShowException shows; its name, by which the
    // desktop knows it (its desktop entry's name); the font of its boxes.
    AnsiString Title;
    AnsiString ProgramName;
    TFont MessageFont;

    void Initialize();

    // Creates a form of class T with the application as its Owner, stores it
    // in *reference, makes the first one the main form and runs its OnCreate.
    template <class T> void CreateForm(T** reference)
    {
        T* form = new T(this);
        *reference = form;
        if (!MainForm)
            MainForm = form;
        FormCreated(*form);
        form->AfterConstruction();
    }

    // Shows the main form and handles the user's input until it is closed.
    void Run();

    // A modal box with `text`, `caption` and Windows MessageBox `flags` (one
    // button, OK; the icon from MB_ICON*). Returns IDOK once it is closed.
    int MessageBox(const char* text, const char* caption, int flags);

    // The application's default handling of an exception: a box with the
    // exception's text, the Title and an error icon.
    void ShowException(const Exception& E);
    void ShowException(const Exception* E) { ShowException(*E); }

    // Runs `action` as the handler of a user event: an Exception (or memory
    // running out) that it raises is shown with ShowException, and the
    // program goes on.
    void HandleEvent(const std::function<void()>& action);

    TForm* MainForm = nullptr;
    Widgetset& GetWidgetset() { return *widgetset_; }

private:
    void FormCreated(TForm& form);
    std::unique_ptr<Widgetset> widgetset_;
};

extern TApplication* Application;
