// Runs every row of the end-to-end tables (tests/e2e/*.cases) against the
// built executable and, unless a row says otherwise, in-process as well.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/cases.h"
#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"
#include "toolkit/run/program.h"

namespace {

using namespace treetest;

// Serves both runs of a row, with `how` telling them apart in the trace. The checks are EXPECTs,
// so one call reports differences in output, status and standard error together.
void expectOutcome(const Case& c, const std::string& how, const std::string& out, const std::string& err, int status) {
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + " (" + how + ")");
  // For any other kind of standard output the row's expected text is not compared.
  if (c.stdoutKind == StdoutKind::Capture) {
    const std::string difference = describeDifference(c.out, out);
    EXPECT_TRUE(difference.empty()) << "standard output differs: " << difference;
  }
  EXPECT_EQ(status, c.status) << "standard error: " << quoted(err);
  if (c.errPattern) {
    EXPECT_TRUE(Pattern(*c.errPattern).match(err))
        << "standard error " << quoted(err) << " does not match " << quoted(*c.errPattern);
  } else {
    // A row that gives neither a pattern nor a text demands an empty standard error.
    const std::string difference = describeDifference(c.err.value_or(""), err);
    EXPECT_TRUE(difference.empty()) << "standard error differs: " << difference;
  }
}

class TableCase : public testing::Test {
 public:
  explicit TableCase(Case c) : case_(std::move(c)) {}
  void TestBody() override {
    ProcessOptions options;
    options.input = case_.input;
    options.stdoutKind = case_.stdoutKind;
    options.arguments = case_.arguments;
    const ProcessResult process = runProcess(programPath(case_.program), options);
    // A fatal failure leaves TestBody, so after a death by signal neither the comparison nor the
    // in-process run takes place.
    ASSERT_EQ(process.signal, 0) << "killed by signal " << process.signal
                                 << "; standard error: " << quoted(process.err);
    expectOutcome(case_, "executable", process.out, process.err, process.status);
    if (case_.processOnly) return;
    const tree::Program* program = findProgram(case_.program);
    ASSERT_NE(program, nullptr) << "no program " << case_.program;
    // In process, a run can be shown only as the arguments that ask for a run (--dot, --steps) ask.
    std::vector<const char*> argv = {"program"};
    for (const std::string& argument : case_.arguments) argv.push_back(argument.c_str());
    const tree::Invocation invocation = tree::parseArguments(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(invocation.kind, tree::Invocation::Kind::Run) << "a row with other arguments must be process-only";
    const tree::RunResult run = tree::runInProcess(*program, case_.input, invocation.shown);
    expectOutcome(case_, "in-process", run.out, run.err, run.status);
  }

 private:
  Case case_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::set<std::string> names;
  for (Case& c : loadCases(TREE_CASES_DIR)) {
    const std::string suite = testName(c.program);
    std::string name = testName(c.name);
    if (!names.insert(suite + "." + name).second) name += "_line" + std::to_string(c.line);
    names.insert(suite + "." + name);
    // Copied out first because the lambda's capture moves from c, and the order in which the
    // call's arguments are evaluated is not fixed.
    const std::string file = c.file;
    const int line = c.line;
    // Registration has to come before RUN_ALL_TESTS. The factory copies its row into each test
    // instead of moving it, so it can be called again when tests are repeated; GoogleTest deletes
    // the test it returns.
    testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(), line,
                          [c = std::move(c)]() -> testing::Test* { return new TableCase(c); });
  }
  return RUN_ALL_TESTS();
}
