#pragma once
// The dependency rule, checked against what the build itself knows: links from CMake's
// own graph of the targets (generator expressions evaluated, aliases resolved),
// includes from the compiler's own dependency output as ninja keeps it (every header an
// object really read, however it was spelled or reached).

#include <QString>
#include <QStringList>

namespace qx::layers {

struct Inputs {
  QString sourceDir;  // the source tree
  QString listing;    // the configure step's list of the system's targets
  QString graph;      // the configure step's --graphviz output
  QString buildDir;   // the built Ninja tree whose objects are checked
  QString deps;       // `ninja -t deps` output; empty: ask ninja in buildDir
};

struct Result {
  QStringList failures;  // one line each, naming the file or target at fault
  int targets = 0;       // system targets checked
  int objects = 0;       // objects whose headers were checked
};

// Throws std::runtime_error when the inputs cannot be read (no reply, no deps).
Result check(const Inputs& in);

}  // namespace qx::layers
