/*
 * Runs the form application in a private temporary directory, so that a test can press its buttons
 * and inspect the resulting text and files. SetUp puts the directory, UTC time zone and command
 * environment in place before it creates the application and form, and TearDown undoes them in
 * reverse order. The free functions at the end reduce program output and a laid-out result to bare
 * decimals that can be compared.
 */
#include "command_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

const std::string NewRecordsFile = RecordsFile({ -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 });

std::string RecordsFile(const std::vector<int>& slots)
{
    std::string text;
    for (int slot : slots)
        text += std::to_string(slot) + "\r\n";
    return text;
}

void CommandTest::SetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "nobelune-commands-XXXXXX");
    // mkdtemp fills in the six X's in place, so dir_ is taken from pattern only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;

    // oldTz_ stays empty when TZ was unset, which tells TearDown to unset it again rather than
    // give it a value.
    if (const char* tz = std::getenv("TZ"))
        oldTz_ = tz;
    SetTimeZone("UTC0");

    CommandEnvironment environment;
    environment.clock = &clock;
    environment.directory = dir_;
    environment_ = std::make_unique<ScopedCommandEnvironment>(environment);
    ResetCommandReports();

    auto widgetset = std::make_unique<HookedConsole>(out_, err_);
    // Taken before the move below, which leaves widgetset null.
    console_ = widgetset.get();
    Application = new TApplication(std::move(widgetset));
    Application->Initialize();
    Application->CreateForm(&Form1);
}

void CommandTest::TearDown()
{
    delete Application;
    Application = nullptr;
    Form1 = nullptr;
    environment_.reset();
    if (oldTz_)
        setenv("TZ", oldTz_->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void CommandTest::SetTimeZone(const char* tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

void CommandTest::ClickCalculate(int index)
{
    Form().ComboBox1->ItemIndex = index;
    Form().Button1->Click();
}

void CommandTest::ClickRecords()
{
    Form().Button2->Click();
}

std::vector<std::string> CommandTest::Display() const
{
    std::vector<std::string> lines;
    for (int i = 0; i < Form().Memo1->Lines->Count(); ++i)
        lines.push_back(Form().Memo1->Lines->Strings(i).Bytes());
    return lines;
}

std::optional<std::string> CommandTest::Read(const char* name) const
{
    std::ifstream in(dir_ / name, std::ios::binary);
    // Opening a directory for reading can succeed on Linux, so it is ruled out separately. An
    // empty file gives an empty string, not nullopt.
    if (!in || std::filesystem::is_directory(dir_ / name))
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void CommandTest::Write(const char* name, const std::string& bytes) const
{
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool CommandTest::Exists(const char* name) const
{
    std::error_code ignored;
    // The link itself is examined, so a dangling link counts as existing.
    return std::filesystem::symlink_status(dir_ / name, ignored).type()
        != std::filesystem::file_type::not_found;
}

std::vector<std::string> CommandTest::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string PiDecimals(int decimals)
{
    const std::string command = std::string(PI_PROGRAM_PATH) + " " + std::to_string(decimals + 1);
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
    }
    // "3." and the decimals, then a line end.
    std::string digits;
    // Without any output the loop does not run and the result is empty.
    for (std::size_t i = 2; i < text.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9')
            digits += text[i];
    return digits;
}

std::string DecimalsOfLayout(const std::string& layout)
{
    std::string digits;
    const std::size_t firstLineEnd = layout.find('\n');
    // In "3.\r\n1415926535\r\n" the first line end is at index 3, so the leading 3 is skipped and
    // 1415926535 is returned. Text without a line end gives an empty string.
    for (std::size_t i = firstLineEnd == std::string::npos ? layout.size() : firstLineEnd;
         i < layout.size(); ++i)
        if (layout[i] >= '0' && layout[i] <= '9')
            digits += layout[i];
    return digits;
}
