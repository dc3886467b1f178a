// The manual pages in docs/man: one page per program, each clean under
// groff's own checks, and each with an example whose output is exactly what
// the program prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;
namespace fs = std::filesystem;

// The pages as configured from docs/man/NAME.1.in, with the shared sections in.
std::string pagePath(std::string_view program) { return std::string(TREE_MAN_DIR) + "/" + std::string(program) + ".1"; }

std::optional<std::vector<std::string>> readLines(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The lines of the section headed `.SH NAME` or `.SH "NAME"`, without the
// heading; empty when the page has no such section.
std::vector<std::string> section(const std::vector<std::string>& page, std::string_view name) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : page) {
    if (line.starts_with(".SH")) {
      std::string heading = line.substr(3);
      heading.erase(0, heading.find_first_not_of(' '));
      if (heading.size() >= 2 && heading.front() == '"' && heading.back() == '"')
        heading = heading.substr(1, heading.size() - 2);
      inside = heading == name;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The program name as a page writes it, with every hyphen as \-.
std::string escapedName(std::string_view name) {
  std::string text;
  for (const char c : name) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text;
}

// A text line of a page back as plain text. The pages use only these escapes:
// \- for a hyphen or minus sign, \e for a backslash, \(ti for a tilde, \(aq
// for an apostrophe, "\ " for a blank that must not be lost at the end of a
// line, and \& for nothing (to keep a line from starting with a control
// character, to end a line after "\ ", or to make an empty line). Anything else
// is reported, so that an escape this test does not know cannot slip through.
std::optional<std::string> unescape(std::string_view line, std::string& problem) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      text += line[i];
      continue;
    }
    const std::string_view rest = line.substr(i + 1);
    if (rest.starts_with("-")) {
      text += '-';
    } else if (rest.starts_with("e")) {
      text += '\\';
    } else if (rest.starts_with(" ")) {
      text += ' ';
    } else if (rest.starts_with("&")) {
    } else if (rest.starts_with("(ti")) {
      text += '~';
      i += 2;
    } else if (rest.starts_with("(aq")) {
      text += '\'';
      i += 2;
    } else {
      problem = "escape not understood in line " + quoted(line);
      return std::nullopt;
    }
    ++i;
  }
  return text;
}

struct Example {
  std::string input;               // what the page echoes into the program
  std::string program;             // the program the echo is piped into
  bool numbered = false;           // piped on through `cat -n`, which makes empty lines visible
  std::string output;              // what the page shows as its output
  std::vector<std::string> block;  // the .EX block as the page writes it
};

// The example of a page's EXAMPLES section: an .EX/.EE block whose first text
// line is `$ echo "INPUT" | PROGRAM` (or `... | PROGRAM | cat -n`, for an
// output with empty lines in a row, since man shows a run of empty lines as
// one) and whose further text lines are the
// output, one page line per output line; requests inside the block (.ta) are
// not text. The output ends with a newline after its last line unless the
// text after the block, up to the next section, says that it has "no final
// newline". On failure returns nullopt and says why in `problem`.
std::optional<Example> findExample(const std::vector<std::string>& page, std::string& problem) {
  const std::vector<std::string> lines = section(page, "EXAMPLES");
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != ".EX") ++i;
  if (i == lines.size()) {
    problem = "no .EX block in EXAMPLES";
    return std::nullopt;
  }
  std::vector<std::string> shown;
  std::vector<std::string> block;
  for (++i; i < lines.size() && lines[i] != ".EE"; ++i) {
    block.push_back(lines[i]);
    if (lines[i].starts_with(".") || lines[i].starts_with("'")) continue;
    const std::optional<std::string> text = unescape(lines[i], problem);
    if (!text) return std::nullopt;
    shown.push_back(*text);
  }
  if (i == lines.size()) {
    problem = ".EX block without .EE";
    return std::nullopt;
  }
  std::string after;
  for (++i; i < lines.size(); ++i) after += lines[i] + ' ';

  static const Pattern command(R"re(\$ echo "([^"]*)" \| (\S+)( \| cat -n)?)re");
  const Match match = shown.empty() ? Match() : command.match(shown.front());
  if (!match) {
    problem = "the example does not start with a line $ echo \"INPUT\" | PROGRAM";
    return std::nullopt;
  }
  Example example{match[1], match[2], match.matched(3), {}, block};
  for (std::size_t line = 1; line < shown.size(); ++line) {
    if (line > 1) example.output += '\n';
    example.output += shown[line];
  }
  if (shown.size() > 1 && after.find("no final newline") == std::string::npos) example.output += '\n';
  return example;
}

// Whether an executable named `name` is on the search path.
bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) folder = ".";
    std::error_code ignored;
    const fs::path candidate = fs::path(folder) / name;
    if (fs::is_regular_file(candidate, ignored) && ::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// `path` quoted for the shell.
std::string shellQuoted(const std::string& path) {
  std::string text = "'";
  for (const char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// `text` as `cat -n` numbers it.
std::string numberedLines(const std::string& text) {
  std::string numbered;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string label = std::to_string(++number);
    numbered +=
        std::string(label.size() < 6 ? 6 - label.size() : 0, ' ') + label + '\t' + text.substr(start, end - start);
    start = end;
  }
  return numbered;
}

// The program's output for the example, piped on as the example says.
ProcessResult runExample(const Example& example) {
  ProcessOptions options;
  options.input = example.input + "\n";  // as echo writes it
  ProcessResult run = runProcess(programPath(example.program), options);
  if (example.numbered) run.out = numberedLines(run.out);
  return run;
}

// `text` as a terminal shows it: lines with tabs expanded to every eighth
// column and no trailing blanks, which no one can see; the final newline is
// invisible too.
std::vector<std::string> asSeen(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    std::string seen;
    for (const char c : line) {
      if (c == '\t')
        seen.append(8 - seen.size() % 8, ' ');
      else
        seen += c;
    }
    seen.erase(seen.find_last_not_of(' ') + 1);
    lines.push_back(seen);
  }
  return lines;
}

struct ShellRun {
  bool succeeded = false;  // started, and exited with status 0
  std::string output;      // standard output and standard error together
};

ShellRun runShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The example block as man renders it: the lines after the command line,
// without the page's indentation. The block is rendered on a page of its own
// that ends with a marker line right after it, so that where it ends is plain.
std::optional<std::vector<std::string>> renderedExample(const Example& example, std::string& problem) {
  // A folder of its own: another test run (another build of this tree) may
  // render the same page at the same time.
  std::string folder = (fs::path(testing::TempDir()) / "example-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    problem = "no folder for the example page";
    return std::nullopt;
  }
  const fs::path page = fs::path(folder) / (example.program + ".1");
  {
    std::ofstream file(page);
    file << ".TH EXAMPLE 1\n.SH EXAMPLES\n.EX\n";
    for (const std::string& line : example.block) file << line << '\n';
    file << ".EE\nEND\\-OF\\-EXAMPLE\n";
  }
  const ShellRun rendered = runShell("MANWIDTH=80 man -l " + shellQuoted(page.string()));
  fs::remove_all(folder);
  if (!rendered.succeeded) {
    problem = "man cannot render the example: " + rendered.output;
    return std::nullopt;
  }
  const std::vector<std::string> lines = asSeen(rendered.output);
  const auto command = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.starts_with("       $ echo "); });
  const auto end = std::find(lines.begin(), lines.end(), "       END-OF-EXAMPLE");
  if (command == lines.end() || end == lines.end() || end < command) {
    problem = "the rendered example has no command line or no end:\n" + rendered.output;
    return std::nullopt;
  }
  std::vector<std::string> shown;
  for (auto line = command + 1; line != end; ++line) shown.push_back(line->size() > 7 ? line->substr(7) : "");
  return shown;
}

TEST(Manual, EveryProgramHasItsOwnPage) {
  for (const tree::Program* program : allPrograms()) {
    const std::string path = pagePath(program->name);
    const std::optional<std::vector<std::string>> page = readLines(path);
    if (!page) {
      ADD_FAILURE() << "no manual page " << path;
      continue;
    }
    SCOPED_TRACE(path);
    const std::string name = escapedName(program->name);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(std::any_of(page->begin(), page->end(),
                            [&](const std::string& line) { return line.starts_with(".TH " + upper + " 1 "); }))
        << "no line .TH " << upper << " 1 ...";
    const std::vector<std::string> names = section(*page, "NAME");
    EXPECT_TRUE(!names.empty() && names.front().starts_with(name + " \\- "))
        << "NAME does not start with " << quoted(name + " \\- ");
    // The first status listed is the one of a normal run.
    const std::vector<std::string> statuses = section(*page, "EXIT STATUS");
    const auto first =
        std::find_if(statuses.begin(), statuses.end(), [](const std::string& line) { return line.starts_with(".B "); });
    EXPECT_TRUE(first != statuses.end() && *first == ".B " + std::to_string(program->normalStatus))
        << "EXIT STATUS does not start with the normal status " << program->normalStatus;
  }
  // A page without a program would be installed for nothing.
  for (const fs::directory_entry& entry : fs::directory_iterator(TREE_MAN_TEMPLATE_DIR)) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with(".1.in")) continue;
    const std::string name = file.substr(0, file.size() - 5);
    EXPECT_TRUE(findProgram(name) != nullptr) << "manual page " << entry.path() << " belongs to no program";
  }
}

TEST(Manual, PagesFormatWithoutWarnings) {
  ASSERT_TRUE(onPath("groff")) << "groff is not installed, so the manual pages cannot be checked; "
                                  "install groff-base";
  for (const tree::Program* program : allPrograms()) {
    const std::string path = pagePath(program->name);
    if (!fs::exists(path)) continue;  // reported by EveryProgramHasItsOwnPage
    // -z formats without output, so all that comes out is warnings and errors.
    const ShellRun groff = runShell("groff -man -Tutf8 -ww -z " + shellQuoted(path));
    EXPECT_TRUE(groff.succeeded) << path << ": groff failed: " << groff.output;
    EXPECT_EQ(groff.output, "") << path << ": groff reports problems";
  }
}

// Each example is checked as the page writes it, byte for byte, and as man
// shows it: man squeezes every run of empty lines into one and drops trailing
// blanks, so a reader can see something else than the source says.
TEST(Manual, ExamplesShowWhatTheProgramsPrint) {
  ASSERT_TRUE(onPath("man")) << "man is not installed, so the rendered pages cannot be checked; install man-db";
  for (const tree::Program* program : allPrograms()) {
    const std::string path = pagePath(program->name);
    const std::optional<std::vector<std::string>> page = readLines(path);
    if (!page) continue;  // reported by EveryProgramHasItsOwnPage
    SCOPED_TRACE(path);
    std::string problem;
    const std::optional<Example> example = findExample(*page, problem);
    if (!example) {
      ADD_FAILURE() << problem;
      continue;
    }
    EXPECT_EQ(example->program, program->name) << "the example runs another program";
    if (example->program != program->name) continue;
    const ProcessResult run = runExample(*example);
    const std::string difference = describeDifference(example->output, run.out);
    EXPECT_TRUE(difference.empty()) << "for the input " << quoted(example->input)
                                    << " the page shows other output than the program prints: " << difference;
    // An example shows a normal run, not one that ends early.
    EXPECT_EQ(run.status, program->normalStatus) << "standard error: " << quoted(run.err);
    EXPECT_EQ(run.err, "");

    const std::optional<std::vector<std::string>> shown = renderedExample(*example, problem);
    if (!shown) {
      ADD_FAILURE() << problem;
      continue;
    }
    EXPECT_EQ(*shown, asSeen(run.out)) << "man shows another output than the program prints";
  }
}

// The release date as YYYY-MM-DD, from the signature line of the changelog's
// newest entry (" -- NAME <MAIL>  Tue, 22 Dec 2026 00:00:00 +0000").
std::optional<std::string> changelogDate(std::string& problem) {
  const std::optional<std::vector<std::string>> changelog = readLines(std::string(TREE_SOURCE_DIR) + "/changelog");
  if (!changelog) {
    problem = "no changelog";
    return std::nullopt;
  }
  static const Pattern signature(R"re( -- .*  [A-Z][a-z][a-z], (\d\d?) ([A-Z][a-z][a-z]) (\d{4}) .*)re");
  static const std::vector<std::string> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const std::string& line : *changelog) {
    const Match match = signature.match(line);
    if (!match) continue;
    const auto month = std::find(months.begin(), months.end(), match[2]);
    if (month == months.end()) break;
    const auto twoDigits = [](long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return match[3] + "-" + twoDigits(month - months.begin() + 1) + "-" + twoDigits(std::stol(match[1]));
  }
  problem = "the changelog has no signature line with a date";
  return std::nullopt;
}

// Each page is dated by the release it belongs to, in its title line and so
// in the footer man shows.
TEST(Manual, PagesShowTheChangelogsDate) {
  ASSERT_TRUE(onPath("man")) << "man is not installed, so the rendered pages cannot be checked; install man-db";
  std::string problem;
  const std::optional<std::string> date = changelogDate(problem);
  ASSERT_TRUE(date) << problem;
  for (const tree::Program* program : allPrograms()) {
    const std::string path = pagePath(program->name);
    const std::optional<std::vector<std::string>> page = readLines(path);
    if (!page) continue;  // reported by EveryProgramHasItsOwnPage
    SCOPED_TRACE(path);
    const auto title =
        std::find_if(page->begin(), page->end(), [](const std::string& line) { return line.starts_with(".TH "); });
    ASSERT_NE(title, page->end());
    std::istringstream fields(*title);
    std::string request, name, section, titleDate;
    fields >> request >> name >> section >> titleDate;
    EXPECT_EQ(titleDate, *date) << *title;
    const ShellRun rendered = runShell("MANWIDTH=80 man -l " + shellQuoted(path));
    ASSERT_TRUE(rendered.succeeded) << rendered.output;
    const std::vector<std::string> lines = asSeen(rendered.output);
    const auto footer =
        std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return !line.empty(); });
    ASSERT_NE(footer, lines.rend());
    EXPECT_NE(footer->find("   " + *date + "   "), std::string::npos)
        << "the footer does not show the date: " << *footer;
  }
}

// EXIT STATUS shows an input that ends the list early and the line it gives,
// which depends on the list form the page was made for.
TEST(Manual, StatusTwoExampleIsWhatTheProgramSays) {
  static const Pattern badInput(R"re(\.B "([^"]*)")re");
  for (const tree::Program* program : allPrograms()) {
    const std::string path = pagePath(program->name);
    const std::optional<std::vector<std::string>> page = readLines(path);
    if (!page) continue;  // reported by EveryProgramHasItsOwnPage
    SCOPED_TRACE(path);
    const std::vector<std::string> lines = section(*page, "EXIT STATUS");
    const auto intro = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.ends_with("for the input"); });
    // The intro and the five lines after it, the last of them the diagnostic.
    const Match match = (intro == lines.end() || lines.end() - intro < 6) ? Match() : badInput.match(*(intro + 1));
    if (!match || *(intro + 3) != ".PP" || *(intro + 4) != ".EX") {
      ADD_FAILURE() << "EXIT STATUS has no example input with its diagnostic";
      continue;
    }
    std::string problem;
    const std::optional<std::string> diagnostic = unescape(*(intro + 5), problem);
    ASSERT_TRUE(diagnostic) << problem;
    ProcessOptions options;
    options.input = match[1];
    const ProcessResult run = runProcess(programPath(std::string(program->name)), options);
    EXPECT_EQ(run.status, tree::kExitMalformedInput);
    EXPECT_EQ(run.err, *diagnostic + "\n");
  }
}

}  // namespace
