#include "qx/base/cmdline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Captured {
  qx::base::CommandLine line;
  std::string out, err;
};

std::string readAll(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

Captured parse(std::vector<const char*> args) {
  args.insert(args.begin(), "/opt/qx/qxtool");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Captured c;
  c.line = qx::base::ParseCommandLine(static_cast<int>(args.size()), args.data(), "usage: qxtool DIR", "1.0", out, err);
  c.out = readAll(out);
  c.err = readAll(err);
  return c;
}

TEST(CommandLineTest, OptionsAndOperands) {
  struct Case {
    std::vector<const char*> args;
    int exitCode;
    std::vector<std::string> operands;
    std::string out, errStart;
  };
  const Case cases[] = {
      {{"data"}, -1, {"data"}, "", ""},
      {{}, -1, {}, "", ""},
      {{"--help"}, 0, {}, "usage: qxtool DIR\n", ""},
      {{"data", "-h"}, 0, {}, "usage: qxtool DIR\n", ""},
      {{"--version"}, 0, {}, "qxtool 1.0\n", ""},
      {{"--hepl"}, 2, {}, "", "qxtool: unknown option \"--hepl\"\nusage: qxtool DIR\n"},
      {{"-x", "data"}, 2, {}, "", "qxtool: unknown option \"-x\""},
      // A lone "-" and anything after "--" are operands.
      {{"-"}, -1, {"-"}, "", ""},
      {{"--", "--help", "-x"}, -1, {"--help", "-x"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : std::string(c.args.front()));
    const auto r = parse(c.args);
    EXPECT_EQ(r.line.exitCode, c.exitCode);
    if (c.exitCode < 0) {
      EXPECT_EQ(r.line.operands, c.operands);
    }
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart);
    if (c.errStart.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
