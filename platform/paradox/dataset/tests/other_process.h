#pragma once
// Other processes for the dataset tests: a child with a pipe each way, a look at who
// waits for a table's lock, and appends made the way another user would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qx/paradox/value.h"
#include "qx/paradox/writer.h"

namespace qx::paradox::testing {

// A pipe each way between the test and one child process.
struct Child {
  pid_t pid = -1;
  int toChild[2] = {-1, -1}, toParent[2] = {-1, -1};

  // Runs body in a child process; body gets the child's ends of the pipes.
  template <class F>
  void start(F body) {
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(toChild[1]);
      ::close(toParent[0]);
      int code = 0;
      try {
        code = body(*this);
      } catch (...) {
        code = 99;
      }
      ::_exit(code);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
  }
  // Child side.
  void tell(char c) const { (void)!::write(toParent[1], &c, 1); }
  char await() const {
    char c = 0;
    return ::read(toChild[0], &c, 1) == 1 ? c : '\0';
  }
  // Parent side.
  void send(char c) const { (void)!::write(toChild[1], &c, 1); }
  char receive() const {
    char c = 0;
    return ::read(toParent[0], &c, 1) == 1 ? c : '\0';
  }
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(toChild[1]);
    ::close(toParent[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
};

// True once some description waits for a lock on the file (a blocked entry of
// /proc/locks, "->", on its inode).
inline bool someoneWaitsOn(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream in("/proc/locks");
  for (std::string line; std::getline(in, line);)
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

// Runs change in a child process holding the table's lock, once this process waits for
// that lock: everything this process read before it asked for the lock is then out of
// date.  Tell the child to start with go(); true when the change was made.
struct ChangeWhileWaited {
  Child child;
  template <class F>
  void start(const std::filesystem::path& db, F change) {
    child.start([db, change](const Child& c) {
      auto writer = TableWriter::open(db);
      int code = 0;
      writer->whileLocked([&] {
        c.tell('l');
        for (int i = 0; i < 10000 && !someoneWaitsOn(db); ++i) ::usleep(1000);
        if (!someoneWaitsOn(db)) code = 3;
        change(*writer);
      });
      return code;
    });
    ASSERT_EQ(child.receive(), 'l');
  }
  int wait() { return child.wait(); }
};

// Appends rows to a table from a child process, as another user would; true when it did.
inline bool appendInAnotherProcess(const std::filesystem::path& db, std::vector<std::vector<Value>> rows) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int code = 0;
    try {
      auto other = TableWriter::open(db);
      for (auto& v : rows) other->append(v);
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qx::paradox::testing
