// A memory file holding a text as standard input, shared with the test: its
// offset is where the program's reads have got to, and after the run where
// the next command sharing it would start reading.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace treetest {

struct SharedFile {
  int fd;
  explicit SharedFile(const std::string& text) : fd(::memfd_create("shared", MFD_CLOEXEC)) {
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd, 0, SEEK_SET);
  }
  ~SharedFile() { ::close(fd); }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  long offset() const { return ::lseek(fd, 0, SEEK_CUR); }
};

}  // namespace treetest
