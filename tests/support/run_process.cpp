/*
 * Runs a program through the shell with its output sent to two files in a new scratch directory,
 * reads them back once the shell has ended, and removes the directory.
 */
#include "run_process.h"

#include "scratch_files.h"

#include <cstdlib>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

// `text` as one word for /bin/sh.
std::string Quoted(const std::string& text)
{
    // Only a single quote ends a single-quoted word, so it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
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

    std::string command;
    if (!directory.empty())
        command = "cd " + Quoted(directory.string()) + " && ";
    for (std::size_t i = 0; i < argv.size(); ++i)
        command += (i == 0 ? "" : " ") + Quoted(argv[i]);
    // The redirections bind to the program alone, not to the cd before it.
    command += " </dev/null >" + Quoted(out.string()) + " 2>" + Quoted(err.string());

    const int status = std::system(command.c_str());
    result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(out).value_or("");
    result.err = ReadFile(err).value_or("");
    RemoveScratchDirectory(*capture);
    return result;
}

long EndedProcessId()
{
    const pid_t child = fork();
    // _exit does not flush the stdio buffers copied from the parent.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, the ended child still holds its id.
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}
