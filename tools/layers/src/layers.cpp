#include "layers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "ninja.h"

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
    "sample/datafolder",
    "sketch forms",
    "sample/claim",
    "reports/estimate reports/claim",
    "app",
    "tools/qxdatafolder tools/qxsample tools/qxprint tools/bench",
};
// mfsketch/ is a library of its own beside the program: it links the metafile reader
// and nothing else of the system, and nothing of the system links it.
const QString kMfsketchMayLink = QStringLiteral("platform/metafile");
// The test mains and temporary folders every module's tests use, mfsketch/'s among them.
const QString kSharedTestSupport = QStringLiteral("platform/base");

const QRegularExpression kTestFolders(QStringLiteral("(^|/)(tests|testing|testsupport|bench|fuzz)/"));
// Windows live in widgets/ folders and in app/, but for the application core below them.
const QRegularExpression kWindowPath(QStringLiteral("(^app/(?!core/)|/widgets/)"));
const QRegularExpression kHeaderFile(QStringLiteral("\\.(h|hh|hpp|hxx|inc|inl|ipp|tpp)$"));
const QRegularExpression kCompiledFile(QStringLiteral("\\.(c|cc|cpp|cxx)$"));
// Qt's window libraries on a link line: a path to the library, or -l and its name.
const QRegularExpression kWindowToolkit(QStringLiteral("(?:^-l|(?:^|[/:])lib)(Qt\\d*(?:Widgets|PrintSupport))(?:\\.|$)"));
const QRegularExpression kIncludeLine(QStringLiteral("^[ \\t]*#[ \\t]*include[ \\t]*([<\"])([^>\"\\n]+)[>\"]"),
                                      QRegularExpression::MultilineOption);

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// The folders an object's compiler searches, from its command line.
struct SearchPath {
  QStringList quote;  // -iquote: for "..." includes only, after the includer's folder
  QStringList angle;  // -I, then -isystem, then -idirafter: for both kinds
};

struct Include {
  QString name;
  bool quoted = false;
};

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
  std::optional<SearchPath> search;         // from its compile lines in the built tree
  std::optional<QStringList> linkLine;      // its own link line, or its probe program's
};

// One compile statement of the built tree.
struct Compile {
  QString object;     // as ninja names it
  QString target;
  QString source;     // canonical absolute path
  QString shown;      // relative to the source tree, or the generated file's own path
  bool generated = false;
};

class Checker {
 public:
  explicit Checker(const Inputs& in) : in_(in) {
    source_ = QDir(in.sourceDir).canonicalPath();
    build_ = QDir(in.buildDir).canonicalPath();
    configured_ = QDir(in.configured).canonicalPath();
    if (source_.isEmpty()) fail(QStringLiteral("no source folder %1").arg(in.sourceDir));
    if (build_.isEmpty()) fail(QStringLiteral("no build folder %1").arg(in.buildDir));
    if (configured_.isEmpty()) fail(QStringLiteral("no configured folder %1").arg(in.configured));
    int level = 0, layer = -1;
    QSet<QString> previousTops;
    for (const char* tier : kTiers) {
      QSet<QString> tops;
      for (const QString& m : QString::fromLatin1(tier).split(QLatin1Char(' '))) {
        tier_[m] = level;
        tops.insert(m.section(QLatin1Char('/'), 0, 0));
      }
      if (!tops.intersects(previousTops)) ++layer;
      tierLayer_.push_back(layer);
      for (const QString& top : tops) topLayer_[top] = layer;
      previousTops = tops;
      ++level;
    }
  }

  Result run() {
    readListing();
    readGraph();
    classify();
    readLinkLines();
    readCompiles();
    checkRoots();
    indexHeaders();
    checkLinks();
    checkLinkLines();
    checkObjects();
    checkHeaders();
    checkUnits();
    result_.failures.removeDuplicates();
    result_.targets = int(targets_.size());
    return result_;
  }

 private:
  void report(const QString& text) {
    if (!text.isEmpty()) result_.failures << text;
  }

  // The path with every symbolic link resolved (as given when it does not exist).
  QString real(const QString& absolute) {
    if (auto it = realCache_.find(absolute); it != realCache_.end()) return *it;
    QString canonical = QFileInfo(absolute).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir::cleanPath(absolute);
    realCache_.insert(absolute, canonical);
    return canonical;
  }

  bool isFile(const QString& path) {
    if (auto it = fileCache_.find(path); it != fileCache_.end()) return *it;
    const bool file = QFileInfo(path).isFile();
    fileCache_.insert(path, file);
    return file;
  }

  // A path relative to the source tree, or empty when it lies outside it or in the
  // build folder (generated).  Paths are taken as given: callers resolve links first.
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

  // The layer a module's tests are judged by: the run of tiers under one top folder
  // (all of platform/ is one, as is tools/); a module without a tier of its own takes
  // its top folder's (reports/testing that of reports/).  -1: none.
  int layerOf(const QString& module) const {
    const QString m = tieredModule(module);
    if (auto it = tier_.find(m); it != tier_.end()) return tierLayer_[size_t(it->second)];
    return topLayer_.value(m.section(QLatin1Char('/'), 0, 0), -1);
  }

  // "target|kind|source folder|include folders|printer|sources|definitions|left out of
  // a plain build|precompiled header's target" lines, written by the configure step with
  // every generator expression evaluated.
  void readListing() {
    const QString listing = configured_ + QStringLiteral("/qx_targets.txt");
    QFile f(listing);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(listing, f.errorString()));
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QStringList fields = QString::fromUtf8(raw).trimmed().split(QLatin1Char('|'));
      if (fields.size() < 9 || fields[0].isEmpty()) continue;
      Target t;
      t.name = fields[0];
      t.program = fields[1] == QLatin1String("E");
      const QString ownDir = real(QDir::cleanPath(fields[2]));
      t.module = inTree(ownDir);
      for (const QString& r : fields[3].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Its own roots are the ones in its own folder.
        const QString clean = real(QDir(ownDir).absoluteFilePath(r));
        if (clean.startsWith(ownDir + QLatin1Char('/'))) {
          const QString rel = inTree(clean);
          if (!rel.isEmpty()) t.roots << rel;
        }
      }
      t.roots.removeDuplicates();
      t.printer = fields[4] == QLatin1String("1");
      for (const QString& src : fields[5].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString rel = inTree(real(QDir(ownDir).absoluteFilePath(src)));
        if (!rel.isEmpty()) t.sources << rel;
      }
      t.widgetDefinitions = fields[6].split(QLatin1Char(',')).contains(QStringLiteral("QT_WIDGETS_LIB"));
      t.excluded = fields[7] == QLatin1String("1");
      t.pch = fields[8];
      targets_[t.name] = t;
    }
    if (targets_.empty()) fail(QStringLiteral("no target in %1").arg(listing));
  }

  // CMake's graph of the targets (--graphviz): one edge a link, generator expressions
  // evaluated and aliases resolved, as the build links them.
  void readGraph() {
    const QString graph = configured_ + QStringLiteral("/links.dot");
    QFile f(graph);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read the link graph %1: %2").arg(graph, f.errorString()));
    static const QRegularExpression node(QStringLiteral("^\\s*\"(node\\d+)\"\\s*\\[\\s*label\\s*=\\s*\"([^\"\\\\]+)"));
    static const QRegularExpression edge(QStringLiteral("^\\s*\"(node\\d+)\"\\s*->\\s*\"(node\\d+)\""));
    QHash<QString, QString> names;
    std::map<QString, QSet<QString>> direct;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw);
      if (const auto m = node.match(line); m.hasMatch()) {
        names.insert(m.captured(1), m.captured(2));
      } else if (const auto e = edge.match(line); e.hasMatch()) {
        const QString from = names.value(e.captured(1)), to = names.value(e.captured(2));
        if (targets_.count(from) && targets_.count(to)) direct[from].insert(to);
      }
    }
    if (names.isEmpty()) fail(QStringLiteral("%1 holds no target").arg(graph));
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

  // The link lines of the check's own configure: each program's and shared library's,
  // and for a static library the line of the probe program that links it alone (what
  // every program linking it gets, however the link was spelled).
  void readLinkLines() {
    static const QRegularExpression linker(QStringLiteral("_(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)_LINKER__"));
    static const QString probe = QStringLiteral("qx_link_probe.");
    for (const BuildStatement& s : statementsOf(configured_)) {
      if (!linker.match(s.rule).hasMatch()) continue;
      QString name = targetOfObjectDir(s.vars.value(QStringLiteral("OBJECT_DIR")));
      const bool probed = name.startsWith(probe);
      if (probed) name = name.mid(probe.size());
      auto it = targets_.find(name);
      if (it == targets_.end() || (probed && it->second.linkLine)) continue;
      it->second.linkLine = shellWords(s.vars.value(QStringLiteral("LINK_LIBRARIES")) + QLatin1Char(' ') +
                                       s.vars.value(QStringLiteral("LINK_FLAGS")));
    }
  }

  const std::vector<BuildStatement>& statementsOf(const QString& dir) {
    auto it = statements_.find(dir);
    if (it == statements_.end()) it = statements_.emplace(dir, readBuildStatements(dir + QStringLiteral("/build.ninja"))).first;
    return it->second;
  }

  // The compile statements of the built tree: which target and source each object is
  // of, and the folders its compiler searches.
  void readCompiles() {
    static const QRegularExpression compiler(QStringLiteral("^(C|CXX)_COMPILER__"));
    static const QRegularExpression objectFile(QStringLiteral("\\.(o|obj)$"));
    for (const BuildStatement& s : statementsOf(build_)) {
      if (!compiler.match(s.rule).hasMatch() || s.outputs.isEmpty() || s.inputs.isEmpty()) continue;
      if (!objectFile.match(s.outputs.first()).hasMatch()) continue;
      const QString name = targetOfObjectDir(s.vars.value(QStringLiteral("OBJECT_DIR")));
      auto it = targets_.find(name);
      if (it == targets_.end()) continue;
      Compile c;
      c.object = s.outputs.first();
      c.target = name;
      const QString given = QDir(build_).absoluteFilePath(s.inputs.first());
      c.source = real(given);
      const QString rel = inTree(c.source);
      c.generated = rel.isEmpty();
      c.shown = c.generated ? shownGenerated(c.source) : rel;
      if (!it->second.search) it->second.search = searchPath(s);
      compiles_.push_back(c);
    }
  }

  // A generated file named by its path under the source tree where the build folder
  // lies in it, else by its full path.
  QString shownGenerated(const QString& absolute) const {
    if (absolute.startsWith(source_ + QLatin1Char('/'))) return absolute.mid(source_.size() + 1);
    return absolute;
  }

  SearchPath searchPath(const BuildStatement& s) {
    const QStringList words = shellWords(s.vars.value(QStringLiteral("INCLUDES")) + QLatin1Char(' ') + s.vars.value(QStringLiteral("FLAGS")));
    QStringList quote, dirs, system, after;
    static const std::pair<const char*, int> kinds[] = {{"-iquote", 0}, {"-isystem", 2}, {"-idirafter", 3}, {"-I", 1}};
    for (qsizetype i = 0; i < words.size(); ++i) {
      for (const auto& [flag, kind] : kinds) {
        const QString f = QString::fromLatin1(flag);
        if (!words[i].startsWith(f)) continue;
        QString dir = words[i].mid(f.size());
        if (dir.isEmpty() && i + 1 < words.size()) dir = words[++i];
        if (dir.isEmpty()) break;
        dir = real(QDir(build_).absoluteFilePath(dir));
        (kind == 0 ? quote : kind == 1 ? dirs : kind == 2 ? system : after) << dir;
        if (!inTree(dir).isEmpty() && !treeDirs_.contains(dir)) treeDirs_ << dir;
        break;
      }
    }
    return {quote, dirs + system + after};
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
            // A link is judged where it leads: the file there has an owner of its own.
            if (e.isSymLink()) continue;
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
      if (t.test) {
        checkTestLinks(t);
        continue;
      }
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
      if (!t.window && !t.printer && t.widgetDefinitions)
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

  // A test program or library links what its module's layer may: its own module, what
  // lies in its layer or below and the shared test support.
  void checkTestLinks(const Target& t) {
    const QString module = tieredModule(t.module);
    const int layer = layerOf(t.module);
    for (const QString& depName : t.direct) {
      const Target& dep = targets_[depName];
      const QString depModule = tieredModule(dep.module);
      if (depModule == module) continue;
      if (t.program && depModule.startsWith(QLatin1String("mfsketch"))) continue;
      if (module.startsWith(QLatin1String("mfsketch")) || depModule.startsWith(QLatin1String("mfsketch"))) {
        const bool allowed = module.startsWith(QLatin1String("mfsketch")) &&
                             (depModule == kMfsketchMayLink || (dep.test && depModule == kSharedTestSupport));
        if (!allowed)
          report(QStringLiteral("%1 (%2) links %3 (%4): the tests of mfsketch/ link only the metafile reader and the shared test support")
                     .arg(t.name, module, depName, depModule));
        continue;
      }
      const int depLayer = layerOf(dep.module);
      if (layer < 0 || depLayer < 0)
        report(QStringLiteral("%1 (%2) links %3 (%4): a module without a tier").arg(t.name, module, depName, depModule));
      else if (depLayer > layer)
        report(QStringLiteral("%1 (%2) links %3 (%4), which lies above the test's layer").arg(t.name, module, depName, depModule));
    }
  }

  // Qt Widgets and its print dialogs' module stay off the link line of every target
  // without windows but the printer output: a program, or any program that links the
  // library, would load them.  Tests are window programs (they drive windows).
  void checkLinkLines() {
    for (auto& [name, t] : targets_) {
      if (t.window || t.printer || t.test) continue;
      if (!t.linkLine) {
        report(QStringLiteral("%1: no link line in %2/build.ninja (configure it with -DQX_LAYER_PROBES=ON)").arg(name, configured_));
        continue;
      }
      QStringList brought;
      for (const QString& word : *t.linkLine)
        if (const auto m = kWindowToolkit.match(word); m.hasMatch()) brought << m.captured(1);
      if (brought.isEmpty()) continue;
      brought.removeDuplicates();
      brought.sort();
      QStringList through;
      for (const QString& dep : t.links)
        if (targets_[dep].window || targets_[dep].printer) through << dep;
      through.sort();
      report(QStringLiteral("%1 (%2) has no windows, yet its link line brings %3%4")
                 .arg(name, tieredModule(t.module), brought.join(QStringLiteral(", ")),
                      through.isEmpty() ? QString() : QStringLiteral(" (through %1)").arg(through.join(QStringLiteral(", ")))));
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

  // A header and the sources that implement it make one unit, named by the header
  // (a private NAME_internal.h is of the unit NAME).
  QString unitOfHeader(const QString& rel) {
    QString stem = QFileInfo(rel).completeBaseName();
    if (stem.endsWith(QLatin1String("_internal"))) stem.chop(9);
    return moduleOf(rel) + QLatin1Char(':') + stem;
  }

  // A source implements the header of its own name in its module; one without such a
  // header implements its library's header that it includes first, as sources here
  // include their own header first; else it is a unit of its own.
  QString unitOfSource(const QString& rel, const Target& target) {
    const QString module = moduleOf(rel);
    const QString stem = QFileInfo(rel).completeBaseName();
    if (headerUnits_.contains(module + QLatin1Char(':') + stem)) return module + QLatin1Char(':') + stem;
    const QList<Include> includes = includesOf(source_ + QLatin1Char('/') + rel);
    if (!includes.isEmpty()) {
      const QString first = resolve(includes.first(), source_ + QLatin1Char('/') + rel, target);
      const QString firstRel = first.isEmpty() ? QString() : inTree(first);
      if (!firstRel.isEmpty() && !kTestFolders.match(firstRel).hasMatch() && ownersOf(firstRel).contains(target.name))
        return unitOfHeader(firstRel);
    }
    return module + QLatin1Char(':') + stem;
  }

  // The #include lines of a file, in order.
  QList<Include> includesOf(const QString& absolute) {
    if (auto it = includeCache_.find(absolute); it != includeCache_.end()) return *it;
    QList<Include> found;
    QFile f(absolute);
    if (f.open(QIODevice::ReadOnly)) {
      const QString text = QString::fromUtf8(f.readAll());
      for (auto it = kIncludeLine.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        found.push_back({m.captured(2).trimmed(), m.captured(1) == QLatin1String("\"")});
      }
    }
    includeCache_.insert(absolute, found);
    return found;
  }

  // Where the compiler of the target finds an include of the file: canonical, or empty
  // when none of its folders holds it.
  QString resolve(const Include& inc, const QString& includer, const Target& target) {
    QStringList dirs;
    if (inc.quoted) dirs << QFileInfo(includer).absolutePath();
    if (target.search) {
      if (inc.quoted) dirs << target.search->quote;
      dirs << target.search->angle;
    }
    for (const QString& d : dirs)
      if (const QString p = d + QLatin1Char('/') + inc.name; isFile(p)) return real(p);
    return {};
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
  QHash<QString, QString> pchWidgets(const QHash<QString, QStringList>& deps) {
    static const QRegularExpression gch(QStringLiteral("^(?:.*/)?CMakeFiles/([^/]+)\\.dir/cmake_pch\\.hxx\\.gch$"));
    QHash<QString, QString> found;
    for (auto it = deps.cbegin(); it != deps.cend(); ++it) {
      const auto m = gch.match(it.key());
      if (!m.hasMatch()) continue;
      for (const QString& dep : it.value())
        if (dep.contains(QLatin1String("/QtWidgets/"))) {
          found.insert(m.captured(1), QFileInfo(dep).fileName());
          break;
        }
    }
    return found;
  }

  std::optional<std::filesystem::file_time_type> mtime(const QString& path) {
    if (auto it = mtimeCache_.find(path); it != mtimeCache_.end()) return *it;
    std::error_code ec;
    std::optional<std::filesystem::file_time_type> t;
    const auto when = std::filesystem::last_write_time(std::filesystem::path(path.toStdString()), ec);
    if (!ec) t = when;
    mtimeCache_.insert(path, t);
    return t;
  }

  void checkObjects() {
    const QHash<QString, QStringList> deps = parseDeps(depsText());
    const QHash<QString, QString> widgetPch = pchWidgets(deps);
    QSet<QString> compiled;                 // target|source of every object with a record
    std::map<QString, QStringList> changed;  // a file changed since the build -> its objects
    for (const Compile& c : compiles_) {
      const Target& target = targets_[c.target];
      const auto record = deps.find(c.object);
      const auto built = mtime(QDir(build_).absoluteFilePath(c.object));
      if (record == deps.end() || !built) {
        if (!target.excluded) report(QStringLiteral("%1: not compiled in %2 (build everything before the check)").arg(c.shown, build_));
        continue;
      }
      if (!c.generated) compiled.insert(c.target + QLatin1Char('|') + c.shown);
      ++result_.objects;
      if (const auto when = mtime(c.source); !when || *when > *built) changed[c.shown] << c.object;
      const bool production = !target.test && (c.generated || !kTestFolders.match(c.shown).hasMatch());
      bool widgetsReported = false;  // one line an object
      if (production && !target.window && !target.printer && widgetPch.contains(target.pch)) {
        report(QStringLiteral("%1: reaches Qt Widgets (%2) through the precompiled header of %3, though %4 has no windows")
                   .arg(c.shown, widgetPch.value(target.pch), target.pch, target.name));
        widgetsReported = true;
      }
      const QString unit = production && !c.generated ? unitOfSource(c.shown, target) : QString();
      for (const QString& dep : *record) {
        const QString given = QDir::cleanPath(QDir(build_).absoluteFilePath(dep));
        const QString absolute = real(given);
        const QString rel = inTree(absolute);
        if (rel.isEmpty()) {
          if (production && !widgetsReported && !target.window && !target.printer &&
              (given.contains(QLatin1String("/QtWidgets/")) || absolute.contains(QLatin1String("/QtWidgets/")))) {
            report(QStringLiteral("%1: reaches Qt Widgets (%2), though %3 has no windows").arg(c.shown, QFileInfo(absolute).fileName(), target.name));
            widgetsReported = true;
          }
          continue;
        }
        if (absolute == c.source) continue;
        if (const auto when = mtime(absolute); !when || *when > *built) changed[rel] << c.object;
        // A path through a symbolic link counts where it leads.
        const QString spelled = inTree(given);
        const QString via = spelled != rel && !spelled.isEmpty() ? spelled : QString();
        report(judgeInclude(target, c.shown, production, rel, QStringLiteral("reaches"), via));
        if (!unit.isEmpty() && !kTestFolders.match(rel).hasMatch()) {
          const QString other = unitOfHeader(rel);
          if (other != unit && !unitEdges_[unit].contains(other)) unitEdges_[unit].insert(other, c.shown + QStringLiteral(" reaches ") + rel);
        }
      }
    }
    for (auto& [file, objects] : changed)
      report(QStringLiteral("%1: changed since %2 was built%3 (build everything before the check)")
                 .arg(file, objects.first(), objects.size() > 1 ? QStringLiteral(" (and %1 more objects)").arg(objects.size() - 1) : QString()));
    for (auto& [name, t] : targets_)
      for (const QString& s : t.sources)
        if (!t.excluded && kCompiledFile.match(s).hasMatch() && !compiled.contains(name + QLatin1Char('|') + s))
          report(QStringLiteral("%1: not compiled in %2 (build everything before the check)").arg(s, build_));
  }

  // Whether a file of the target (or a header it owns) may use a header; the failure
  // in words, or nothing.
  QString judgeInclude(const Target& target, const QString& file, bool production, const QString& header,
                       const QString& verb, const QString& via) {
    const QString shown = via.isEmpty() ? header : QStringLiteral("%1 (through the link %2)").arg(header, via);
    if (production && kTestFolders.match(header).hasMatch()) return QStringLiteral("%1: %2 the test helper %3").arg(file, verb, shown);
    const QSet<QString> owners = ownersOf(header);
    if (owners.isEmpty()) {
      // Beside no target: a private file of its own module is fine, any other is not.
      if (moduleOf(header) != moduleOf(file))
        return QStringLiteral("%1: %2 %3, which no library of its module publishes").arg(file, verb, shown);
      return {};
    }
    for (const QString& owner : owners)
      if (owner == target.name || target.links.contains(owner)) return {};
    // Test programs of one module share its fixtures.
    if (!production && moduleOf(header) == moduleOf(file)) return {};
    QStringList names(owners.begin(), owners.end());
    names.sort();
    return QStringLiteral("%1: %2 %3, which belongs to %4, which %5 does not link").arg(file, verb, shown, names.join(QLatin1Char('/')), target.name);
  }

  // Every header of the modules' folders (links left to where they lead; nested
  // modules and build folders walked on their own or not at all).
  void indexHeaders() {
    QSet<QString> modules;
    for (auto& [name, t] : targets_)
      if (!t.module.isEmpty()) modules.insert(t.module);
    for (const QString& module : modules) {
      std::function<void(const QString&)> walk = [&](const QString& dir) {
        const QFileInfoList entries = QDir(source_ + QLatin1Char('/') + dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
          if (e.isSymLink()) continue;
          const QString rel = dir + QLatin1Char('/') + e.fileName();
          if (e.isDir()) {
            if (e.fileName().startsWith(QLatin1Char('.')) || QFileInfo::exists(e.absoluteFilePath() + QStringLiteral("/CMakeLists.txt")) ||
                QFileInfo::exists(e.absoluteFilePath() + QStringLiteral("/CMakeCache.txt")))
              continue;
            walk(rel);
          } else if (kHeaderFile.match(e.fileName()).hasMatch()) {
            headers_ << rel;
            headerUnits_.insert(unitOfHeader(rel));
          }
        }
      };
      walk(module);
    }
    headers_.sort();
  }

  // The targets a header belongs to for its own includes: its owners, or else those of
  // the nearest folder above it in its module that builds sources.  A test helper that
  // a library publishes is for its module's tests, and belongs to them too.
  QSet<QString> headerOwners(const QString& rel) {
    QSet<QString> owners = ownersOf(rel);
    const QString module = moduleOf(rel);
    for (QString dir = QFileInfo(rel).path(); owners.isEmpty() && dir.size() > module.size();) {
      dir = QFileInfo(dir).path();
      if (auto it = folderOwners_.find(dir); it != folderOwners_.end()) owners = *it;
    }
    if (!owners.isEmpty() && kTestFolders.match(rel).hasMatch())
      for (auto& [name, t] : targets_)
        if (t.test && t.module == module) owners.insert(name);
    return owners;
  }

  // Each header's own includes belong to the library that owns it, found as that
  // library's compiler finds them, whoever includes the header (or nobody).
  void checkHeaders() {
    for (const QString& header : headers_) {
      QSet<QString> ownerSet = headerOwners(header);
      if (ownerSet.isEmpty()) continue;
      QStringList owners(ownerSet.begin(), ownerSet.end());
      owners.sort();
      ++result_.headers;
      const QString absolute = source_ + QLatin1Char('/') + header;
      for (const Include& inc : includesOf(absolute)) {
        QString first;  // the failure for the first owner, when every owner fails
        bool fine = false;
        for (const QString& ownerName : owners) {
          const Target& owner = targets_[ownerName];
          QString found = resolve(inc, absolute, owner);
          // Out of the owner's reach: the header counts on its includer's folders; what
          // it would find there is judged all the same.
          if (found.isEmpty()) found = resolveInTree(inc);
          const QString rel = found.isEmpty() ? QString() : inTree(found);
          if (rel.isEmpty() || rel == header) {
            fine = true;
            break;
          }
          const bool production = !owner.test && !kTestFolders.match(header).hasMatch();
          const QString why = judgeInclude(owner, header, production, rel, QStringLiteral("includes"), QString());
          if (why.isEmpty()) {
            fine = true;
            break;
          }
          if (first.isEmpty()) first = why;
        }
        if (!fine) report(first);
      }
    }
  }

  // An include found in any include folder of the tree that the build names.
  QString resolveInTree(const Include& inc) {
    for (const QString& d : treeDirs_)
      if (const QString p = d + QLatin1Char('/') + inc.name; isFile(p)) return real(p);
    return {};
  }

  // Units that use each other, directly or around a ring.
  void checkUnits() {
    std::map<QString, int> index, low;
    std::vector<QString> stack;
    QSet<QString> onStack;
    int counter = 0;
    std::function<void(const QString&)> connect = [&](const QString& v) {
      index[v] = low[v] = counter++;
      stack.push_back(v);
      onStack.insert(v);
      for (auto it = unitEdges_[v].cbegin(); it != unitEdges_[v].cend(); ++it) {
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
        for (auto it = unitEdges_[a].cbegin(); it != unitEdges_[a].cend(); ++it)
          if (members.contains(it.key())) how << it.value();
      how.sort();
      ring.sort();
      report(QStringLiteral("%1 use each other: %2").arg(ring.join(QStringLiteral(", ")), how.join(QStringLiteral("; "))));
    };
    QStringList nodes;
    for (auto& [p, _] : unitEdges_) nodes << p;
    for (const QString& p : nodes)
      if (!index.count(p)) connect(p);
  }

  Inputs in_;
  QString source_, build_, configured_;
  std::map<QString, int> tier_;
  std::vector<int> tierLayer_;
  QHash<QString, int> topLayer_;
  std::map<QString, Target> targets_;
  std::map<QString, std::vector<BuildStatement>> statements_;
  std::vector<Compile> compiles_;
  QStringList treeDirs_;  // every include folder in the tree that a compile line names
  QStringList headers_;
  QSet<QString> headerUnits_;
  QHash<QString, QString> moduleCache_, realCache_;
  QHash<QString, bool> fileCache_;
  QHash<QString, std::optional<std::filesystem::file_time_type>> mtimeCache_;
  QHash<QString, QList<Include>> includeCache_;
  QHash<QString, QString> rootHeader_;
  QHash<QString, QSet<QString>> sourceOwners_, folderOwners_;
  std::map<QString, QHash<QString, QString>> unitEdges_;  // unit -> unit it uses -> an example
  Result result_;
};

}  // namespace

Result check(const Inputs& in) { return Checker(in).run(); }

}  // namespace qx::layers
