// README.md against the programs: its program table, the count in its first
// line, its examples, its glossary of the words the programs print and its
// quick start, so that none of them can drift from what the programs do;
// and, where the manual pages and --help tell the same facts, those too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"
#include "toolkit/run/program.h"
#include "toolkit/show/dot.h"
#include "toolkit/tree/node.h"
#include "toolkit/tree/order.h"

namespace {

using namespace treetest;

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

const std::vector<std::string>& readme() {
  static const std::vector<std::string> lines = readLines(std::string(TREE_SOURCE_DIR) + "/README.md");
  return lines;
}

// The lines under the heading `heading` (such as "## Examples"), up to the
// next heading of the same level or above.
std::vector<std::string> section(std::string_view heading) {
  const std::size_t level = heading.find(' ');
  std::vector<std::string> lines;
  bool inside = false;
  bool fenced = false;  // a # in a code block is no heading
  for (const std::string& line : readme()) {
    if (line.starts_with("```")) fenced = !fenced;
    if (!fenced && line.starts_with("#")) {
      const std::size_t hashes = line.find(' ');
      if (inside && hashes <= level) break;
      if (line == heading) {
        inside = true;
        continue;
      }
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// `text` without the backticks of a code span around it.
std::string unticked(const std::string& text) {
  return text.size() >= 2 && text.front() == '`' && text.back() == '`' ? text.substr(1, text.size() - 2) : text;
}

// The rows of the first table among `lines`, cells trimmed, without the
// header and the rule under it.
std::vector<std::vector<std::string>> tableRows(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> rows;
  auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("|"); });
  for (line += line != lines.end() ? 2 : 0; line < lines.end() && line->starts_with("|"); ++line) {
    std::vector<std::string> cells;
    std::istringstream stream(line->substr(1));
    for (std::string cell; std::getline(stream, cell, '|');) cells.push_back(trimmed(cell));
    rows.push_back(cells);
  }
  return rows;
}

struct Example {
  std::string program;
  std::string input;
  int status = -1;                 // as the line before the block says
  std::vector<std::string> shown;  // the block after the command line, the prompt at its end included
};

// The examples of "## Examples": a line "`PROGRAM` (exit status N):", then a
// console block whose first line is `$ echo "INPUT" | PROGRAM`.
std::vector<Example> examples() {
  static const Pattern title(R"re(`([^`]+)` \(exit status (\d+)\):)re");
  static const Pattern command(R"re(\$ echo "([^"]*)" \| (\S+))re");
  const std::vector<std::string> lines = section("## Examples");
  std::vector<Example> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Match titled = title.match(lines[i]);
    if (!titled) continue;
    Example example{titled[1], "", std::stoi(titled[2]), {}};
    std::size_t at = i + 1;
    while (at < lines.size() && lines[at].empty()) ++at;
    const Match run = (at + 1 < lines.size() && lines[at] == "```console") ? command.match(lines[at + 1]) : Match();
    if (run) {
      example.input = run[1];
      if (run[2] != example.program) example.program += " (the block runs " + run[2] + ")";
      for (at += 2; at < lines.size() && lines[at] != "```"; ++at) example.shown.push_back(lines[at]);
    }
    found.push_back(example);
  }
  return found;
}

// `output` as the examples show it: tabs at every eighth column, and the
// next prompt `$` right after the last byte.
std::vector<std::string> asShown(const std::string& output) {
  std::vector<std::string> lines{""};
  for (const char c : output) {
    if (c == '\n')
      lines.emplace_back();
    else if (c == '\t')
      lines.back().append(8 - lines.back().size() % 8, ' ');
    else
      lines.back() += c;
  }
  lines.back() += '$';
  return lines;
}

ProcessResult runOn(const std::string& program, const std::string& input) {
  ProcessOptions options;
  options.input = input + "\n";  // as echo writes it
  return runProcess(programPath(program), options);
}

std::vector<std::string> names() {
  std::vector<std::string> all;
  for (const tree::Program* program : allPrograms()) all.emplace_back(program->name);
  return all;
}

TEST(Readme, ProgramTableHasEveryProgramWithItsFormAndStatus) {
  const std::vector<std::vector<std::string>> rows = tableRows(section("## The programs"));
  std::vector<std::string> listed;
  for (const std::vector<std::string>& row : rows) {
    ASSERT_GE(row.size(), 4U);
    const std::string name = unticked(row[0]);
    listed.push_back(name);
    const tree::Program* program = findProgram(name);
    if (program == nullptr) {
      ADD_FAILURE() << "the table lists " << name << ", which is no program";
      continue;
    }
    SCOPED_TRACE(name);
    switch (program->form) {
      case tree::ListForm::ZeroTerminated:
        EXPECT_EQ(row[1], "zero-terminated");
        break;
      case tree::ListForm::ZeroTerminatedOrBadToken:
        EXPECT_EQ(row[1], "zero-terminated, or ended by a word that is not a number");
        break;
      case tree::ListForm::Counted:
        EXPECT_EQ(row[1], "counted");
        break;
    }
    EXPECT_EQ(row[3], std::to_string(program->normalStatus));
  }
  std::vector<std::string> expected = names();
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected) << "the table lists other programs than are built";
}

// "Fourteen small console programs" and "the fourteen programs": README counts
// the programs that the build makes.
TEST(Readme, CountsTheProgramsThatAreBuilt) {
  static const std::vector<std::string> words{"zero",     "one",      "two",      "three",   "four",    "five",
                                              "six",      "seven",    "eight",    "nine",    "ten",     "eleven",
                                              "twelve",   "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
                                              "eighteen", "nineteen", "twenty"};
  static const Pattern counted(R"re(\b([A-Za-z]+) small console programs\b|\bthe ([A-Za-z]+) programs\b)re");
  const std::size_t count = allPrograms().size();
  int counts = 0;
  for (const std::string& line : readme()) {
    for (const Match& match : counted.every(line)) {
      std::string word = match[match.matched(1) ? 1 : 2];
      for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const auto number = std::find(words.begin(), words.end(), word);
      if (number == words.end()) continue;
      ++counts;
      EXPECT_EQ(static_cast<std::size_t>(number - words.begin()), count) << "README counts wrong: " << line;
    }
  }
  EXPECT_GT(counts, 0) << "README no longer counts the programs: drop this test";
}

// The package README installs is the one this version builds.
TEST(Readme, NamesThePackageOfThisVersion) {
  const std::string line = tree::versionLine(*allPrograms().front());  // "NAME X.Y.Z\n"
  const std::string version = line.substr(line.find(' ') + 1, line.size() - line.find(' ') - 2);
  static const Pattern package(R"re(tree-programs_([0-9.]+)_amd64\.deb)re");
  int named = 0;
  for (const std::string& text : readme()) {
    for (const Match& match : package.every(text)) {
      EXPECT_EQ(match[1], version) << text;
      ++named;
    }
  }
  EXPECT_GT(named, 0) << "README no longer names the package: drop this test";
}

TEST(Readme, ExamplesShowWhatTheProgramsPrint) {
  // The examples call the programs by bare name, which works once they are
  // installed or on the search path.
  const std::vector<std::string> intro = section("## Examples");
  EXPECT_TRUE(std::any_of(intro.begin(), intro.end(), [](const std::string& line) {
    return line.find("build/default/bin:$PATH") != std::string::npos;
  })) << "README does not say how to run the examples before installing";
  std::vector<std::string> shown;
  for (const Example& example : examples()) {
    SCOPED_TRACE(example.program);
    shown.push_back(example.program);
    const tree::Program* program = findProgram(example.program);
    if (program == nullptr) {
      ADD_FAILURE() << "an example of no program";
      continue;
    }
    ASSERT_FALSE(example.shown.empty()) << "no block `$ echo \"INPUT\" | PROGRAM` after the title";
    const ProcessResult run = runOn(example.program, example.input);
    EXPECT_EQ(example.shown, asShown(run.out))
        << "for the input " << quoted(example.input) << " README shows other output than the program prints "
        << quoted(run.out);
    EXPECT_EQ(run.status, example.status) << "the title says another exit status";
    EXPECT_EQ(run.status, program->normalStatus) << "an example shows a normal run";
    EXPECT_EQ(run.err, "");
  }
  std::vector<std::string> expected = names();
  std::sort(expected.begin(), expected.end());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, expected) << "README should have one example per program";
}

// README's examples put the build's bin/ first on the search path, so it
// holds the programs and nothing else.
TEST(Readme, TheFolderPutOnThePathHoldsTheProgramsAlone) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(programFolder()))
    found.insert(entry.path().filename().string());
  const std::vector<std::string> programs = names();
  EXPECT_EQ(found, std::set<std::string>(programs.begin(), programs.end()));
}

// The commands of README's code blocks, a line continued by a backslash
// joined to the next, each cut where `&&` or `;` starts another.
std::vector<std::string> blockCommands() {
  std::vector<std::string> commands;
  bool fenced = false;
  std::string pending;
  for (const std::string& line : readme()) {
    if (line.starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) continue;
    if (line.ends_with("\\")) {
      pending += line.substr(0, line.size() - 1);
      continue;
    }
    const std::string whole = pending + line;
    pending.clear();
    static const Pattern between(" *(?:&&|;) *");
    for (const std::string& part : between.split(whole)) commands.push_back(trimmed(part));
  }
  return commands;
}

// Every build and test that README shows runs in parallel: one that names no
// preset passes -j, since make builds and ctest runs one thing at a time
// without it (a preset sets the jobs itself).
TEST(Readme, BuildsAndTestsRunInParallel) {
  bool any = false;
  for (const std::string& command : blockCommands()) {
    if (!command.starts_with("cmake --build") && !command.starts_with("ctest")) continue;
    any = true;
    if (command.find("--preset") != std::string::npos) continue;
    EXPECT_NE(command.find(" -j"), std::string::npos) << "runs one job at a time: " << command;
  }
  EXPECT_TRUE(any) << "README shows no build";
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// README gives the length of the full comparison with the starting commit as
// the script's own notes do, and says that --estimate builds both trees first.
TEST(Readme, SaysWhatTheComparisonTakes) {
  const std::string script = fileText(std::string(TREE_SOURCE_DIR) + "/bench/compare_to_start.py");
  const Match noted = Pattern("The full default table took ([0-9]+) minutes").search(script);
  ASSERT_TRUE(noted) << "bench/compare_to_start.py gives no length of the full table";
  const std::string& minutes = noted[1];
  std::string benchmarks;
  for (const std::string& line : section("## Benchmarks")) benchmarks += line + "\n";
  const Match told = Pattern("# the full table, ([^\n]*)").search(benchmarks);
  ASSERT_TRUE(told) << "README gives no length of the full table";
  EXPECT_EQ(told[1], minutes + " minutes when last measured");
  const Match estimate = Pattern("`--estimate`[^.]*\\.").search(benchmarks);
  ASSERT_TRUE(estimate);
  EXPECT_NE(estimate.str().find("builds both trees first"), std::string::npos) << estimate.str();
}

#ifdef TREE_BENCHMARK_LIBRARY
// Where the Google Benchmark library the benchmarks link was built without
// NDEBUG, it warns of it whenever it runs, and README says why.
TEST(Readme, ExplainsTheBenchmarkLibrarysWarning) {
  const std::string warning = "***WARNING*** Library was built as DEBUG. Timings may be affected.";
  if (fileText(TREE_BENCHMARK_LIBRARY).find(warning) == std::string::npos)
    GTEST_SKIP() << TREE_BENCHMARK_LIBRARY << " was built with NDEBUG: it gives no warning";
  std::string benchmarks;
  for (const std::string& line : section("## Benchmarks")) benchmarks += line + " ";
  EXPECT_NE(benchmarks.find("`" + warning + "`"), std::string::npos) << "README does not quote the warning";
  EXPECT_NE(benchmarks.find("without `NDEBUG`"), std::string::npos) << "README does not say why it is given";
}
#endif

// The quick start is two commands copied as they stand: the first installs
// what is missing and runs the default workflow, the second one program.
// The shell commands of a README section's ```sh blocks, a line ending in a
// backslash joined with the next.
std::vector<std::string> shellCommands(std::string_view heading) {
  std::vector<std::string> commands;
  bool inside = false;
  bool continued = false;
  for (const std::string& line : section(heading)) {
    if (line.starts_with("```")) {
      inside = !inside && line == "```sh";
      continue;
    }
    if (!inside) continue;
    std::string text = line;
    const bool goesOn = text.ends_with(" \\");
    if (goesOn) text.resize(text.size() - 2);
    if (continued)
      commands.back().append(" ").append(trimmed(text));
    else
      commands.push_back(text);
    continued = goesOn;
  }
  return commands;
}

// The blank-separated words of `text`.
std::set<std::string> wordsOf(const std::string& text) {
  std::set<std::string> words;
  std::istringstream listed(text);
  for (std::string word; listed >> word;) words.insert(word);
  return words;
}

// The words of .ci/run's list `name=(...)`, which may run over several lines.
std::set<std::string> ciList(const std::string& name) {
  std::string list;
  bool inList = false;
  for (const std::string& line : readLines(std::string(TREE_SOURCE_DIR) + "/.ci/run")) {
    const bool starts = line.starts_with(name + "=(");
    if (starts) inList = true;
    if (!inList) continue;
    list += line.substr(starts ? name.size() + 2 : 0) + " ";
    if (line.find(')') != std::string::npos) break;
  }
  return wordsOf(list.substr(0, list.find(')')));
}

TEST(Readme, QuickStartInstallsBuildsAndRuns) {
  const std::vector<std::string> commands = shellCommands("## Quick start");
  ASSERT_EQ(commands.size(), 2U) << "the quick start is two commands";

  static const Pattern install(
      R"re(sudo apt-get update && sudo apt-get install -y --no-install-recommends ([a-z0-9.+ -]+) && )re"
      R"re(cmake --workflow --preset default)re");
  const Match installs = install.match(commands[0]);
  ASSERT_TRUE(installs) << commands[0];
  const std::set<std::string> packages = wordsOf(installs[1]);

  // CI starts from a fresh machine with its own list: all of it but its own
  // checkers is what README's commands need as well.
  const std::set<std::string> checkers{"clang-format", "clang-tidy", "lintian"};
  const std::set<std::string> ci = ciList("packages");
  EXPECT_FALSE(ci.empty()) << ".ci/run has no list packages=(...)";
  for (const std::string& package : ci)
    EXPECT_TRUE(checkers.count(package) == 1 || packages.count(package) == 1) << package << " is missing";

  static const Pattern run(R"re(echo "([^"]*)" \| build/default/bin/(\S+))re");
  const Match runs = run.match(commands[1]);
  ASSERT_TRUE(runs) << commands[1];
  const tree::Program* program = findProgram(runs[2]);
  ASSERT_NE(program, nullptr) << "the quick start runs no program";
  const ProcessResult result = runOn(runs[2], runs[1]);
  EXPECT_EQ(result.status, program->normalStatus);
  EXPECT_EQ(result.err, "");
}

// "In the browser" installs every package CI installs for the page
// (web_packages in .ci/run), then builds, tests and serves it.
TEST(Readme, InTheBrowserInstallsWhatThePageNeeds) {
  const std::vector<std::string> commands = shellCommands("## In the browser");
  ASSERT_EQ(commands.size(), 1U) << "the page is one command";
  static const Pattern install(
      R"re(sudo apt-get update && sudo apt-get install -y --no-install-recommends ([a-z0-9.+ -]+) && )re"
      R"re(npm ci --prefix web && cmake --workflow --preset web && python3 -m http.server -d build/web/site)re");
  const Match installs = install.match(commands[0]);
  ASSERT_TRUE(installs) << commands[0];
  const std::set<std::string> packages = wordsOf(installs[1]);
  EXPECT_EQ(packages.count("npm"), 1U);

  const std::set<std::string> ci = ciList("web_packages");
  EXPECT_FALSE(ci.empty()) << ".ci/run has no list web_packages=(...)";
  for (const std::string& package : ci) EXPECT_EQ(packages.count(package), 1U) << package << " is missing";
}

// `text` with every `from` replaced by `to`.
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  for (std::size_t at; (at = text.find(from)) != std::string_view::npos; text.remove_prefix(at + from.size())) {
    result += text.substr(0, at);
    result += to;
  }
  result += text;
  return result;
}

// A page as plain text, as far as a glossary needs it: the text lines and the
// arguments of .B and .I, without font changes, joined by blanks.
std::string pageText(const std::string& program) {
  std::string text;
  for (std::string line : readLines(std::string(TREE_MAN_DIR) + "/" + program + ".1")) {
    if (line.starts_with(".B ") || line.starts_with(".I "))
      line = line.substr(3);
    else if (line.starts_with(".") || line.starts_with("'"))
      continue;
    for (const std::string_view font : {"\\fB", "\\fI", "\\fP", "\\fR"}) line = replacedAll(line, font, "");
    line = replacedAll(replacedAll(line, "\\(aq", "'"), "\\-", "-");
    text += line + " ";
  }
  return text;
}

// Each word in the glossary is printed by the program it names and explained
// on that program's page with the same meaning; and no program prints a word
// in lower case that the glossary leaves out.
TEST(Readme, GlossaryExplainsEveryWordTheProgramsPrint) {
  std::map<std::string, std::string> outputs;
  for (const Example& example : examples()) outputs[example.program] = runOn(example.program, example.input).out;
  std::vector<std::string> words;
  for (const std::vector<std::string>& row : tableRows(section("### The words in the output"))) {
    ASSERT_GE(row.size(), 4U);
    const std::string word = unticked(row[0]);
    const std::string program = unticked(row[2]);
    SCOPED_TRACE(word);
    words.push_back(word);
    ASSERT_NE(findProgram(program), nullptr) << "the glossary names no program " << program;
    EXPECT_NE(outputs[program].find(word), std::string::npos) << program << " does not print it in its example";
    const std::string explanation = word + " (" + row[1];
    EXPECT_NE(pageText(program).find(explanation), std::string::npos)
        << "the page of " << program << " does not explain it as " << quoted(explanation);
  }
  ASSERT_FALSE(words.empty()) << "README has no glossary";
  // Longer words first, so that a word within another is not taken out of it.
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (auto& [program, output] : outputs) {
    std::string rest = output;
    for (const std::string& word : words) rest = replacedAll(rest, word, " ");
    EXPECT_TRUE(std::none_of(rest.begin(), rest.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        << program << " prints a word the glossary does not explain: " << quoted(rest);
  }
}

// `--` ends the options: README, --help and every page say so.
TEST(Documentation, SaysWhatADoubleDashDoes) {
  const std::vector<std::string>& lines = readme();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("argument `--` ends the options") != std::string::npos;
  }));
  for (const tree::Program* program : allPrograms()) {
    SCOPED_TRACE(program->name);
    EXPECT_NE(tree::usage(*program).find("An argument -- ends the options"), std::string::npos);
    const std::vector<std::string> page =
        readLines(std::string(TREE_MAN_DIR) + "/" + std::string(program->name) + ".1");
    const auto options = std::find(page.begin(), page.end(), ".SH OPTIONS");
    const auto end = std::find_if(options == page.end() ? options : options + 1, page.end(),
                                  [](const std::string& line) { return line.starts_with(".SH"); });
    EXPECT_NE(std::find(options, end, ".B \\-\\-"), end) << "OPTIONS has no entry for --";
  }
}

// The lines of the first table of `lines` whose first cell is `first`.
std::vector<std::string> rowsStartingWith(const std::vector<std::string>& lines, const std::string& first) {
  std::vector<std::string> found;
  for (const std::vector<std::string>& row : tableRows(lines))
    if (!row.empty() && row[0] == first) found.push_back(std::accumulate(row.begin(), row.end(), std::string(" ")));
  return found;
}

// The lines of a page's section `.SH NAME`, up to the next section.
std::vector<std::string> pageSection(const std::string& program, const std::string& name) {
  const std::vector<std::string> page = readLines(std::string(TREE_MAN_DIR) + "/" + program + ".1");
  const auto start = std::find(page.begin(), page.end(), ".SH " + name);
  if (start == page.end()) return {};
  const auto end = std::find_if(start + 1, page.end(), [](const std::string& line) { return line.starts_with(".SH"); });
  return {start + 1, end};
}

// Every argument the parser accepts (tree::kArguments) is named wherever the
// accepted arguments are listed: README's rules under "The programs", its
// table of exit statuses where status 2 refuses the others, every program's
// --help, and an entry of its own in every page's OPTIONS.
TEST(Documentation, ListsEveryArgumentThatIsAccepted) {
  const std::vector<std::string> programs = section("## The programs");
  std::string rules;  // the paragraph that says what is refused
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (programs[i].find("is refused") == std::string::npos) continue;
    std::size_t first = i;
    while (first > 0 && !programs[first - 1].empty()) --first;
    for (std::size_t at = first; at < programs.size() && !programs[at].empty(); ++at) rules += programs[at] + " ";
    break;
  }
  ASSERT_FALSE(rules.empty()) << "README does not say under \"The programs\" what is refused";
  const std::vector<std::string> refusing = rowsStartingWith(section("## Exit statuses"), "2");
  ASSERT_EQ(refusing.size(), 1U) << "no row for status 2 in README's table of exit statuses";
  for (const tree::Argument& argument : tree::kArguments) {
    const std::string name(argument.name);
    SCOPED_TRACE(name);
    const std::string ticked = "`" + name + "`";
    EXPECT_NE(rules.find(ticked), std::string::npos) << "README's rules leave it out: " << rules;
    EXPECT_NE(refusing.front().find(ticked), std::string::npos) << "the status table leaves it out";
    const Pattern named("(^|[\\s|\\[])" + literally(name) + "([\\s|\\].,]|$)");
    std::string roff = ".B ";
    for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    for (const tree::Program* program : allPrograms()) {
      SCOPED_TRACE(program->name);
      EXPECT_TRUE(named.search(tree::usage(*program))) << "--help leaves it out";
      const std::vector<std::string> options = pageSection(std::string(program->name), "OPTIONS");
      EXPECT_NE(std::find(options.begin(), options.end(), roff), options.end()) << "OPTIONS has no entry for it";
    }
  }
}

// The words the titles of the pictures use for the numbers in the boxes, as
// toolkit/show/dot.h writes them, one a line.
std::vector<std::string> pictureWords() {
  const tree::KeyOrder byDigits{tree::digitSum(tree::DigitSumRule::Signed), tree::Direction::Ascending,
                                tree::TieSide::TieRight};
  const tree::KeyOrder byValueOnce{tree::Value, tree::Direction::Ascending, tree::TieSide::TieReject};
  const std::string text = tree::dot::legend<tree::BalanceNode>({'a', byDigits, tree::DotMarks::None, true}) + "\n" +
                           tree::dot::legend<tree::HeightNode>({'a', byValueOnce});
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// README's section on pictures and every manual page quote each line a title
// of a picture may hold, and design.md's table of names defines `bal` in the
// words of the pictures and `balans` as its opposite.
TEST(Documentation, SaysWhatTheNumbersInThePicturesAre) {
  const std::vector<std::string> words = pictureWords();
  std::string pictures;
  for (const std::string& line : section("## Pictures of the trees")) pictures += line + " ";
  for (const std::string& line : words) {
    SCOPED_TRACE(line);
    EXPECT_NE(pictures.find("`" + line + "`"), std::string::npos) << "README does not quote it";
    for (const tree::Program* program : allPrograms()) {
      const std::string page = replacedAll(pageText(std::string(program->name)), "\\(pc", "\u00b7");
      EXPECT_NE(page.find(line), std::string::npos) << "the page of " << program->name << " does not quote it";
    }
  }
  const std::vector<std::string> design = readLines(std::string(TREE_SOURCE_DIR) + "/docs/design.md");
  const auto row = [&design](const std::string& name) {
    const std::vector<std::string> rows = rowsStartingWith(design, "`" + name + "`");
    return rows.empty() ? std::string() : rows.front();
  };
  const auto bal =
      std::find_if(words.begin(), words.end(), [](const std::string& w) { return w.starts_with("bal: "); });
  ASSERT_NE(bal, words.end()) << "no title line says what bal is";
  EXPECT_NE(row("bal").find(*bal), std::string::npos) << "design.md: " << row("bal");
  EXPECT_NE(row("balans").find("left height less right height, the opposite sign of `bal`"), std::string::npos)
      << "design.md: " << row("balans");
}

}  // namespace

namespace {

// The traces under "## Every insertion, step by step": each `$ echo "INPUT" |
// PROGRAM --steps` of a console block, and the lines after it up to the next
// prompt, are what the program writes, status 0; and the section shows at
// least one of each kind of line the trace promises.
TEST(Documentation, ShowsTracesTheProgramsWrite) {
  static const Pattern command(R"re(\$ echo "([^"]*)" \| (\S+) --steps)re");
  const std::vector<std::string> lines = section("## Every insertion, step by step");
  ASSERT_FALSE(lines.empty()) << "README has no section on --steps";
  std::string shownText;
  int commands = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Match match = command.match(lines[i]);
    if (!match) continue;
    ++commands;
    std::string shown;
    for (++i; i < lines.size() && !lines[i].starts_with("$ ") && lines[i] != "```"; ++i) shown += lines[i] + "\n";
    --i;
    SCOPED_TRACE(lines[i]);
    ProcessOptions options;
    options.input = match[1] + "\n";
    options.arguments = {"--steps"};
    const ProcessResult run = runProcess(programPath(match[2]), options);
    EXPECT_EQ(run.status, 0) << quoted(run.err);
    EXPECT_EQ(describeDifference(shown, run.out), "") << "for " << quoted(match[1]) << " | " << match[2];
    shownText += shown;
  }
  EXPECT_GT(commands, 0);
  for (const std::string_view word : {": root", "child of", "(key ", "bal=", "left h=", "case LL", "case RR", "case LR",
                                      "case RL", "rotate left at", "rotate right at"})
    EXPECT_NE(shownText.find(word), std::string::npos) << "no example shows " << word;
}

}  // namespace
