/*
 * Case tables are read line by line into one flat list, in the order of their sorted paths. A
 * `case` line opens an entry, and the keyword lines after it fill that entry until the next one.
 * Quoted arguments are decoded on the way, and a syntax error throws with the file and line, so
 * one bad table stops the whole load.
 */
#include "tests/support/cases.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace treetest {
namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The size test matters for a lone quote, which is both the first and the last character. The loop
// leaves out both outer quotes.
std::string unquote(const std::string& text, const std::string& file, int line) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') fail(file, line, "expected a quoted string");
  std::string value;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      value += c;
      continue;
    }
    // Steps to the character after the backslash. In "\" that is the closing quote, which can't be
    // escaped away, so the string is refused.
    if (++i + 1 >= text.size()) fail(file, line, "escape at end of string");
    switch (text[i]) {
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'r':
        value += '\r';
        break;
      case 'v':
        value += '\v';
        break;
      case 'f':
        value += '\f';
        break;
      case '\\':
        value += '\\';
        break;
      case '"':
        value += '"';
        break;
      case 'x': {
        // With "\x41" the digits 4 and 1 give 4 * 16 + 1 = 65, the letter A. In "\x4" the second
        // digit would be the closing quote, which hexDigit turns into -1, so it fails.
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) fail(file, line, "bad \\x escape");
        value += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        fail(file, line, std::string("unknown escape \\") + text[i]);
    }
  }
  return value;
}

}  // namespace

std::vector<Case> loadCases(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".cases") files.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps the order of the cases the same from
  // run to run.
  std::sort(files.begin(), files.end());

  std::vector<Case> cases;
  for (const auto& path : files) {
    std::ifstream stream(path);
    const std::string file = path.filename().string();
    const std::string program = path.stem().string();
    std::string text;
    int lineNumber = 0;
    // Starts null for each file, so a keyword before the first `case` is an error and can't alter
    // the last case of the previous table.
    Case* current = nullptr;
    while (std::getline(stream, text)) {
      ++lineNumber;
      const auto start = text.find_first_not_of(" \t");
      if (start == std::string::npos || text[start] == '#') continue;
      text = text.substr(start);
      // The line `in "3 2"` splits into the keyword `in` and the rest `"3 2"`. The rest is then
      // trimmed at its end, because unquote needs the closing quote to be the last character.
      const auto space = text.find(' ');
      const std::string keyword = text.substr(0, space);
      std::string rest = space == std::string::npos ? "" : text.substr(text.find_first_not_of(' ', space));
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
      if (keyword == "case") {
        cases.push_back(Case{});
        // Growing the vector may move its elements, so the pointer is taken afresh after each
        // push.
        current = &cases.back();
        current->program = program;
        current->name = rest;
        current->file = file;
        current->line = lineNumber;
        continue;
      }
      if (current == nullptr) fail(file, lineNumber, "`" + keyword + "` before the first case");
      if (keyword == "in") {
        current->input += unquote(rest, file, lineNumber);
      } else if (keyword == "out") {
        current->out += unquote(rest, file, lineNumber);
      } else if (keyword == "status") {
        current->status = std::stoi(rest);
      } else if (keyword == "err") {
        // An absent `err` stays distinct from an empty one, while several lines are joined.
        current->err = current->err.value_or("") + unquote(rest, file, lineNumber);
      } else if (keyword == "err~") {
        current->errPattern = unquote(rest, file, lineNumber);
      } else if (keyword == "stdout") {
        if (rest == "full")
          current->stdoutKind = StdoutKind::DevFull;
        else if (rest == "closed")
          current->stdoutKind = StdoutKind::Closed;
        else
          fail(file, lineNumber, "stdout takes full or closed");
        // Both kinds concern a process's own output descriptor, so the case is kept out of
        // in-process runs.
        current->processOnly = true;
      } else if (keyword == "args") {
        current->arguments.push_back(unquote(rest, file, lineNumber));
      } else if (keyword == "process-only") {
        current->processOnly = true;
      } else {
        fail(file, lineNumber, "unknown keyword `" + keyword + "`");
      }
    }
  }
  return cases;
}

}  // namespace treetest
