// The command line and the exit statuses that every program shares.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/programs.h"
#include "toolkit/run/program.h"

namespace {

using namespace tree;

// Checks the path a program shares with the others: its arguments are parsed into an Invocation,
// its body runs on a text in process, and what it wrote, its diagnostic and its exit status are
// compared. Two small programs defined here stand for a normal body and one that runs out of
// memory. The rest reads the help text back, split into paragraphs, to check its wording and line
// wrapping, and ends with the message for a refused argument. The parser skips the first argument
// as the program's name, so parsed puts one in front.
Invocation parsed(std::vector<const char*> args) {
  args.insert(args.begin(), "prog");
  return parseArguments(static_cast<int>(args.size()), args.data());
}

TEST(ParseArguments, HelpVersionAndRefusals) {
  using Kind = Invocation::Kind;
  EXPECT_EQ(parsed({}).kind, Kind::Run);
  EXPECT_EQ(parsed({"--"}).kind, Kind::Run);
  EXPECT_EQ(parsed({"--help"}).kind, Kind::Help);
  EXPECT_EQ(parsed({"--version"}).kind, Kind::Version);
  EXPECT_EQ(parsed({"--version", "--help"}).kind, Kind::Help);
  // --dot draws and --steps traces, each alone or the two together, in
  // either order; --help and --version win over both, before or after.
  struct Shows {
    std::vector<const char*> args;
    bool dot;
    bool steps;
  };
  // A repeated option is accepted and means the same as one, and a closing -- changes nothing.
  for (const Shows& row : std::vector<Shows>{{{}, false, false},
                                             {{"--dot"}, true, false},
                                             {{"--dot", "--"}, true, false},
                                             {{"--steps"}, false, true},
                                             {{"--steps", "--dot"}, true, true},
                                             {{"--dot", "--steps", "--"}, true, true},
                                             {{"--steps", "--steps"}, false, true}}) {
    const Invocation invocation = parsed(row.args);
    EXPECT_EQ(invocation.kind, Kind::Run);
    EXPECT_EQ(invocation.shown.dot, row.dot);
    EXPECT_EQ(invocation.shown.steps, row.steps);
  }
  EXPECT_EQ(parsed({"--dot", "--help"}).kind, Kind::Help);
  EXPECT_EQ(parsed({"--version", "--dot"}).kind, Kind::Version);
  EXPECT_EQ(parsed({"--steps", "--help"}).kind, Kind::Help);
  EXPECT_EQ(parsed({"--version", "--steps", "--dot"}).kind, Kind::Version);
  struct Row {
    std::vector<const char*> args;
    std::string refused;
  };
  // One bad argument refuses the whole line, even after --help. Nothing may follow --, so an
  // option that is valid before it is refused after it. Options must be spelled in full, and an
  // empty argument is refused as well, which is why the kind is checked apart from the text.
  const std::vector<Row> rows = {{{"-h"}, "-h"},
                                 {{"5"}, "5"},
                                 {{"--help", "x"}, "x"},
                                 {{"--", "--help"}, "--help"},
                                 {{""}, ""},
                                 {{"--hel"}, "--hel"},
                                 {{"--dot", "x"}, "x"},
                                 {{"--", "--dot"}, "--dot"},
                                 {{"--dots"}, "--dots"},
                                 {{"--steps", "x"}, "x"},
                                 {{"--", "--steps"}, "--steps"},
                                 {{"--step"}, "--step"}};
  for (const Row& row : rows) {
    const Invocation invocation = parsed(row.args);
    EXPECT_EQ(invocation.kind, Kind::Refused);
    EXPECT_EQ(invocation.refused, row.refused);
  }
}

// Returns 1, not 0, so that the tests can tell the body's own status from a default; it must equal
// the last field of kEcho, which the help text states as the normal status.
int echoCount(Input& in, Output& out) {
  std::int32_t count = 0;
  readUntilZero(in, [&](std::int32_t) { ++count; });
  writeInt(out, count);
  return 1;
}

// Writes before it throws, so that the test can see that none of this text is delivered once
// memory runs out.
int exhaustMemory(Input&, Output& out) {
  writeText(out, "partial");
  throw std::bad_alloc();
}

constexpr Program kEcho{
    "echo-count", echoCount, ListForm::ZeroTerminated, "4 9 0", "Prints how many values it read.", 1};
constexpr Program kHungry{"hungry", exhaustMemory, ListForm::Counted, "1 2", "Runs out of memory.", 0};

TEST(RunInProcess, SettlesStatusAndDiagnostic) {
  // The word after the 0 is not a number, yet the status stays normal: reading stops at the 0.
  const RunResult normal = runInProcess(kEcho, "4 9 0 junk");
  EXPECT_EQ(normal.out, "2");
  EXPECT_EQ(normal.err, "");
  EXPECT_EQ(normal.status, 1);

  // Without the 0 the body still runs to its end and its output is kept, but the malformed-input
  // status replaces the 1 it returned.
  const RunResult early = runInProcess(kEcho, "4 9");
  EXPECT_EQ(early.out, "2");
  EXPECT_EQ(early.err, "echo-count: input ended before the terminating 0 (after 2 values)\n");
  EXPECT_EQ(early.status, kExitMalformedInput);

  const RunResult hungry = runInProcess(kHungry, "1 2");
  EXPECT_EQ(hungry.out, "");
  EXPECT_EQ(hungry.err, "hungry: out of memory\n");
  EXPECT_EQ(hungry.status, kExitFailure);
}

TEST(Usage, NamesInputExampleOutputStatusesAndManual) {
  const std::string text = usage(kEcho);
  // rfind from position 0 can match only at the start, so this asks whether the text begins with
  // these lines.
  EXPECT_EQ(
      text.rfind("Usage: echo-count < FILE\n   or: COMMAND | echo-count\n   or: echo-count --help | --version\n", 0),
      0U);
  EXPECT_NE(text.find("up to the first 0"), std::string::npos);
  EXPECT_NE(text.find("Example: echo \"4 9 0\" | echo-count\n"), std::string::npos);
  EXPECT_NE(text.find("Prints how many values it read."), std::string::npos);
  EXPECT_NE(text.find("Exit status: 1 after a normal run; 2 "), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n\nFull documentation: man echo-count\n")) << text;
  EXPECT_EQ(versionLine(kEcho).rfind("echo-count ", 0), 0U);
}

// What ends a list with status 2 differs by form: for the program whose list
// a word may end, a word is a normal end and not among the faults.
TEST(Usage, StatusTwoFollowsTheProgramsOwnListForm) {
  struct Row {
    ListForm form;
    std::string endsEarly;
  };
  const std::vector<Row> rows = {
      {ListForm::ZeroTerminated, "2 if the input ended before the 0, or held a word that is not a number"},
      {ListForm::ZeroTerminatedOrBadToken, "2 if the input ended before the 0 or such a word, or held a number"},
      {ListForm::Counted, "2 if the input ended before the n-th value, or held a word that is not a number"},
  };
  for (const Row& row : rows) {
    Program program = kEcho;
    program.form = row.form;
    std::string text = usage(program);
    // The help text is wrapped, so a line break may fall inside an expected phrase; as spaces, the
    // breaks no longer hide it from find.
    for (char& c : text)
      if (c == '\n') c = ' ';
    EXPECT_NE(text.find(row.endsEarly), std::string::npos) << text;
    EXPECT_NE(text.find("if an argument was refused; 3 if the output could not be written"), std::string::npos) << text;
  }
}

// The text between blank lines, each paragraph split into its lines.
std::vector<std::vector<std::string>> paragraphsOf(const std::string& text) {
  // Starts with one empty paragraph so that back() is valid for the first line. Each blank line
  // opens another, so two in a row leave an empty paragraph between them, and text after the last
  // newline is dropped.
  std::vector<std::vector<std::string>> paragraphs(1);
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    if (line.empty())
      paragraphs.emplace_back();
    else
      paragraphs.back().push_back(line);
  }
  return paragraphs;
}

// The paragraph on what the program prints, as --help wraps it.
std::string printsAs(std::string_view prints) {
  Program program = kEcho;
  program.prints = prints;
  const auto paragraphs = paragraphsOf(usage(program));
  std::string lines;
  // Puts back the newline that the split removed, so that the expected texts show where each line
  // ends.
  for (const std::string& line : paragraphs.at(1)) lines += line + "\n";
  return lines;
}

// A word goes on the line while the line stays within 79 columns, and only
// a word longer than a whole line makes it longer.
TEST(Usage, WrapsAtSeventyNineColumns) {
  const std::string x39(39, 'x');
  const std::string y39(39, 'y');
  const std::string x40(40, 'x');
  const std::string w100(100, 'w');
  // 39 + 1 + 39 is 79, which still fits; in the next case 40 + 1 + 39 is 80, so the second word
  // moves down and leaves room for the z.
  EXPECT_EQ(printsAs(x39 + " " + y39 + " z"), x39 + " " + y39 + "\nz\n");  // exactly 79
  EXPECT_EQ(printsAs(x40 + " " + y39 + " z"), x40 + "\n" + y39 + " z\n");  // 80 would pass
  EXPECT_EQ(printsAs("a " + w100 + " b"), "a\n" + w100 + "\nb\n");
  EXPECT_EQ(printsAs("one two"), "one two\n");
}

// Every program's --help: no line passes 79 columns, and in the wrapped
// paragraphs (all but the first, laid out by hand, and the last) a line ends
// only where the next word would not fit on it.
TEST(Usage, EveryProgramsHelpFitsAndFillsItsLines) {
  for (const Program* program : treetest::allPrograms()) {
    SCOPED_TRACE(program->name);
    const std::string text = usage(*program);
    const auto paragraphs = paragraphsOf(text);
    ASSERT_GE(paragraphs.size(), 3U);
    for (const auto& paragraph : paragraphs)
      for (const std::string& line : paragraph) EXPECT_LE(line.size(), 79U) << line;
    // Written as p + 1 < size, the bound leaves out the last paragraph without subtracting from an
    // unsigned size; the loop on lines does the same, since a paragraph's last line may be short.
    for (std::size_t p = 1; p + 1 < paragraphs.size(); ++p) {
      const std::vector<std::string>& lines = paragraphs[p];
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // The first word of the following line, or that whole line when it holds no space.
        const std::size_t nextWord =
            lines[i + 1].find(' ') == std::string::npos ? lines[i + 1].size() : lines[i + 1].find(' ');
        // The 1 is the space before the word: after a line of 70 a word of 8 would make 79 and
        // should have stayed on it, while a word of 9 makes 80 and rightly wraps.
        EXPECT_GT(lines[i].size() + 1 + nextWord, 79U) << "\"" << lines[i] << "\" could take the next word";
      }
    }
  }
}

TEST(Refusal, QuotesTheArgumentOnOneLineAndPointsToStandardInput) {
  EXPECT_EQ(refusal(kEcho, "list.txt"),
            "echo-count: unexpected argument 'list.txt'\n"
            "The list is read from standard input: try 'echo-count < FILE'.\n"
            "Try 'echo-count --help' for more information.\n");
  const std::string hostile = refusal(kEcho, "x\ny\x1b[31m'\\\xff");
  // The newline, the escape byte and the byte 0xff become \x and two hex digits, and the quote and
  // backslash get a backslash in front. The cut ends at the first real newline, so an argument's
  // newline written as it is would shorten the line and fail the comparison.
  EXPECT_EQ(hostile.substr(0, hostile.find('\n') + 1),
            "echo-count: unexpected argument 'x\\x0ay\\x1b[31m\\'\\\\\\xff'\n");
}

}  // namespace
