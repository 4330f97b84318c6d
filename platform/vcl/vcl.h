// The small desktop class library the program is written against: the
// application object, the form and its controls, message boxes and Shift-JIS
// strings. The classes hold the state of the form; a widgetset (the Qt window
// or the console) shows it and reports the user's actions back. Nothing here
// depends on a widgetset, so code written against this header runs on either.
#pragma once

#include "platform/vcl/ansi_string.h"
#include "platform/vcl/application.h"
#include "platform/vcl/component.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/exception.h"
#include "platform/vcl/form.h"
#include "platform/vcl/string_list.h"
