// qxlayers: fails when an include or a link of the built tree breaks the dependency rule.
//   qxlayers SOURCE_DIR CONFIGURED_DIR BUILD_DIR [DEPS]
// CONFIGURED_DIR is the check's own configure of the sources (the list of the system's
// targets, CMake's --graphviz output and build.ninja with the link probes); BUILD_DIR a
// built Ninja tree of the same sources; DEPS, when given, a saved `ninja -t deps` output
// of it (else ninja is asked).

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>

#include "layers.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  QTextStream err(stderr);
  if (args.size() < 3 || args.size() > 4) {
    err << "usage: qxlayers SOURCE_DIR CONFIGURED_DIR BUILD_DIR [DEPS]\n";
    return 2;
  }
  try {
    const qx::layers::Result result = qx::layers::check({args[0], args[1], args[2], args.value(3)});
    if (!result.failures.isEmpty()) {
      err << "Dependency rule broken:\n";
      for (const QString& f : result.failures) err << "  " << f << '\n';
      return 1;
    }
    QTextStream(stdout) << "Every include and link follows the dependency rule (" << result.targets << " targets, "
                        << result.objects << " objects, " << result.headers << " headers).\n";
    return 0;
  } catch (const std::exception& e) {
    err << "qxlayers: " << e.what() << '\n';
    return 2;
  }
}
