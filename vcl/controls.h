// The controls a form holds: their place, text and font, and the state of
// buttons, labels, memos and combo boxes. A widgetset shows them through the
// peer each control owns.
#pragma once

#include "vcl/component.h"
#include "vcl/string_list.h"

#include <cstdint>
#include <memory>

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
