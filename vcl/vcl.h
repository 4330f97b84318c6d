// The small desktop class library the program is written against: the
// application object, the form and its controls, message boxes and Shift-JIS
// strings. The classes hold the state of the form; a widgetset (the Qt window
// or the console) shows it and reports the user's actions back. Nothing here
// depends on a widgetset, so code written against this header runs on either.
#pragma once

#include "vcl/ansi_string.h"
#include "vcl/application.h"
#include "vcl/component.h"
#include "vcl/controls.h"
#include "vcl/exception.h"
#include "vcl/form.h"
#include "vcl/string_list.h"
