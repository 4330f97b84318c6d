// A form description parsed into its objects: each with its name, class,
// properties in the order written, and the objects inside it. Raises
// EReadError for text that is not a description.
#pragma once

#include "vcl/property_value.h"

#include <string>
#include <string_view>
#include <vector>

struct PropertyDescription {
    std::string name;
    PropertyValue value; // value.line: the line the property starts on
};

struct ObjectDescription {
    std::string name;
    std::string className;
    int line = 0; // of the object's name
    std::vector<PropertyDescription> properties;
    std::vector<ObjectDescription> children;
};

struct FormDescription {
    ObjectDescription form;
    int lastLine = 0;
};

FormDescription ParseFormDescription(std::string_view text);
