// Runs a program as a user would from a shell and captures what it prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProcessOutput {
    // The exit status; -1 when the program did not exit normally or could not
    // be started.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] is the program) with standard input closed to
// /dev/null, in `directory` unless it is empty. Standard output and error are
// captured in files under TMPDIR, never in `directory`, so they do not show
// among the files the program leaves there.
ProcessOutput RunProcess(
    const std::vector<std::string>& argv, const std::filesystem::path& directory = {});

// The id of a process that this one started and that has ended since: no
// process runs under it (until the system gives the id out again, which it
// does not do soon).
long EndedProcessId();
