// Starting a program on Windows: CreateProcessW with the standard handles
// redirected to files (input from NUL), and its exit code.
#include "run_process.h"

#include "scratch_files.h"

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

HANDLE OpenForChild(const std::wstring& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ProcessOutput RunProcess(
    const std::vector<std::string>& argv, const std::filesystem::path& directory)
{
    ProcessOutput result;
    const std::optional<std::filesystem::path> capture = MakeScratchDirectory("nobelune-run");
    if (!capture)
        return result;
    const std::filesystem::path out = *capture / "out";
    const std::filesystem::path err = *capture / "err";

    std::wstring commandLine;
    for (size_t i = 0; i < argv.size(); ++i)
        commandLine += (i == 0 ? L"" : L" ") + Quoted(Wide(argv[i]));

    HANDLE input = OpenForChild(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE output = OpenForChild(out.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE error = OpenForChild(err.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process {};
    const std::wstring workingDirectory = directory.wstring();
    const bool started = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE
        && error != INVALID_HANDLE_VALUE
        && CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
            nullptr, directory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process);
    for (HANDLE handle : { input, output, error })
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code))
            result.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    result.out = ReadFile(out).value_or("");
    result.err = ReadFile(err).value_or("");
    RemoveScratchDirectory(*capture);
    return result;
}
