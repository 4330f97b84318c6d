// Starting a program on Windows: CreateProcessW with its input from NUL, its
// output and errors read through pipes, and its exit code.
#include "run_process.h"

#include <thread>
#include <windows.h>

namespace {

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

// One argument as the C run-time's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// Reads everything from `pipe` until every writer has closed it.
void ReadAll(HANDLE pipe, std::string& into)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        into.append(buffer, got);
}

} // namespace

ProcessOutput RunProcess(
    const std::vector<std::string>& argv, const std::filesystem::path& directory)
{
    ProcessOutput result;
    std::wstring commandLine;
    for (size_t i = 0; i < argv.size(); ++i)
        commandLine += (i == 0 ? L"" : L" ") + Quoted(Wide(argv[i]));

    // Output and errors through pipes: they reach their end only when the
    // program and everything holding its handles are gone, so the files it
    // used are closed by the time this returns.
    SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool piped = CreatePipe(&outRead, &outWrite, &inherit, 0)
        && CreatePipe(&errRead, &errWrite, &inherit, 0)
        && SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0)
        && SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process {};
    const std::wstring workingDirectory = directory.wstring();
    const bool started = piped && input != INVALID_HANDLE_VALUE
        && CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
            nullptr, directory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process);
    for (HANDLE handle : { input, outWrite, errWrite })
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    if (started) {
        std::thread errors([&] { ReadAll(errRead, result.err); });
        ReadAll(outRead, result.out);
        errors.join();
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code))
            result.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (HANDLE handle : { outRead, errRead })
        if (handle != nullptr)
            CloseHandle(handle);
    return result;
}

long EndedProcessId()
{
    // The system's command interpreter, told to end at once.
    wchar_t commandLine[] = L"cmd.exe /c exit 0";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
            nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(process.dwProcessId);
}
