/*
 * Turns the names in a form description into live controls and property values. Each class has a
 * table that pairs property names with setters, and a class entry bundles the class name, its
 * type, a creating function and a function that sets one property. An assignment is looked up
 * first among the properties shared by all controls, then in the table of its own class, and is
 * reported as unknown when neither has it. Entries are found by name when reading a description,
 * or by the type of an existing control.
 */
#include "vcl/control_classes.h"

#include "vcl/property_value.h"

#include <algorithm>
#include <array>

namespace {

// One property of class C by its name in a description.
template <class C> struct Property {
    std::string_view name;
    // A plain function pointer: the setters are lambdas without captures, which convert to it, so
    // the tables can be constexpr.
    void (*set)(C& control, const PropertyAssignment& value);
};

// Sets the property of `table` that `assignment` names; false when the table
// has none of that name.
template <class C, std::size_t N>
bool SetFromTable(
    const std::array<Property<C>, N>& table, C& control, const PropertyAssignment& assignment)
{
    // The name must match exactly, and the first match wins. The setter reads the value in the
    // type it needs.
    for (const Property<C>& property : table)
        if (property.name == assignment.Property()) {
            property.set(control, assignment);
            return true;
        }
    return false;
}

using Value = PropertyAssignment;

// The array size is written out and must equal the number of rows: with too few, the rest would be
// filled with entries that have an empty name and a null setter.
constexpr std::array<Property<TControl>, 14> ControlProperties { {
    { "Left", [](TControl& c, const Value& v) { c.Left = v.Integer(); } },
    { "Top", [](TControl& c, const Value& v) { c.Top = v.Integer(); } },
    { "Width", [](TControl& c, const Value& v) { c.Width = v.Integer(); } },
    { "Height", [](TControl& c, const Value& v) { c.Height = v.Integer(); } },
    { "Caption", [](TControl& c, const Value& v) { c.Caption = v.String(); } },
    { "TabOrder", [](TControl& c, const Value& v) { c.TabOrder = v.Integer(); } },
    { "Visible", [](TControl& c, const Value& v) { c.Visible = v.Boolean(); } },
    { "ParentFont", [](TControl& c, const Value& v) { c.ParentFont = v.Boolean(); } },
    { "Color", [](TControl& c, const Value& v) { c.Color = v.Colour(); } },
    { "Font.Name", [](TControl& c, const Value& v) { c.Font.Name = v.String(); } },
    { "Font.Height", [](TControl& c, const Value& v) { c.Font.Height = v.Integer(); } },
    { "Font.Color", [](TControl& c, const Value& v) { c.Font.Color = v.Colour(); } },
    { "Font.Charset",
        [](TControl& c, const Value& v) {
            c.Font.Charset = v.Enum<TFontCharset>({ { "DEFAULT_CHARSET", DEFAULT_CHARSET },
                { "SHIFTJIS_CHARSET", SHIFTJIS_CHARSET } });
        } },
    // Plain text only: bold, italic and the rest are not drawn.
    { "Font.Style",
        [](TControl&, const Value& v) {
            // Only the empty set is accepted. Nothing is stored; the check just reports a style
            // that would not be drawn.
            if (v.Value().kind != ValueKind::Set || !v.Value().items.empty())
                v.Wrong();
        } },
} };

constexpr std::array<Property<TForm>, 6> FormProperties { {
    { "ClientWidth", [](TForm& f, const Value& v) { f.ClientWidth = v.Integer(); } },
    { "ClientHeight", [](TForm& f, const Value& v) { f.ClientHeight = v.Integer(); } },
    { "PixelsPerInch", [](TForm& f, const Value& v) { f.PixelsPerInch = v.Integer(); } },
    { "TextHeight", [](TForm& f, const Value& v) { f.TextHeight = v.Integer(); } },
    { "OnCreate", [](TForm& f, const Value& v) { f.OnCreate = v.Handler(); } },
    // OnCreate always runs once the constructor has finished.
    { "OldCreateOrder",
        [](TForm&, const Value& v) {
            // False is accepted without effect, true is reported as a wrong value.
            if (v.Boolean())
                v.Wrong();
        } },
} };

constexpr std::array<Property<TButton>, 1> ButtonProperties { {
    { "OnClick", [](TButton& b, const Value& v) { b.OnClick = v.Handler(); } },
} };

// A label adds nothing of its own, so it takes just the shared control properties.
constexpr std::array<Property<TLabel>, 0> LabelProperties {};

constexpr std::array<Property<TMemo>, 4> MemoProperties { {
    { "Lines.Strings",
        [](TMemo& m, const Value& v) {
            // Lines are appended one by one in the order of the list, after any the memo already
            // holds.
            for (const std::string& line : v.List())
                m.Lines->Add(AnsiString(line));
        } },
    { "WordWrap", [](TMemo& m, const Value& v) { m.WordWrap = v.Boolean(); } },
    { "ReadOnly", [](TMemo& m, const Value& v) { m.ReadOnly = v.Boolean(); } },
    { "ScrollBars",
        [](TMemo& m, const Value& v) {
            m.ScrollBars = v.Enum<TScrollStyle>({ { "ssNone", TScrollStyle::ssNone },
                { "ssHorizontal", TScrollStyle::ssHorizontal },
                { "ssVertical", TScrollStyle::ssVertical }, { "ssBoth", TScrollStyle::ssBoth } });
        } },
} };

constexpr std::array<Property<TComboBox>, 7> ComboBoxProperties { {
    { "Items.Strings",
        [](TComboBox& b, const Value& v) {
            for (const std::string& item : v.List())
                b.Items->Add(AnsiString(item));
        } },
    { "ItemHeight", [](TComboBox& b, const Value& v) { b.ItemHeight = v.Integer(); } },
    { "DropDownCount", [](TComboBox& b, const Value& v) { b.DropDownCount = v.Integer(); } },
    { "Sorted", [](TComboBox& b, const Value& v) { b.Sorted = v.Boolean(); } },
    { "Text", [](TComboBox& b, const Value& v) { b.Text = v.String(); } },
    { "ItemIndex", [](TComboBox& b, const Value& v) { b.ItemIndex = v.Integer(); } },
    { "Style",
        [](TComboBox& b, const Value& v) {
            b.Style = v.Enum<TComboBoxStyle>({ { "csDropDown", TComboBoxStyle::csDropDown },
                { "csDropDownList", TComboBoxStyle::csDropDownList } });
        } },
} };

// TControl's properties, then those of class C in `table`.
template <class C, const auto& Table>
void SetProperty(TControl& control, const PropertyAssignment& assignment)
{
    // The shared table is tried first, so a class table cannot override one of its names. The cast
    // is unchecked: the control must really be a C, which holds when the entry used is the one for
    // the control's class.
    if (!SetFromTable(ControlProperties, control, assignment)
        && !SetFromTable(Table, static_cast<C&>(control), assignment))
        assignment.Unknown();
}

// The new control belongs to its owner, which deletes it; the caller gets a plain pointer and must
// not treat it as its own.
template <class C> TControl* Create(TComponent* owner)
{
    return new C(owner);
}

// Table is a reference template argument, so each class gets its own SetProperty with its table
// built in. For "TMemo" that is SetProperty<TMemo, MemoProperties>.
template <class C, const auto& Table> constexpr ControlClass ClassEntry(std::string_view name)
{
    return { name, typeid(C), &Create<C>, &SetProperty<C, Table> };
}

const ControlClass Classes[] = {
    ClassEntry<TButton, ButtonProperties>("TButton"),
    ClassEntry<TLabel, LabelProperties>("TLabel"),
    ClassEntry<TMemo, MemoProperties>("TMemo"),
    ClassEntry<TComboBox, ComboBoxProperties>("TComboBox"),
};

// Kept apart from Classes, so looking up "TForm" as a control finds nothing. Its creating function
// is null: a form cannot be made through its entry.
const ControlClass Form { "TForm", typeid(TForm), nullptr, &SetProperty<TForm, FormProperties> };

} // namespace

std::span<const ControlClass> ControlClasses()
{
    return Classes;
}

// The name is matched exactly; an unknown one gives null, which the caller must check.
const ControlClass* FindControlClass(std::string_view name)
{
    auto found = std::ranges::find(Classes, name, &ControlClass::name);
    return found == std::end(Classes) ? nullptr : &*found;
}

const ControlClass* ClassOf(const TControl& control)
{
    // typeid on a reference to a polymorphic object gives its actual class, and the match is
    // exact: an object of a class derived from TMemo gives null, not the entry of TMemo.
    auto found = std::ranges::find_if(
        Classes, [&control](const ControlClass& c) { return c.type == typeid(control); });
    return found == std::end(Classes) ? nullptr : &*found;
}

const ControlClass& FormClass()
{
    return Form;
}
