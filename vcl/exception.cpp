/*
 * Builds the out-of-memory exception with its fixed Japanese message text.
 */
#include "vcl/exception.h"

EOutOfMemory::EOutOfMemory()
    : Exception("メモリが不足しています。")
{
}
