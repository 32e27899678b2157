#pragma once
// What the check reads of a generated Ninja build: its build statements and the
// dependency log that `ninja -t deps` prints.

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace qx::layers {

// One build statement: outputs, rule, explicit inputs (paths as written, relative to
// the build folder or absolute) and its variables.
struct BuildStatement {
  QStringList outputs;
  QString rule;
  QStringList inputs;
  QHash<QString, QString> vars;
};

// Every build statement of a build.ninja and of the files it includes or subninjas.
// Throws std::runtime_error when a file cannot be read.
std::vector<BuildStatement> readBuildStatements(const QString& file);

// The words of a command-line fragment as the shell splits them (quotes, backslashes).
QStringList shellWords(const QString& text);

// The target whose objects go to OBJECT_DIR (".../CMakeFiles/NAME.dir"), or empty.
QString targetOfObjectDir(const QString& objectDir);

// `ninja -t deps` output: each output with a record -> the files it read, as written.
QHash<QString, QStringList> parseDeps(const QString& text);

}  // namespace qx::layers
