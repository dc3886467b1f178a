// The command line and the exit statuses that every program shares.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "toolkit/program.h"

namespace {

using namespace tree;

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
  struct Row {
    std::vector<const char*> args;
    std::string refused;
  };
  const std::vector<Row> rows = {
      {{"-h"}, "-h"}, {{"5"}, "5"},        {{"--help", "x"}, "x"}, {{"--", "--help"}, "--help"},
      {{""}, ""},     {{"--hel"}, "--hel"}};
  for (const Row& row : rows) {
    const Invocation invocation = parsed(row.args);
    EXPECT_EQ(invocation.kind, Kind::Refused);
    EXPECT_EQ(invocation.refused, row.refused);
  }
}

int echoCount(Input& in, Output& out) {
  std::int32_t count = 0;
  readUntilZero(in, [&](std::int32_t) { ++count; });
  writeInt(out, count);
  return 1;
}

int exhaustMemory(Input&, Output& out) {
  writeText(out, "partial");
  throw std::bad_alloc();
}

constexpr Program kEcho{
    "echo-count", echoCount, ListForm::ZeroTerminated, "4 9 0", "Prints how many values it read.", 1};
constexpr Program kHungry{"hungry", exhaustMemory, ListForm::Counted, "1 2", "Runs out of memory.", 0};

TEST(RunInProcess, SettlesStatusAndDiagnostic) {
  const RunResult normal = runInProcess(kEcho, "4 9 0 junk");
  EXPECT_EQ(normal.out, "2");
  EXPECT_EQ(normal.err, "");
  EXPECT_EQ(normal.status, 1);

  const RunResult early = runInProcess(kEcho, "4 9");
  EXPECT_EQ(early.out, "2");
  EXPECT_EQ(early.err, "echo-count: input ended before the terminating 0 (after 2 values)\n");
  EXPECT_EQ(early.status, kExitMalformedInput);

  const RunResult hungry = runInProcess(kHungry, "1 2");
  EXPECT_EQ(hungry.out, "");
  EXPECT_EQ(hungry.err, "hungry: out of memory\n");
  EXPECT_EQ(hungry.status, kExitFailure);
}

TEST(Usage, NamesInputExampleOutputAndStatuses) {
  const std::string text = usage(kEcho);
  EXPECT_EQ(text.rfind("Usage: echo-count [--help] [--version]\n", 0), 0U);
  EXPECT_NE(text.find("up to the first 0"), std::string::npos);
  EXPECT_NE(text.find("Example: echo \"4 9 0\" | echo-count\n"), std::string::npos);
  EXPECT_NE(text.find("Prints how many values it read."), std::string::npos);
  EXPECT_NE(text.find("Exit status: 1 after a normal run; 2 "), std::string::npos);
  EXPECT_EQ(versionLine(kEcho).rfind("echo-count ", 0), 0U);
}

}  // namespace
