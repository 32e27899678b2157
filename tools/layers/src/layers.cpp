#include "layers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace qx::layers {
namespace {

// Modules from the bottom: a target links only modules of a lower tier or its own;
// modules of one tier stay apart.
const char* const kTiers[] = {
    "platform/base platform/metafile platform/imaging/raster",
    "platform/paradox platform/report",
    "platform/paradox/dataset platform/richtext",
    "platform/imaging",
    "db",
    "estimate",
    "print",
    "sketch forms",
    "reports/estimate reports/claim",
    "app",
    "tools/qxdatafolder",
    "tools/qxsample tools/qxprint tools/bench",
};
// mfsketch/ is a library of its own beside the program: it links the metafile reader
// and nothing else of the system, and nothing of the system links it.
const QString kMfsketchMayLink = QStringLiteral("platform/metafile");

const QRegularExpression kTestFolders(QStringLiteral("(^|/)(tests|testing|testsupport|bench|fuzz)/"));
// Windows live in widgets/ folders and in app/, but for the application core below them.
const QRegularExpression kWindowPath(QStringLiteral("(^app/(?!core/)|/widgets/)"));

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

struct Target {
  QString name;
  bool program = false;
  QString module;          // the folder of the CMakeLists.txt that makes it
  QStringList sources;     // relative to the source tree, generated ones left out
  QStringList roots;       // its own public include folders
  bool printer = false;    // the printer output, which needs Qt's print support
  bool widgetDefinitions = false;
  bool excluded = false;   // left out of a plain build
  QString pch;             // the target whose precompiled header its sources read
  QSet<QString> direct;    // the system targets it links itself
  QSet<QString> links;     // every system target it links, directly or through others
  bool test = false;       // all its sources lie in test folders
  bool window = false;     // a window library or the desktop program
};

class Checker {
 public:
  explicit Checker(const Inputs& in) : in_(in) {
    source_ = QDir(in.sourceDir).canonicalPath();
    build_ = QDir(in.buildDir).canonicalPath();
    if (source_.isEmpty()) fail(QStringLiteral("no source folder %1").arg(in.sourceDir));
    if (build_.isEmpty()) fail(QStringLiteral("no build folder %1").arg(in.buildDir));
    int level = 0;
    for (const char* tier : kTiers) {
      for (const QString& m : QString::fromLatin1(tier).split(QLatin1Char(' '))) tier_[m] = level;
      ++level;
    }
  }

  Result run() {
    readListing();
    readGraph();
    classify();
    checkRoots();
    checkLinks();
    checkObjects();
    checkPairs();
    result_.failures.removeDuplicates();
    result_.targets = int(targets_.size());
    return result_;
  }

 private:
  void report(const QString& text) { result_.failures << text; }

  // A path relative to the source tree, or empty when it lies outside it or in the
  // build folder (generated).
  QString inTree(const QString& absolute) const {
    const QString clean = QDir::cleanPath(absolute);
    if (clean == build_ || clean.startsWith(build_ + QLatin1Char('/'))) return {};
    if (!clean.startsWith(source_ + QLatin1Char('/'))) return {};
    return clean.mid(source_.size() + 1);
  }

  // The module of a file: the nearest folder above it with a CMakeLists.txt.
  QString moduleOf(const QString& rel) {
    QString dir = QFileInfo(rel).path();
    if (dir == QLatin1String(".")) dir.clear();
    const QString start = dir;
    if (auto it = moduleCache_.find(start); it != moduleCache_.end()) return *it;
    while (!dir.isEmpty() && !QFileInfo::exists(source_ + QLatin1Char('/') + dir + QStringLiteral("/CMakeLists.txt"))) {
      const int slash = dir.lastIndexOf(QLatin1Char('/'));
      dir = slash < 0 ? QString() : dir.left(slash);
    }
    moduleCache_.insert(start, dir);
    return dir;
  }

  // A folder inside a module with a tier of its own belongs to that module (a library
  // with its own CMakeLists.txt inside reports/claim/ is of reports/claim).
  QString tieredModule(const QString& module) const {
    QString m = module;
    while (!tier_.contains(m) && m.contains(QLatin1Char('/'))) m = m.left(m.lastIndexOf(QLatin1Char('/')));
    return tier_.contains(m) ? m : module;
  }

  // "target|kind|source folder|include folders|printer|sources|definitions|left out of
  // a plain build|precompiled header's target" lines, written by the configure step with
  // every generator expression evaluated.
  void readListing() {
    QFile f(in_.listing);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(in_.listing, f.errorString()));
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QStringList fields = QString::fromUtf8(raw).trimmed().split(QLatin1Char('|'));
      if (fields.size() < 9 || fields[0].isEmpty()) continue;
      Target t;
      t.name = fields[0];
      t.program = fields[1] == QLatin1String("E");
      const QString ownDir = QDir::cleanPath(fields[2]);
      t.module = inTree(ownDir);
      for (const QString& r : fields[3].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Its own roots are the ones in its own folder.
        const QString clean = QDir::cleanPath(QDir(ownDir).absoluteFilePath(r));
        if (clean.startsWith(ownDir + QLatin1Char('/'))) {
          const QString rel = inTree(clean);
          if (!rel.isEmpty()) t.roots << rel;
        }
      }
      t.roots.removeDuplicates();
      t.printer = fields[4] == QLatin1String("1");
      for (const QString& src : fields[5].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString rel = inTree(QDir(ownDir).absoluteFilePath(src));
        if (!rel.isEmpty()) t.sources << rel;
      }
      t.widgetDefinitions = fields[6].split(QLatin1Char(',')).contains(QStringLiteral("QT_WIDGETS_LIB"));
      t.excluded = fields[7] == QLatin1String("1");
      t.pch = fields[8];
      targets_[t.name] = t;
    }
    if (targets_.empty()) fail(QStringLiteral("no target in %1").arg(in_.listing));
  }

  // CMake's graph of the targets (--graphviz): one edge a link, generator expressions
  // evaluated and aliases resolved, as the build links them.
  void readGraph() {
    QFile f(in_.graph);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read the link graph %1: %2").arg(in_.graph, f.errorString()));
    static const QRegularExpression node(QStringLiteral("^\\s*\"(node\\d+)\"\\s*\\[\\s*label\\s*=\\s*\"([^\"\\\\]+)"));
    static const QRegularExpression edge(QStringLiteral("^\\s*\"(node\\d+)\"\\s*->\\s*\"(node\\d+)\""));
    QHash<QString, QString> names;
    std::map<QString, QSet<QString>> direct;
    int edges = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw);
      if (const auto m = node.match(line); m.hasMatch()) {
        names.insert(m.captured(1), m.captured(2));
      } else if (const auto e = edge.match(line); e.hasMatch()) {
        const QString from = names.value(e.captured(1)), to = names.value(e.captured(2));
        if (targets_.count(from) && targets_.count(to)) direct[from].insert(to);
        ++edges;
      }
    }
    if (names.isEmpty()) fail(QStringLiteral("%1 holds no target").arg(in_.graph));
    // Everything a target reaches through its links.
    for (auto& [name, t] : targets_) {
      QStringList todo(direct[name].begin(), direct[name].end());
      while (!todo.isEmpty()) {
        const QString next = todo.takeLast();
        if (t.links.contains(next)) continue;
        t.links.insert(next);
        todo << QStringList(direct[next].begin(), direct[next].end());
      }
      t.direct = direct[name];
    }
  }

  void classify() {
    for (auto& [name, t] : targets_) {
      bool allTest = !t.sources.isEmpty(), anyTest = false, allWindow = !t.sources.isEmpty();
      for (const QString& s : t.sources) {
        const bool test = kTestFolders.match(s).hasMatch();
        allTest = allTest && test;
        anyTest = anyTest || test;
        if (!kWindowPath.match(s).hasMatch()) allWindow = false;
        sourceOwners_[s].insert(name);
        folderOwners_[QFileInfo(s).path()].insert(name);
      }
      t.test = allTest;
      t.window = t.program ? t.module.startsWith(QLatin1String("app")) : allWindow;
      if (!t.test && anyTest)
        for (const QString& s : t.sources)
          if (kTestFolders.match(s).hasMatch()) report(QStringLiteral("%1: production code in a test folder (a source of %2)").arg(s, name));
    }
  }

  void checkRoots() {
    std::map<QString, QStringList> rootOwners;
    QHash<QString, QString> headerRoot;  // the include path -> the root it is in
    for (auto& [name, t] : targets_) {
      for (const QString& root : t.roots) {
        rootOwners[root] << name;
        if (rootOwners[root].size() > 1) continue;
        QDir dir(source_ + QLatin1Char('/') + root);
        const QString prefix = dir.absolutePath() + QLatin1Char('/');
        std::function<void(const QString&)> walk = [&](const QString& path) {
          const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
          for (const QFileInfo& e : entries) {
            if (e.isDir()) {
              if (!t.window && e.fileName() == QLatin1String("widgets"))
                report(QStringLiteral("%1/%2: %3 has no windows, yet its include root holds a widgets/ folder; windows publish their headers from a window library of their own")
                           .arg(root, e.absoluteFilePath().mid(prefix.size()), name));
              walk(e.absoluteFilePath());
              continue;
            }
            const QString include = e.absoluteFilePath().mid(prefix.size());
            const QString rel = root + QLatin1Char('/') + include;
            rootHeader_[rel] = name;
            if (auto it = headerRoot.find(include); it != headerRoot.end() && *it != root)
              report(QStringLiteral("%1: \"%2\" is also %3/%2; each include root holds its own headers").arg(rel, include, *it));
            headerRoot.insert(include, root);
          }
        };
        walk(dir.absolutePath());
      }
    }
    for (auto& [root, owners] : rootOwners)
      if (owners.size() > 1) report(QStringLiteral("%1: the include root of %2; each library has its own").arg(root, owners.join(QStringLiteral(", "))));
  }

  void checkLinks() {
    for (auto& [name, t] : targets_) {
      if (t.links.contains(name)) {
        QStringList through;
        for (const QString& dep : t.direct)
          if (targets_[dep].links.contains(name)) through << dep;
        through.sort();
        report(QStringLiteral("%1 (%2): its links come back to it (a loop through %3)").arg(name, t.module, through.join(QStringLiteral(", "))));
      }
      if (t.test) continue;
      const QString module = tieredModule(t.module);
      for (const QString& depName : t.direct) {
        const Target& dep = targets_[depName];
        const QString depModule = tieredModule(dep.module);
        if (dep.test) {
          report(QStringLiteral("%1 (%2) links the test target %3 (%4)").arg(name, module, depName, depModule));
          continue;
        }
        if (depModule == module) continue;
        // A program may depend on the converter library it loads from beside it.
        if (t.program && depModule.startsWith(QLatin1String("mfsketch"))) continue;
        if (module.startsWith(QLatin1String("mfsketch")) || depModule.startsWith(QLatin1String("mfsketch"))) {
          if (!module.startsWith(QLatin1String("mfsketch")) || depModule != kMfsketchMayLink)
            report(QStringLiteral("%1 (%2) links %3 (%4): mfsketch/ links only the metafile reader").arg(name, module, depName, depModule));
          continue;
        }
        if (!tier_.contains(module) || !tier_.contains(depModule))
          report(QStringLiteral("%1 (%2) links %3 (%4): a module without a tier").arg(name, module, depName, depModule));
        else if (tier_[depModule] >= tier_[module])
          report(QStringLiteral("%1 (%2) links %3 (%4), which is not below it").arg(name, module, depName, depModule));
      }
      if (!t.window && !t.printer && !t.program && t.widgetDefinitions)
        report(QStringLiteral("%1 compiles with Qt Widgets' definitions (QT_WIDGETS_LIB)").arg(name));
      // A target without windows (the print tool among them) runs without Qt Widgets:
      // no window library may come with its links, however far down.
      if (!t.window && !t.printer) {
        QStringList windows;
        for (const QString& dep : t.links)
          if (targets_[dep].window && !targets_[dep].test) windows << dep;
        windows.sort();
        if (!windows.isEmpty())
          report(QStringLiteral("%1 (%2) has no windows, yet links the window libraries %3")
                     .arg(name, module, windows.join(QStringLiteral(", "))));
      }
    }
  }

  // The targets a file of the tree belongs to: the one publishing it, listing it, or
  // building sources beside it.
  QSet<QString> ownersOf(const QString& rel) const {
    if (auto it = rootHeader_.find(rel); it != rootHeader_.end()) return {*it};
    if (auto it = sourceOwners_.find(rel); it != sourceOwners_.end()) return *it;
    if (auto it = folderOwners_.find(QFileInfo(rel).path()); it != folderOwners_.end()) return *it;
    return {};
  }

  // A header and the source of the same name in one module make one pair; a source's
  // private NAME_internal.h belongs to the pair NAME.
  QString pairOf(const QString& rel) {
    QString stem = QFileInfo(rel).completeBaseName();
    if (stem.endsWith(QLatin1String("_internal"))) stem.chop(9);
    return moduleOf(rel) + QLatin1Char(':') + stem;
  }

  QString depsText() {
    if (!in_.deps.isEmpty()) {
      QFile f(in_.deps);
      if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(in_.deps, f.errorString()));
      return QString::fromUtf8(f.readAll());
    }
    QProcess ninja;
    ninja.start(QStringLiteral("ninja"), {QStringLiteral("-C"), build_, QStringLiteral("-t"), QStringLiteral("deps")});
    if (!ninja.waitForFinished(300000) || ninja.exitStatus() != QProcess::NormalExit || ninja.exitCode() != 0)
      fail(QStringLiteral("`ninja -C %1 -t deps` failed: %2").arg(build_, QString::fromUtf8(ninja.readAllStandardError())));
    return QString::fromUtf8(ninja.readAllStandardOutput());
  }

  // The Qt Widgets header each precompiled header reads, if any: an object reads its
  // precompiled header without naming it in its own dependencies.
  QHash<QString, QString> pchWidgets(const QString& text) {
    static const QRegularExpression gch(QStringLiteral("^(?:.*/)?CMakeFiles/([^/]+)\\.dir/cmake_pch\\.hxx\\.gch: #deps"));
    QHash<QString, QString> found;
    QString current;
    for (const QStringView line : QStringTokenizer(text, QLatin1Char('\n'))) {
      if (line.isEmpty()) continue;
      if (!line.startsWith(QLatin1Char(' '))) {
        const auto m = gch.match(line);
        current = m.hasMatch() ? m.captured(1) : QString();
        continue;
      }
      if (!current.isEmpty() && !found.contains(current) && line.contains(QLatin1String("/QtWidgets/")))
        found.insert(current, QFileInfo(line.trimmed().toString()).fileName());
    }
    return found;
  }

  void checkObjects() {
    static const QRegularExpression object(QStringLiteral("^(?:(.*)/)?CMakeFiles/([^/]+)\\.dir/(.+)\\.o: #deps"));
    const QString text = depsText();
    const QHash<QString, QString> widgetPch = pchWidgets(text);
    QSet<QString> seen;  // target/source pairs with a record
    const Target* target = nullptr;
    QString file;
    bool production = false;
    bool widgetsReported = false;  // one line an object
    QString pair;
    for (const QStringView line : QStringTokenizer(text, QLatin1Char('\n'))) {
      if (line.isEmpty()) continue;
      if (!line.startsWith(QLatin1Char(' '))) {
        target = nullptr;
        const auto m = object.match(line);
        if (!m.hasMatch()) continue;
        const auto it = targets_.find(m.captured(2));
        if (it == targets_.end()) continue;
        // The object's source, as CMake names it under the target's folder.
        QString source = m.captured(3);
        source.replace(QStringLiteral("__/"), QStringLiteral("../"));
        file = inTree(source_ + QLatin1Char('/') + it->second.module + QLatin1Char('/') + source);
        if (file.isEmpty() || !it->second.sources.contains(file)) continue;  // generated, or a stale record
        target = &it->second;
        seen.insert(target->name + QLatin1Char('|') + file);
        ++result_.objects;
        production = !target->test && !kTestFolders.match(file).hasMatch();
        widgetsReported = false;
        if (production && !target->window && !target->printer && widgetPch.contains(target->pch)) {
          report(QStringLiteral("%1: reaches Qt Widgets (%2) through the precompiled header of %3, though %4 has no windows")
                     .arg(file, widgetPch.value(target->pch), target->pch, target->name));
          widgetsReported = true;
        }
        if (production) pair = pairOf(file);
        continue;
      }
      if (!target) continue;
      const QString header = line.trimmed().toString();
      const QString absolute = QDir::isAbsolutePath(header) ? header : build_ + QLatin1Char('/') + header;
      const QString rel = inTree(absolute);
      if (rel.isEmpty()) {
        if (production && !widgetsReported && !target->window && !target->printer &&
            absolute.contains(QLatin1String("/QtWidgets/"))) {
          report(QStringLiteral("%1: reaches Qt Widgets (%2), though %3 has no windows").arg(file, QFileInfo(absolute).fileName(), target->name));
          widgetsReported = true;
        }
        continue;
      }
      if (rel == file) continue;
      checkInclude(*target, file, production, rel);
      if (production && !kTestFolders.match(rel).hasMatch()) {
        const QString other = pairOf(rel);
        if (other != pair && !pairEdges_[pair].contains(other)) pairEdges_[pair].insert(other, file + QStringLiteral(" reaches ") + rel);
      }
    }
    for (auto& [name, t] : targets_)
      for (const QString& s : t.sources)
        if (!t.excluded && QRegularExpression(QStringLiteral("\\.(c|cc|cpp|cxx)$")).match(s).hasMatch() &&
            !seen.contains(name + QLatin1Char('|') + s))
          report(QStringLiteral("%1: not compiled in %2 (build everything before the check)").arg(s, build_));
  }

  void checkInclude(const Target& target, const QString& file, bool production, const QString& header) {
    if (production && kTestFolders.match(header).hasMatch()) {
      report(QStringLiteral("%1: reaches the test helper %2").arg(file, header));
      return;
    }
    const QSet<QString> owners = ownersOf(header);
    if (owners.isEmpty()) {
      // Beside no target: a private file of its own module is fine, any other is not.
      if (moduleOf(header) != moduleOf(file)) report(QStringLiteral("%1: reaches %2, which no library of its module publishes").arg(file, header));
      return;
    }
    for (const QString& owner : owners)
      if (owner == target.name || target.links.contains(owner)) return;
    // Test programs of one module share its fixtures.
    if (!production && moduleOf(header) == moduleOf(file)) return;
    QStringList names(owners.begin(), owners.end());
    names.sort();
    report(QStringLiteral("%1: reaches %2, which belongs to %3, which %4 does not link").arg(file, header, names.join(QLatin1Char('/')), target.name));
  }

  // Pairs that use each other, directly or around a ring.
  void checkPairs() {
    std::map<QString, int> index, low;
    std::vector<QString> stack;
    QSet<QString> onStack;
    int counter = 0;
    std::function<void(const QString&)> connect = [&](const QString& v) {
      index[v] = low[v] = counter++;
      stack.push_back(v);
      onStack.insert(v);
      for (auto it = pairEdges_[v].cbegin(); it != pairEdges_[v].cend(); ++it) {
        const QString& w = it.key();
        if (!index.count(w)) {
          connect(w);
          low[v] = std::min(low[v], low[w]);
        } else if (onStack.contains(w)) {
          low[v] = std::min(low[v], index[w]);
        }
      }
      if (low[v] != index[v]) return;
      QStringList ring;
      QString w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack.remove(w);
        ring << w;
      } while (w != v);
      if (ring.size() < 2) return;
      const QSet<QString> members(ring.begin(), ring.end());
      QStringList how;
      for (const QString& a : ring)
        for (auto it = pairEdges_[a].cbegin(); it != pairEdges_[a].cend(); ++it)
          if (members.contains(it.key())) how << it.value();
      how.sort();
      ring.sort();
      report(QStringLiteral("%1 use each other: %2").arg(ring.join(QStringLiteral(", ")), how.join(QStringLiteral("; "))));
    };
    QStringList nodes;
    for (auto& [p, _] : pairEdges_) nodes << p;
    for (const QString& p : nodes)
      if (!index.count(p)) connect(p);
  }

  Inputs in_;
  QString source_, build_;
  std::map<QString, int> tier_;
  std::map<QString, Target> targets_;
  QHash<QString, QString> moduleCache_;
  QHash<QString, QString> rootHeader_;
  QHash<QString, QSet<QString>> sourceOwners_, folderOwners_;
  std::map<QString, QHash<QString, QString>> pairEdges_;  // pair -> pair it uses -> an example
  Result result_;
};

}  // namespace

Result check(const Inputs& in) { return Checker(in).run(); }

}  // namespace qx::layers
