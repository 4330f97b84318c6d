// The machine's facts on Windows: the processor groups, the version the
// kernel reports (RtlGetVersion, which no compatibility shim lowers) and the
// product name and release in the registry.
#include "system/machine_facts.h"

#include <windows.h>

namespace {

// The text in UTF-8; empty when it is empty or cannot be converted. The first call only measures:
// with length -1 it counts the closing zero too, so L"Pro" gives 4, and the last resize cuts that
// back to 3.
std::string Utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(size) - 1);
    return bytes;
}

const wchar_t CurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A text value of the CurrentVersion key, in UTF-8; empty when missing.
std::string VersionText(const wchar_t* name)
{
    // RegGetValueW ends the string with a zero, which Utf8 relies on. A value that does not fit in
    // 256 characters makes it fail, and so counts as missing.
    wchar_t value[256];
    DWORD size = sizeof value;
    if (RegGetValueW(
            HKEY_LOCAL_MACHINE, CurrentVersionKey, name, RRF_RT_REG_SZ, nullptr, value, &size)
        != ERROR_SUCCESS)
        return {};
    return Utf8(value);
}

// A DWORD value of the same key; 0 when missing, so a stored 0 looks the same to the caller.
DWORD VersionNumber(const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(
            HKEY_LOCAL_MACHINE, CurrentVersionKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return 0;
    return value;
}

// RtlGetVersion's structure and type, which the SDK headers keep for drivers.
struct KernelVersion {
    ULONG size;
    ULONG major;
    ULONG minor;
    ULONG build;
    ULONG platform;
    WCHAR servicePack[128];
};
using RtlGetVersionFunction = LONG(WINAPI*)(KernelVersion*);

} // namespace

int LogicalProcessorCount()
{
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<int>(count) : 1;
}

std::string OperatingSystemName()
{
    KernelVersion version {};
    version.size = sizeof version;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto rtlGetVersion = ntdll == nullptr
        ? nullptr
        : reinterpret_cast<RtlGetVersionFunction>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    // Zeroing the whole structure on failure leaves build and major at 0, which skips both the
    // Windows 11 correction and the bracketed version below.
    if (rtlGetVersion == nullptr || rtlGetVersion(&version) != 0)
        version = {};

    std::string product = VersionText(L"ProductName");
    if (product.empty())
        product = "Windows";
    // Windows 11 keeps "Windows 10" in ProductName; its builds start at 22000.
    const std::string ten = "Windows 10";
    const std::size_t at = product.find(ten);
    // Build 22631 turns "Windows 10 Pro" into "Windows 11 Pro"; a name without "Windows 10" stays
    // as it is.
    if (version.build >= 22000 && at != std::string::npos)
        product.replace(at, ten.size(), "Windows 11");

    std::string release = VersionText(L"DisplayVersion");
    if (release.empty())
        release = VersionText(L"ReleaseId");
    std::string text = product;
    if (!release.empty())
        text += " " + release;
    // Version 10.0 with build 22631 and UBR 2861 adds " (10.0, build 22631.2861)".
    if (version.major != 0) {
        text += " (" + std::to_string(version.major) + "." + std::to_string(version.minor)
            + ", build " + std::to_string(version.build);
        const DWORD revision = VersionNumber(L"UBR");
        if (revision != 0)
            text += "." + std::to_string(revision);
        text += ")";
    }
    return text;
}

namespace {

// GetConsoleMode succeeds only on a console handle, so output sent to a file or a pipe gives
// false.
bool IsConsole(DWORD standardHandle)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

} // namespace

bool StandardOutputIsTerminal()
{
    return IsConsole(STD_OUTPUT_HANDLE);
}

bool StandardErrorIsTerminal()
{
    return IsConsole(STD_ERROR_HANDLE);
}

int StandardOutputColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0)
        return 0;
    // Both edges are inclusive: 0 to 119 is 120 columns. The window is measured, since the screen
    // buffer can be wider.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

std::uint64_t PhysicalMemoryBytes()
{
    MEMORYSTATUSEX status {};
    // GlobalMemoryStatusEx fails unless the size is set first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}
