// The file primitives on this system, with real processes where the fault
// needs another one: a second holder of a lock, a killed one, a process that
// has ended.
#include "support/run_process.h"
#include "support/scratch_directory.h"
#include "system/file_primitives.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tests compare Names() with exact lists, so each one relies on starting in an empty
// directory.
class FilePrimitivesTest : public ScratchDirectoryTest {
protected:
    FilePrimitivesTest()
        : ScratchDirectoryTest("nobelune-runtime")
    {
    }
};

// Runs `body` in a child process; the child's exit status is 0 when it
// returned true.
template <typename Body> pid_t StartChild(Body body)
{
    // The child leaves through _exit, so it neither goes on with the remaining tests nor flushes
    // stdio buffers copied from the parent. A body's false becomes status 1, which the parent
    // reads with WaitFor.
    const pid_t child = fork();
    if (child == 0)
        _exit(body() ? 0 : 1);
    return child;
}

// Folds both ways of ending into one number: an exit status as it is, a death by signal as 128
// plus the signal. A child ended by SIGALRM (14) gives 142; -1 means that the wait itself failed.
int WaitFor(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child that takes the lock, tells the parent so through a pipe, and then
// holds it until it is killed.
class LockHolder {
public:
    // Returns only after the child has reported or died, so Locked() is settled from then on. If
    // the pipe or the fork fails, locked_ stays false and Kill() has nothing to do.
    explicit LockHolder(const std::filesystem::path& lockPath)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[0]);
            FileLock lock;
            const char said = lock.Acquire(lockPath, 5000) ? 'y' : 'n';
            if (write(ends[1], &said, 1) != 1)
                _exit(1);
            // The child never leaves this loop, so the destructor of its FileLock never runs; only
            // the end of the process gives the lock up. pause() returns after a handled signal,
            // hence the loop.
            for (;;)
                pause();
        }
        // The parent must drop its own writing end: otherwise a child that died before writing
        // would leave the read below waiting instead of giving it end of file.
        close(ends[1]);
        char said = 'n';
        locked_ = read(ends[0], &said, 1) == 1 && said == 'y';
        close(ends[0]);
    }
    ~LockHolder() { Kill(); }
    bool Locked() const { return locked_; }
    void Kill()
    {
        if (pid_ > 0) {
            // SIGKILL cannot be caught, so no cleanup runs in the child and its lock file stays
            // behind, which the lock test depends on.
            kill(pid_, SIGKILL);
            // Waiting for the child means that the system has closed its files, and so dropped its
            // lock, before Kill() returns. Setting pid_ to -1 then makes the destructor's second
            // call harmless.
            WaitFor(pid_);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

TEST_F(FilePrimitivesTest, NewFileIsNeverCreatedOverANameInUse)
{
    // The target of the planted link. Its contents are checked after every case to show that
    // nothing was written through the link.
    Write("elsewhere", "not ours");
    struct Case {
        const char* what;
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& dir);
    };
    const Case cases[] = {
        { "a file", [](const auto& at, const auto&) { std::ofstream(at) << "old"; } },
        { "a link to a file",
            [](const auto& at, const auto& dir) {
                std::filesystem::create_symlink(dir / "elsewhere", at);
            } },
        { "a dangling link",
            [](const auto& at, const auto& dir) {
                std::filesystem::create_symlink(dir / "nowhere", at);
            } },
        { "a directory",
            [](const auto& at, const auto&) { std::filesystem::create_directory(at); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = PathOf("planted");
        // Clears the plant of the previous case. remove_all removes a symbolic link itself and not
        // what it points to, so "elsewhere" survives.
        std::filesystem::remove_all(at);
        c.plant(at, Dir());
        // Starts as the opposite of what is expected, so the check below passes only if
        // CreateNewFile sets it. The "fresh" case further down starts from true for the same
        // reason.
        bool nameTaken = false;
        std::FILE* stream = CreateNewFile(at, &nameTaken);
        EXPECT_EQ(stream, nullptr);
        if (stream != nullptr)
            std::fclose(stream);
        EXPECT_TRUE(nameTaken);
        EXPECT_EQ(Read("elsewhere"), "not ours");
        // An open that followed the dangling link would create its target, so "nowhere" must still
        // be absent.
        EXPECT_FALSE(Exists("nowhere"));
    }

    bool nameTaken = true;
    std::FILE* stream = CreateNewFile(PathOf("fresh"), &nameTaken);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(nameTaken);
    std::fputs("new", stream);
    std::fclose(stream);
    EXPECT_EQ(Read("fresh"), "new");

    // A null stream alone does not mean that the name is in use: here the parent directory is
    // missing, and nameTaken has to tell the two failures apart.
    EXPECT_EQ(CreateNewFile(Dir() / "absent" / "file", &nameTaken), nullptr);
    EXPECT_FALSE(nameTaken);
}

// What may stand under the name of one of our files without being a file: a
// FIFO (whose open or first read would wait for a writer), a link to a device,
// a directory, and for the writers a link to a file elsewhere. Every opening
// refuses it at once; nothing is written through a link. Each operation runs
// in a child with an alarm, so that one that waits fails instead of hanging.
TEST_F(FilePrimitivesTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    Write("elsewhere", "not ours");
    struct Plant {
        const char* what;
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& dir);
    };
    const Plant plants[] = {
        { "a FIFO", [](const auto& at, const auto&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); } },
        { "a link to a FIFO",
            [](const auto& at, const auto& dir) {
                ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
                std::filesystem::create_symlink(dir / "fifo", at);
            } },
        { "a link to a device",
            [](const auto& at, const auto&) { std::filesystem::create_symlink("/dev/zero", at); } },
        { "a directory",
            [](const auto& at, const auto&) { std::filesystem::create_directory(at); } },
        { "a link to a file",
            [](const auto& at, const auto& dir) {
                std::filesystem::create_symlink(dir / "elsewhere", at);
            } },
        { "a file with a second name",
            [](const auto& at, const auto& dir) {
                std::filesystem::create_hard_link(dir / "elsewhere", at);
            } },
    };
    // run returns true when the operation did what it should have refused. The child inverts that
    // for its exit status.
    struct Operation {
        const char* what;
        bool (*run)(const std::filesystem::path& at);
    };
    const Operation operations[] = {
        { "OpenForReading",
            [](const auto& at) {
                // A refused name must also be reported as present, since a caller could take
                // "missing" for a file not yet written. A null stream with missing still true
                // therefore counts as a failure.
                bool missing = true;
                std::FILE* stream = OpenForReading(at, missing);
                if (stream != nullptr)
                    std::fclose(stream);
                return stream != nullptr || missing;
            } },
        { "AppendToFile", [](const auto& at) { return AppendToFile(at, "line\r\n", 6); } },
        { "FileLock::Acquire",
            [](const auto& at) {
                FileLock lock;
                return lock.Acquire(at, 0);
            } },
    };
    for (const Plant& plant : plants) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(operation.what) + " on " + plant.what);
            const auto at = PathOf("planted");
            std::filesystem::remove_all(at);
            // The plant "a link to a FIFO" makes this FIFO anew for each operation, and mkfifo
            // fails on a name that exists.
            std::filesystem::remove(PathOf("fifo"));
            plant.plant(at, Dir());
            const pid_t child = StartChild([&] {
                // The alarm is set in the child, where the default action of SIGALRM ends a
                // process blocked in an open or a read. The test process itself is never
                // interrupted.
                alarm(10);
                return !operation.run(at);
            });
            EXPECT_EQ(WaitFor(child), 0) << "0: refused, 1: done, 142: still waiting after 10 s";
        }
    }

    // A link to a file elsewhere is never appended to.
    std::filesystem::remove_all(PathOf("planted"));
    std::filesystem::create_symlink(PathOf("elsewhere"), PathOf("planted"));
    // Repeats one case in the test process, where the result can be checked directly rather than
    // through an exit status.
    EXPECT_FALSE(AppendToFile(PathOf("planted"), "line\r\n", 6));
    // "elsewhere" was written once, before the loop, so this also shows that no append in the loop
    // reached it through the symbolic link or the hard link.
    EXPECT_EQ(Read("elsewhere"), "not ours");
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("planted")));
}

// The one rule: nothing, a file of our own, or anything else.
TEST_F(FilePrimitivesTest, WhatANameHolds)
{
    Write("elsewhere", "not ours");
    Write("own", "ours");
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
    // The relative target is resolved from the directory of the link, so this leads to "own". It
    // is still expected as Other: the name itself is judged, not what it leads to.
    std::filesystem::create_symlink("own", PathOf("link"));
    std::filesystem::create_symlink("nowhere", PathOf("dangling"));
    // A hard link is a regular file like any other; only its count of names, two here, sets it
    // apart from "own", which has one.
    std::filesystem::create_hard_link(PathOf("elsewhere"), PathOf("second name"));
    std::filesystem::create_directory(PathOf("directory"));
    const struct {
        const char* name;
        NameHolds holds;
    } cases[] = {
        { "absent", NameHolds::Nothing },
        { "own", NameHolds::OwnFile },
        { "fifo", NameHolds::Other },
        { "link", NameHolds::Other },
        { "dangling", NameHolds::Other },
        { "second name", NameHolds::Other },
        { "directory", NameHolds::Other },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WhatNameHolds(PathOf(c.name)), c.holds);
    }
    // A missing parent directory counts as an empty name, not as an error.
    EXPECT_EQ(WhatNameHolds(PathOf("absent") / "below"), NameHolds::Nothing);
}

// "kiroku.dat.<this process>.<six letters or digits>.tmp"
bool IsOwnTemporaryName(const std::string& name)
{
    // For process 1234 the name would be like kiroku.dat.1234.Ab12Cd.tmp: a prefix of 16
    // characters, six unique ones and a suffix of 4, so 26 in all.
    const std::string prefix = "kiroku.dat." + std::to_string(getpid()) + ".";
    const std::string suffix = ".tmp";
    // The exact length comes first: with it, prefix and suffix cannot overlap, and the six
    // characters taken below are exactly what lies between them.
    if (name.size() != prefix.size() + 6 + suffix.size() || !name.starts_with(prefix)
        || !name.ends_with(suffix))
        return false;
    const std::string unique = name.substr(prefix.size(), 6);
    return std::all_of(unique.begin(), unique.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

TEST_F(FilePrimitivesTest, TemporaryFilesHaveNamesOfTheirOwn)
{
    const auto target = PathOf("kiroku.dat");
    std::filesystem::path first;
    std::filesystem::path second;
    std::FILE* a = CreateTemporaryFile(target, first);
    std::FILE* b = CreateTemporaryFile(target, second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::fclose(a);
    std::fclose(b);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), Dir());
    EXPECT_TRUE(IsOwnTemporaryName(first.filename().string())) << first;
    EXPECT_TRUE(IsOwnTemporaryName(second.filename().string())) << second;
    // Two names and no third: making the temporary files does not create the target.
    EXPECT_EQ(Names().size(), 2u);
    // Temporary files of a running process are not stale.
    EXPECT_FALSE(IsStaleTemporary(target, first));
}

TEST_F(FilePrimitivesTest, OnlyWhatAnEndedProcessLeftIsStale)
{
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(getpid());
    // Process numbers are reused. If another process had taken this one meanwhile, the cases below
    // would expect the wrong answers, so the test stops here.
    ASSERT_FALSE(ProcessIsRunning(std::stol(ended)));
    ASSERT_TRUE(ProcessIsRunning(getpid()));
    Write("elsewhere", "not ours");

    enum Kind { File, Link, Directory };
    struct Case {
        std::string name;
        Kind kind;
        bool stale;
    };
    // Only the first and the third case are stale. The others each miss one condition: the process
    // still runs, the unique part has the wrong length or a character such as '?', or the number
    // is not in its plain form. A leading zero would parse to the same ended process and must
    // still be refused; twenty nines do not fit in 64 bits. Links and directories are kept even
    // where their names match.
    const Case cases[] = {
        { "kiroku.dat." + ended + ".Ab12Cd.tmp", File, true },
        { "kiroku.dat." + running + ".Ab12Cd.tmp", File, false },
        { "kiroku.dat.tmp", File, true }, // the fixed name of earlier versions
        { "kiroku.dat.tmp.old", File, false },
        { "kiroku.dat." + ended + ".Ab12Cd.tmp.x", File, false },
        { "kiroku.dat." + ended + ".Ab1.tmp", File, false },
        { "kiroku.dat." + ended + ".Ab1?Cd.tmp", File, false },
        { "kiroku.dat.x" + ended + ".Ab12Cd.tmp", File, false },
        { "kiroku.dat.0" + ended + ".Ab12Cd.tmp", File, false },
        { "kiroku.dat.0.Ab12Cd.tmp", File, false },
        { "kiroku.dat.-" + ended + ".Ab12Cd.tmp", File, false },
        { "kiroku.dat.99999999999999999999.Ab12Cd.tmp", File, false },
        { "pi.dat." + ended + ".Ab12Cd.tmp", File, false }, // another target's
        { "kiroku.dat", File, false },
        { "kiroku.dat." + ended + ".Ef34Gh.tmp", Link, false },
        { "kiroku.dat.tmp.link", Link, false },
        { "kiroku.dat." + ended + ".Ij56Kl.tmp", Directory, false },
    };
    NameList kept { "elsewhere" };
    for (const Case& c : cases) {
        switch (c.kind) {
        case File:
            Write(c.name, "x");
            break;
        case Link:
            std::filesystem::create_symlink(PathOf("elsewhere"), PathOf(c.name));
            break;
        case Directory:
            std::filesystem::create_directory(PathOf(c.name));
            break;
        }
        // Asked as soon as each entry exists. The removal after the loop must then agree with
        // these answers for the whole directory.
        EXPECT_EQ(IsStaleTemporary(PathOf("kiroku.dat"), PathOf(c.name)), c.stale) << c.name;
        if (!c.stale)
            kept.push_back(c.name);
    }
    RemoveStaleTemporaries(PathOf("kiroku.dat"));
    // The lists are compared element by element, so the order in which the cases were added must
    // not matter.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(), kept);
    // Some of the links have names that look stale; removing or following them must not touch
    // their target.
    EXPECT_EQ(Read("elsewhere"), "not ours");
}

TEST_F(FilePrimitivesTest, LockHeldElsewhereIsNotHadWithinTheWait)
{
    const auto lockPath = PathOf("kiroku.dat.lock");
    {
        FileLock first;
        ASSERT_TRUE(first.Acquire(lockPath, 0));
        // A second lock of the same file, even in the same process, waits.
        FileLock second;
        // After this failed attempt the same object is used again below, so a failure has to leave
        // it unlocked and ready for another Acquire.
        EXPECT_FALSE(second.Acquire(lockPath, 50));
        EXPECT_FALSE(second.Held());
        first.Release();
        EXPECT_FALSE(Exists("kiroku.dat.lock")) << "the lock file is removed on release";
        EXPECT_TRUE(second.Acquire(lockPath, 0));
    }
    // second was never released by hand: the end of the block destroys it, and that has to remove
    // the lock file too.
    EXPECT_EQ(Names(), NameList {});

    // Another process holds it, then is killed: the system lets go of it,
    // and the lock file it left is taken over and removed.
    LockHolder holder(lockPath);
    ASSERT_TRUE(holder.Locked());
    FileLock waiting;
    EXPECT_FALSE(waiting.Acquire(lockPath, 100));
    holder.Kill();
    // The file is left but nobody holds it. The next Acquire, with no wait at all, shows that the
    // mere existence of the lock file does not mean that it is locked.
    EXPECT_TRUE(Exists("kiroku.dat.lock"));
    EXPECT_TRUE(waiting.Acquire(lockPath, 0));
    waiting.Release();
    EXPECT_EQ(Names(), NameList {});
}

TEST_F(FilePrimitivesTest, LockThatCannotBeMadeFailsAtOnce)
{
    Write("elsewhere", "not ours");
    std::filesystem::create_symlink(PathOf("elsewhere"), PathOf("linked.lock"));
    FileLock lock;
    // A planted link is not followed (and not waited on).
    EXPECT_FALSE(lock.Acquire(PathOf("linked.lock"), 60000));
    // A missing directory will not appear by waiting. With so long a wait allowed, an Acquire that
    // kept trying would hold up the test noticeably.
    EXPECT_FALSE(lock.Acquire(Dir() / "absent" / "x.lock", 60000));
    EXPECT_EQ(Read("elsewhere"), "not ours");
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("linked.lock")));
}

// Many processes that each add to a counter under the lock, taking and
// releasing it often: no two ever hold it at once, or increments are lost.
TEST_F(FilePrimitivesTest, LockKeepsProcessesApart)
{
    constexpr int Processes = 4;
    constexpr int Rounds = 100;
    const auto lockPath = PathOf("counter.lock");
    const auto counter = PathOf("counter");
    Write("counter", "0");
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        children.push_back(StartChild([&] {
            for (int round = 0; round < Rounds; ++round) {
                // Declared first in the round, so it is destroyed last. Both streams below are
                // temporaries, closed at the end of their own statements, so the new value is in
                // the file before the lock is given up.
                FileLock lock;
                if (!lock.Acquire(lockPath, 30000))
                    return false;
                // Reading and writing are separate steps on purpose: without the lock two
                // processes could both read 17 and both write 18, losing one increment.
                int value = 0;
                std::ifstream(counter) >> value;
                std::ofstream(counter, std::ios::trunc) << value + 1;
            }
            return true;
        }));
    }
    for (const pid_t child : children)
        EXPECT_EQ(WaitFor(child), 0);
    // 4 processes of 100 rounds give 400; any overlap would leave less.
    EXPECT_EQ(Read("counter"), std::to_string(Processes * Rounds));
    EXPECT_EQ(Names(), NameList { "counter" });
}

TEST_F(FilePrimitivesTest, AppendsOfSeveralProcessesStayWhole)
{
    constexpr int Processes = 4;
    constexpr int Lines = 200;
    const auto log = PathOf("pi.log");
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        children.push_back(StartChild([&, p] {
            // Letter and length both identify the writer: process 2 writes 62 times 'c' and the
            // line end, 64 bytes. A line cut short or mixed with another cannot match both.
            const std::string line = std::string(60 + p, static_cast<char>('a' + p)) + "\r\n";
            for (int i = 0; i < Lines; ++i)
                if (!AppendToFile(log, line.data(), line.size()))
                    return false;
            return true;
        }));
    }
    for (const pid_t child : children)
        EXPECT_EQ(WaitFor(child), 0);
    const std::string bytes = Read("pi.log").value_or("");
    std::map<char, int> counts;
    std::string::size_type start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a line without its end";
        const std::string line = bytes.substr(start, end - start);
        ASSERT_FALSE(line.empty());
        // The first letter gives back the number of the writer, and with it the length that the
        // line must have.
        const int p = line[0] - 'a';
        EXPECT_EQ(line, std::string(60 + p, line[0])) << "a mixed line";
        ++counts[line[0]];
        start = end + 2;
    }
    // Whole lines are not enough: each process must also have all 200 of its own there, which
    // shows that no append overwrote another.
    for (int p = 0; p < Processes; ++p)
        EXPECT_EQ(counts[static_cast<char>('a' + p)], Lines);
}

TEST_F(FilePrimitivesTest, ReplacementIsAllOrNothing)
{
    Write("kiroku.dat", "old");
    Write("new", "new");
    // With no source the replacement fails, and the target must keep its old contents rather than
    // be removed first.
    EXPECT_FALSE(ReplaceInOneStep(PathOf("absent"), PathOf("kiroku.dat")));
    EXPECT_EQ(Read("kiroku.dat"), "old");
    std::filesystem::create_directory(PathOf("directory"));
    Write("directory/inside", "kept");
    // The target is a directory with something in it. The failure must leave both sides as they
    // were; "new" is needed again for the replacement that succeeds.
    EXPECT_FALSE(ReplaceInOneStep(PathOf("new"), PathOf("directory")));
    EXPECT_EQ(Read("directory/inside"), "kept");
    EXPECT_TRUE(ReplaceInOneStep(PathOf("new"), PathOf("kiroku.dat")));
    EXPECT_EQ(Read("kiroku.dat"), "new");
    // The source is moved, not copied, so its name is gone afterwards.
    EXPECT_FALSE(Exists("new"));
}

} // namespace
