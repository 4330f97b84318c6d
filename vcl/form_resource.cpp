/*
 * Applies a parsed description to a live form. The form's class name is checked first, then its
 * properties are set, then each child is created, filled in and stored in the field of its name;
 * at the end every bound field must have received a control. Nothing is undone when a step raises,
 * so the form keeps the controls built so far.
 */
#include "vcl/form_resource.h"

#include "vcl/control_classes.h"
#include "vcl/form_parser.h"

#include <set>

// Builds the parsed objects onto the form: creates each child of its class,
// sets the properties, stores the bound fields and binds the handlers.
class FormBuilder {
public:
    // The lookup captures this, so a builder must not be copied or moved.
    FormBuilder(TForm& form, const FormBindings& bindings)
        : form_(form)
        , bindings_(bindings)
        , handlers_([this](std::string_view name) { return FindHandler(name); })
    {
    }

    void Build(const FormDescription& description)
    {
        const ObjectDescription& object = description.form;
        if (object.className != bindings_.className_)
            FailFormRead(object.line,
                "the form is a " + object.className + ", not a " + bindings_.className_);
        form_.Name = AnsiString(object.name);
        BuildObject(form_, FormClass(), object);

        // bound_ holds the names stored on the way. A field without a control has no line of its
        // own, so the error gives the last one.
        for (const auto& field : bindings_.fields_)
            if (!bound_.contains(field.name))
                FailFormRead(description.lastLine, "no control for the field " + field.name);
    }

private:
    void BuildObject(TControl& control, const ControlClass& cls, const ObjectDescription& object)
    {
        for (const PropertyDescription& property : object.properties)
            cls.setProperty(
                control, PropertyAssignment(object.name, property.name, property.value, handlers_));
        for (const ObjectDescription& child : object.children)
            BuildChild(child);
    }

    void BuildChild(const ObjectDescription& object)
    {
        const ControlClass* cls = FindControlClass(object.className);
        if (cls == nullptr)
            FailFormRead(object.line, "unknown class " + object.className);
        // Owned by the form, whose destructor deletes it even when a later step raises.
        TControl* control = cls->create(&form_);
        control->Name = AnsiString(object.name);
        control->Parent = &form_;
        form_.Controls.push_back(control);
        BuildObject(*control, *cls, object);

        for (const auto& field : bindings_.fields_) {
            if (field.name != object.name)
                continue;
            // The store fails when the control cannot be cast to the field's type, as with a
            // TButton for a TLabel field.
            if (!field.store(control))
                FailFormRead(
                    object.line, "the field " + object.name + " is not a " + object.className);
            bound_.insert(object.name);
        }
    }

    // The pointer leads into bindings_, so it holds only while the bindings live and gain no more
    // methods.
    const TNotifyEvent* FindHandler(std::string_view name) const
    {
        for (const auto& method : bindings_.methods_)
            if (method.name == name)
                return &method.handler;
        return nullptr;
    }

    TForm& form_;
    const FormBindings& bindings_;
    HandlerLookup handlers_;
    std::set<std::string, std::less<>> bound_;
};

void ReadFormResource(TForm& form, std::string_view description, const FormBindings& bindings)
{
    // The whole text is parsed before Build runs, so a syntax error leaves the form untouched.
    FormBuilder(form, bindings).Build(ParseFormDescription(description));
}
