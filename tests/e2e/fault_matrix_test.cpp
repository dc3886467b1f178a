// Every registered program against one table of input shapes: lists that end
// early, words and out-of-range numbers where numbers belong, and odd spellings
// of the end. Each row is written once and shaped by the program's list form.
// Whatever ended the list, standard output must be what the program prints for
// the well-formed list cut where the reading stopped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/lists.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;
using tree::ListForm;

// How the list ended.
enum class Ending {
  Normal,     // the list ended as it should; anything after it is never read
  Malformed,  // input ended early or a number was out of range: status 2
  BadToken,   // a word where a number belongs: the normal end for ZeroTerminatedOrBadToken, else status 2
};

struct Row {
  std::string name;
  std::string input;
  std::vector<std::int32_t> read;  // the values handed on before the list ended
  Ending ending;
};

std::vector<Row> rowsFor(ListForm form) {
  const bool counted = form == ListForm::Counted;
  // `values` as the list body; a counted list is announced with `count`
  // values, a zero-terminated one gets `end` (usually nothing: no 0).
  const auto list = [counted](const std::string& values, int count, const std::string& end = "") {
    return counted ? std::to_string(count) + " " + values : values + end;
  };
  std::vector<Row> rows{
      {"empty input", "", {}, Ending::Malformed},
      {"only white space", " \t\n\v\f\r  \n", {}, Ending::Malformed},
      {"list cut after the last digit", list("5 7", 3), {5, 7}, Ending::Malformed},
      {"list cut after white space", list("5 7", 3) + " \n", {5, 7}, Ending::Malformed},
      {"one value and no more", list("-12", 2), {-12}, Ending::Malformed},
      {"word before the list", counted ? "x 2 5 7" : "x 5 7 0", {}, Ending::BadToken},
      {"word as the first value", list("x 5 7", 3, " 0"), {}, Ending::BadToken},
      {"word in the middle", list("5 x 7", 3, " 0"), {5}, Ending::BadToken},
      {"word at the end", list("5 7 x", 3), {5, 7}, Ending::BadToken},
      {"word straight after a number", list("5 7x 9", 3, " 0"), {5, 7}, Ending::BadToken},
      {"minus sign without digits", list("5 - 4", 3, " 0"), {5}, Ending::BadToken},
      {"plus sign at the end of input", list("5 +", 2), {5}, Ending::BadToken},
      {"NUL byte where a number belongs", list(std::string("5 \0 7", 5), 3, " 0"), {5}, Ending::BadToken},
      {"just above the 32-bit range", list("5 2147483648 7", 3, " 0"), {5}, Ending::Malformed},
      {"just below the 32-bit range", list("5 -2147483649 7", 3, " 0"), {5}, Ending::Malformed},
      {"far above the 32-bit range", list("5 7 123456789012345678901234567890", 4, " 0"), {5, 7}, Ending::Malformed},
      {"far below the 32-bit range", list("-99999999999999999999 5", 2, " 0"), {}, Ending::Malformed},
      {"out of range in place of the count", counted ? "4294967298 5 7" : "4294967298 0", {}, Ending::Malformed},
      {"both ends of the 32-bit range",
       list("2147483647 -2147483648", 2, " 0"),
       {INT32_MAX, INT32_MIN},
       Ending::Normal},
      {"largest count, three values", "2147483647 5 7 9",
       counted ? std::vector{5, 7, 9} : std::vector{INT32_MAX, 5, 7, 9}, Ending::Malformed},
      {"negative count", counted ? "-3 5 7" : "-3 5 7 0", counted ? std::vector<std::int32_t>{} : std::vector{-3, 5, 7},
       Ending::Normal},
      {"most negative count", counted ? "-2147483648 5" : "-2147483648 0",
       counted ? std::vector<std::int32_t>{} : std::vector{INT32_MIN}, Ending::Normal},
      {"zero list", "0 5 7 0", {}, Ending::Normal},
      {"words after the list", list("5 7", 2, " 0") + " x y", {5, 7}, Ending::Normal},
      {"numbers after the list", list("5 7", 2, " 0") + " 9 11 0", {5, 7}, Ending::Normal},
      {"out-of-range number after the list", list("5 7", 2, " 0") + " 99999999999", {5, 7}, Ending::Normal},
      {"sign straight after a number", list("3-1+4", 3, " 0"), {3, -1, 4}, Ending::Normal},
      {"signed values", list("+5 -7", 2, " 0"), {5, -7}, Ending::Normal},
      {"leading zeros", list("007 -0012", 2, " 0"), {7, -12}, Ending::Normal},
  };
  // The end written as -0, +0 and 00: for a counted list, the count.
  for (const char* zero : {"-0", "+0", "00"})
    rows.push_back({std::string("end written as ") + zero,
                    counted ? std::string(zero) + " 5 7" : std::string("5 7 ") + zero + " 9 0",
                    counted ? std::vector<std::int32_t>{} : std::vector{5, 7}, Ending::Normal});
  return rows;
}

void expectOutcome(const tree::Program& program, const Row& row, const std::string& expectedOut, const std::string& out,
                   const std::string& err, int status) {
  const std::string name(program.name);
  const bool malformed = row.ending == Ending::Malformed ||
                         (row.ending == Ending::BadToken && program.form != ListForm::ZeroTerminatedOrBadToken);
  EXPECT_EQ(describeDifference(expectedOut, out), "") << "standard output differs";
  if (malformed) {
    EXPECT_EQ(status, tree::kExitMalformedInput) << "standard error: " << treetest::quoted(err);
    EXPECT_TRUE(isOneDiagnosticLine(err, name)) << treetest::quoted(err);
    const std::string after = afterValues(row.read.size());
    EXPECT_TRUE(err.size() >= after.size() && err.compare(err.size() - after.size(), after.size(), after) == 0)
        << treetest::quoted(err) << " should end with " << treetest::quoted(after);
  } else {
    EXPECT_EQ(status, program.normalStatus) << "standard error: " << treetest::quoted(err);
    EXPECT_EQ(err, "");
  }
}

class FaultMatrix : public testing::TestWithParam<const tree::Program*> {};

TEST_P(FaultMatrix, OutputIsThatOfTheListCutWhereReadingStopped) {
  const tree::Program& program = *GetParam();
  const std::string path = programPath(std::string(program.name));
  for (const Row& row : rowsFor(program.form)) {
    SCOPED_TRACE(row.name + ": input " + treetest::quoted(row.input));
    const std::string cut = listOf(program.form, row.read);
    const tree::RunResult reference = tree::runInProcess(program, cut);
    ASSERT_EQ(reference.status, program.normalStatus)
        << "well-formed " << treetest::quoted(cut) << ": " << treetest::quoted(reference.err);
    ASSERT_EQ(reference.err, "") << "well-formed " << treetest::quoted(cut);

    ProcessOptions options;
    options.input = cut;
    const ProcessResult cutProcess = runProcess(path, options);
    EXPECT_EQ(describeDifference(reference.out, cutProcess.out), "")
        << "well-formed " << treetest::quoted(cut) << ": executable and in-process differ";

    const tree::RunResult inProcess = tree::runInProcess(program, row.input);
    {
      SCOPED_TRACE("in-process");
      expectOutcome(program, row, reference.out, inProcess.out, inProcess.err, inProcess.status);
    }
    options.input = row.input;
    const ProcessResult process = runProcess(path, options);
    ASSERT_EQ(process.signal, 0) << "killed by signal; standard error: " << treetest::quoted(process.err);
    {
      SCOPED_TRACE("executable");
      expectOutcome(program, row, reference.out, process.out, process.err, process.status);
      EXPECT_EQ(process.err, inProcess.err) << "executable and in-process report differently";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, FaultMatrix, testing::ValuesIn(allPrograms()), ProgramTestName());

}  // namespace
