// The pictures README shows (docs/dot-*.svg, and the strip of steps
// docs/steps.dot*.svg): docs/render_example.sh makes them, run bare or with
// its folders named, they are those that the programs and Graphviz make
// today, and README shows each beside the command that makes it.
//
// Built where dot was found when the build was configured.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"
#include "toolkit/run/program.h"

namespace {

using namespace treetest;

#ifdef TREE_DOT

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The version line dot writes into an SVG, or that `dot -V` prints.
std::string graphvizVersion(const std::string& text) {
  const Match match = Pattern("graphviz version [^\n]*").search(text);
  return match ? match.str() : "";
}

const std::string& installedGraphviz() {
  static const std::string version = [] {
    ProcessOptions options;
    options.arguments = {"-V"};
    return graphvizVersion(runProcess(TREE_DOT, options).err);
  }();
  return version;
}

// The names of the pictures kept in docs/ whose names start with `prefix`:
// "dot-" for those of --dot, "steps.dot" for the strip, or "" for all.
std::set<std::string> keptPictures(std::string_view prefix = "") {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TREE_DOCS_DIR)) {
    const std::string name = entry.path().filename().string();
    if ((name.starts_with("dot-") || name.starts_with("steps.dot")) && name.starts_with(prefix) &&
        name.ends_with(".svg"))
      names.insert(name);
  }
  return names;
}

// A new empty folder of the test's own.
std::filesystem::path freshFolder(const std::string& name) {
  std::string pattern = testing::TempDir() + name + "-XXXXXX";
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

// The pictures that the script made in `folder`, each against the one kept in
// docs/: the same set, and byte for byte where the same Graphviz made both
// (another lays the same graph out otherwise).
void expectTheKeptPictures(const std::filesystem::path& folder) {
  std::set<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".svg")) continue;
    made.insert(name);
    const std::string kept = fileText(std::string(TREE_DOCS_DIR) + "/" + name);
    if (graphvizVersion(kept) != installedGraphviz()) continue;
    EXPECT_EQ(describeDifference(kept, fileText(entry.path().string())), "")
        << "docs/" << name << " is out of date: build the target dot_pictures";
  }
  EXPECT_EQ(made, keptPictures()) << "the script makes other pictures than docs/ keeps";
}

TEST(DotPictures, TheKeptPicturesAreTheScriptsOwn) {
  ASSERT_FALSE(keptPictures().empty()) << "no docs/dot-*.svg";
  const std::filesystem::path folder = freshFolder("pictures");
  ProcessOptions options;
  options.arguments = {TREE_DOCS_DIR "/render_example.sh", TREE_PROGRAM_DIR, folder.string(), TREE_DOT};
  const ProcessResult result = runProcess("/bin/sh", options);
  ASSERT_EQ(result.status, 0) << treetest::quoted(result.err);
  EXPECT_EQ(result.err, "");
  expectTheKeptPictures(folder);
  std::filesystem::remove_all(folder);
}

// Run with no arguments from anywhere, the script takes the programs from
// build/default/bin beside docs/ and writes into docs/: here a copy of the
// script in a tree of its own, whose build/default/bin is this build's.
TEST(DotPictures, TheScriptRunsBare) {
  const std::filesystem::path tree = freshFolder("bare");
  std::filesystem::create_directories(tree / "docs");
  std::filesystem::create_directories(tree / "build" / "default");
  std::filesystem::copy_file(TREE_DOCS_DIR "/render_example.sh", tree / "docs" / "render_example.sh");
  std::filesystem::create_directory_symlink(TREE_PROGRAM_DIR, tree / "build" / "default" / "bin");
  ProcessOptions options;
  options.arguments = {(tree / "docs" / "render_example.sh").string()};
  const std::string dotFolder = std::filesystem::path(TREE_DOT).parent_path().string();
  options.environment = {"PATH=" + dotFolder + ":/usr/bin:/bin"};
  const ProcessResult result = runProcess("/bin/sh", options);
  ASSERT_EQ(result.status, 0) << treetest::quoted(result.err);
  EXPECT_EQ(result.err, "");
  std::filesystem::remove(tree / "docs" / "render_example.sh");
  expectTheKeptPictures(tree / "docs");
  std::filesystem::remove_all(tree);
}

// Under "## Pictures of the trees" each kept picture is shown once, after a
// command `echo "INPUT" | PROGRAM --dot | dot -Tsvg ...` that makes it.
// The lines of README's section `heading`, up to the next "## ".
std::vector<std::string> readmeSection(const std::string& heading) {
  std::ifstream readme(TREE_SOURCE_DIR "/README.md");
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) inside = line == heading;
    if (inside) lines.push_back(line);
  }
  return lines;
}

TEST(DotPictures, ReadmeShowsEachPictureAfterTheCommandThatMakesIt) {
  static const Pattern command(R"re(echo "([^"]*)" \| (?:build/default/bin/)?(\S+) --dot \| dot -Tsvg)re");
  static const Pattern image(R"re(!\[[^\]]*\]\(docs/(dot-[a-z]+\.svg)\))re");
  std::string input;
  std::string program;
  std::set<std::string> shown;
  for (const std::string& line : readmeSection("## Pictures of the trees")) {
    if (const Match match = command.search(line)) {
      input = match[1];
      program = match[2];
    }
    const Match pictured = image.search(line);
    if (!pictured) continue;
    const std::string& name = pictured[1];
    SCOPED_TRACE(name);
    EXPECT_TRUE(shown.insert(name).second) << "shown twice";
    ASSERT_FALSE(program.empty()) << "no command before the picture";
    const tree::Program* shownProgram = findProgram(program);
    ASSERT_NE(shownProgram, nullptr) << program << " is no program";
    const std::string kept = fileText(std::string(TREE_DOCS_DIR) + "/" + name);
    if (graphvizVersion(kept) != installedGraphviz()) continue;
    const tree::RunResult graph = tree::runInProcess(*shownProgram, input + "\n", true);
    ProcessOptions options;
    options.input = graph.out;
    options.arguments = {"-Tsvg"};
    EXPECT_EQ(describeDifference(kept, runProcess(TREE_DOT, options).out), "")
        << "README's command before the picture draws another: echo \"" << input << "\" | " << program;
    program.clear();
  }
  EXPECT_EQ(shown, keptPictures("dot-")) << "README shows other pictures than docs/ keeps";
}

// Under "## Every insertion, step by step" the strip shows every picture of
// the steps, in order, after a command `echo "INPUT" | PROGRAM --steps --dot
// > steps.dot` whose stream has a graph for each, labelled with the step.
TEST(DotPictures, ReadmeShowsTheStripOfSteps) {
  static const Pattern command(R"re(echo "([^"]*)" \| (?:build/default/bin/)?(\S+) --steps --dot > steps\.dot)re");
  static const Pattern image(R"re(!\[[^\]]*\]\(docs/(steps\.dot(?:\.\d+)?\.svg)\))re");
  std::string input;
  std::string program;
  std::vector<std::string> shown;
  for (const std::string& line : readmeSection("## Every insertion, step by step")) {
    if (const Match match = command.search(line)) {
      input = match[1];
      program = match[2];
    }
    if (const Match pictured = image.search(line)) shown.push_back(pictured[1]);
  }
  const tree::Program* shownProgram = findProgram(program);
  ASSERT_NE(shownProgram, nullptr) << "no command for the strip";
  const tree::RunResult stream =
      tree::runInProcess(*shownProgram, input + "\n", tree::Shown{.dot = true, .steps = true});
  std::vector<std::string> expected;
  for (std::size_t at = stream.out.find("digraph "); at != std::string::npos; at = stream.out.find("digraph ", at + 1))
    expected.push_back(expected.empty() ? "steps.dot.svg"
                                        : "steps.dot." + std::to_string(expected.size() + 1) + ".svg");
  EXPECT_EQ(shown, expected) << "the strip is not every step in order";
  EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), keptPictures("steps.dot"));
}

#else

TEST(DotPictures, LeftOutWithoutDot) { GTEST_SKIP() << "dot was not found when the build was configured"; }

#endif

}  // namespace
