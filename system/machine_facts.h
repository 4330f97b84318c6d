// What the processor and the operating system say about the machine the
// program runs on: the facts a benchmark prints so that two printouts can be
// compared without notes beside them.
#pragma once

#include <cstdint>
#include <string>

// The processor's model name as the processor itself reports it (its CPUID
// brand string, the same text on every system), without the leading and
// trailing spaces some processors pad it with; empty when it reports none.
std::string ProcessorModelName();

// The logical processors this process may run on: the threads that can
// compute at once. At least 1.
int LogicalProcessorCount();

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes();

// The system's name and version, for example "Debian GNU/Linux 12 (bookworm),
// Linux 6.1.0-18-amd64" or "Windows 11 Pro 23H2 (build 22631.2861)".
std::string OperatingSystemName();

// Whether the program's standard output is a terminal (a console on
// Windows), where a status line can be rewritten in place.
bool StandardOutputIsTerminal();

// The same for standard error.
bool StandardErrorIsTerminal();

// The width in columns of the terminal (console window on Windows) that
// standard output goes to, as it is now: a user may resize it at any time,
// so a status line asks again before each rewrite. 0 when standard output is
// no terminal or the system does not tell.
int StandardOutputColumns();
