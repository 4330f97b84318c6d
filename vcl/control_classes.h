// The control classes a form description can name, each with what the form
// reader needs of it: how to create one and the properties it adds to
// TControl's. The form itself is described the same way, but is created by
// its own class, not by the reader.
#pragma once

#include "vcl/vcl.h"

#include <span>
#include <string_view>
#include <typeinfo>

class PropertyAssignment;

struct ControlClass {
    std::string_view name;
    const std::type_info& type;
    // A new control of this class owned by `owner`; null for the form.
    TControl* (*create)(TComponent* owner);
    // Sets `assignment` on `control` (which is of this class); raises
    // EReadError for a property neither TControl nor this class has, or for a
    // value of the wrong kind.
    void (*setProperty)(TControl& control, const PropertyAssignment& assignment);
};

// TButton, TLabel, TMemo and TComboBox.
std::span<const ControlClass> ControlClasses();
// The class of that name among ControlClasses(), or null.
const ControlClass* FindControlClass(std::string_view name);
// The class whose exact type `control` has, or null (a form's own class).
const ControlClass* ClassOf(const TControl& control);
// TForm's properties, for the form a description describes.
const ControlClass& FormClass();
