// A form's description, in the form designer's text form:
//
//     object Form1: TForm1
//       Left = 223
//       Caption = 'Nobelune'
//       Font.Name = 'ＭＳ Ｐゴシック'
//       OnCreate = FormCreate
//       object Button1: TButton
//         Caption = '計算'
//         OnClick = Button1Click
//       end
//     end
//
// Strings are quoted with ' ('' inside one is a quote) or written as #code
// (a byte), and joined with +; lists are ( 'a' 'b' ), sets [ ]. Reading a
// description builds the controls on the form, sets their properties, stores
// each in the form's field of its name and binds events by handler name.
#pragma once

#include "vcl/property_value.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The named part of a form class: its control fields and event handlers, by
// the names the description uses.
class FormBindings {
public:
    explicit FormBindings(const char* className)
        : className_(className)
    {
    }

    template <class C> void Field(const char* name, C*& slot)
    {
        fields_.push_back({ name, [&slot](TComponent* component) {
                               C* typed = dynamic_cast<C*>(component);
                               if (typed)
                                   slot = typed;
                               return typed != nullptr;
                           } });
    }

    template <class Form> void Method(const char* name, Form* form, void (Form::*handler)(TObject*))
    {
        methods_.push_back(
            { name, [form, handler](TObject* sender) { (form->*handler)(sender); } });
    }

private:
    friend class FormBuilder;
    struct FieldBinding {
        std::string name;
        std::function<bool(TComponent*)> store;
    };
    struct MethodBinding {
        std::string name;
        TNotifyEvent handler;
    };
    std::string className_;
    std::vector<FieldBinding> fields_;
    std::vector<MethodBinding> methods_;
};

// Reads `description` onto `form`. Raises EReadError when the description is
// malformed, names an unknown class, property or handler, or leaves one of
// the bound fields without its control.
void ReadFormResource(TForm& form, std::string_view description, const FormBindings& bindings);
