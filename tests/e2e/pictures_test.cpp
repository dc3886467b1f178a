// The pictures README shows (docs/dot-*.svg): docs/render_example.sh makes
// them, run bare or with its folders named, they are those that the programs
// and Graphviz make today, and README shows each beside the command that
// makes it.
//
// Built where dot was found when the build was configured.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/show.h"

namespace {

using namespace treetest;

#ifdef TREE_DOT

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The version line dot writes into an SVG, or that `dot -V` prints.
std::string graphvizVersion(const std::string& text) {
  std::smatch match;
  return std::regex_search(text, match, std::regex("graphviz version [^\n]*")) ? match.str() : "";
}

const std::string& installedGraphviz() {
  static const std::string version = [] {
    ProcessOptions options;
    options.arguments = {"-V"};
    return graphvizVersion(runProcess(TREE_DOT, options).err);
  }();
  return version;
}

// The names of the pictures kept in docs/.
std::set<std::string> keptPictures() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TREE_DOCS_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("dot-") && name.ends_with(".svg")) names.insert(name);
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
TEST(DotPictures, ReadmeShowsEachPictureAfterTheCommandThatMakesIt) {
  std::ifstream readme(TREE_SOURCE_DIR "/README.md");
  static const std::regex command(R"re(echo "([^"]*)" \| (?:build/default/bin/)?(\S+) --dot \| dot -Tsvg)re");
  static const std::regex image(R"re(!\[[^\]]*\]\(docs/(dot-[a-z]+\.svg)\))re");
  bool inside = false;
  std::string input;
  std::string program;
  std::set<std::string> shown;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) inside = line == "## Pictures of the trees";
    if (!inside) continue;
    std::smatch match;
    if (std::regex_search(line, match, command)) {
      input = match[1].str();
      program = match[2].str();
    }
    if (!std::regex_search(line, match, image)) continue;
    const std::string name = match[1].str();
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
  EXPECT_EQ(shown, keptPictures()) << "README shows other pictures than docs/ keeps";
}

#else

TEST(DotPictures, LeftOutWithoutDot) { GTEST_SKIP() << "dot was not found when the build was configured"; }

#endif

}  // namespace
