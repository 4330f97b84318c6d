// Exception: the class library's exception, shown by the application object.
#pragma once

#include "vcl/ansi_string.h"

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
