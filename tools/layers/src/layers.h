#pragma once
// The dependency rule, checked against what the build itself knows: links from CMake's
// own graph of the targets (generator expressions evaluated, aliases resolved) and from
// the link lines of the generated build files; includes from the compiler's own
// dependency output as ninja keeps it (every header an object really read, however it
// was spelled or reached) and, for each header, its own includes resolved with the
// include folders the build gives the library that owns it.

#include <QString>
#include <QStringList>

namespace qx::layers {

struct Inputs {
  QString sourceDir;   // the source tree
  QString configured;  // the check's own configure of it: qx_targets.txt (the list of
                       // the system's targets), links.dot (--graphviz) and build.ninja
                       // (every link line, a probe program's for each static library)
  QString buildDir;    // the built Ninja tree whose objects are checked
  QString deps;        // `ninja -t deps` output; empty: ask ninja in buildDir
};

struct Result {
  QStringList failures;  // one line each, naming the file or target at fault
  int targets = 0;       // system targets checked
  int objects = 0;       // objects whose headers were checked
  int headers = 0;       // headers whose own includes were checked
};

// Throws std::runtime_error when the inputs cannot be read (no reply, no deps).
Result check(const Inputs& in);

}  // namespace qx::layers
