#include "ninja.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace qx::layers {
namespace {

// The logical lines of a Ninja file: a line ending in an unescaped "$" goes on in the
// next one, whose leading blanks are dropped.
QStringList logicalLines(const QString& text) {
  QStringList lines;
  QString pending;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    QString line = pending.isEmpty() ? raw : pending + raw.trimmed();
    pending.clear();
    int dollars = 0;
    for (int i = int(line.size()) - 1; i >= 0 && line[i] == QLatin1Char('$'); --i) ++dollars;
    if (dollars % 2 == 1) {
      line.chop(1);
      pending = line;
      continue;
    }
    lines << line;
  }
  if (!pending.isEmpty()) lines << pending;
  return lines;
}

// A variable's value with Ninja's escapes undone ("$$", "$ ", "$:").
QString unescape(QStringView value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == QLatin1Char('$') && i + 1 < value.size()) {
      out += value[++i];
      continue;
    }
    out += value[i];
  }
  return out;
}

// The words of a build line after "build ": paths split at unescaped blanks, with the
// separators ":", "|" and "||" as words of their own.
QStringList buildWords(QStringView line) {
  QStringList words;
  QString word;
  bool inWord = false;
  auto flush = [&] {
    if (inWord) words << word;
    word.clear();
    inWord = false;
  };
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == QLatin1Char('$') && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (c == QLatin1Char(' ')) {
      flush();
    } else if (c == QLatin1Char(':') && !inWord) {
      words << QStringLiteral(":");
    } else if (c == QLatin1Char(':')) {
      flush();
      words << QStringLiteral(":");
    } else {
      word += c;
      inWord = true;
    }
  }
  flush();
  return words;
}

void readInto(const QString& file, std::vector<BuildStatement>& out, int depth) {
  if (depth > 8) throw std::runtime_error(QStringLiteral("%1: includes nested too deep").arg(file).toStdString());
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(file, f.errorString()).toStdString());
  const QString dir = QFileInfo(file).absolutePath();
  BuildStatement* current = nullptr;
  for (const QString& line : logicalLines(QString::fromUtf8(f.readAll()))) {
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) {
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      if (current && eq > 0)
        current->vars.insert(line.left(eq).trimmed(), unescape(QStringView(line).mid(eq + 1).trimmed()));
      continue;
    }
    current = nullptr;
    if (line.startsWith(QLatin1String("build "))) {
      const QStringList words = buildWords(QStringView(line).mid(6));
      BuildStatement s;
      qsizetype i = 0;
      for (; i < words.size() && words[i] != QLatin1String(":"); ++i)
        if (words[i] != QLatin1String("|")) s.outputs << words[i];
      if (++i < words.size()) s.rule = words[i++];
      for (; i < words.size() && !words[i].startsWith(QLatin1Char('|')); ++i) s.inputs << words[i];
      out.push_back(std::move(s));
      current = &out.back();
    } else if (line.startsWith(QLatin1String("include ")) || line.startsWith(QLatin1String("subninja "))) {
      const QString path = unescape(QStringView(line).mid(line.indexOf(QLatin1Char(' ')) + 1).trimmed());
      readInto(QDir(dir).absoluteFilePath(path), out, depth + 1);
    }
  }
}

}  // namespace

std::vector<BuildStatement> readBuildStatements(const QString& file) {
  std::vector<BuildStatement> out;
  readInto(file, out, 0);
  return out;
}

QStringList shellWords(const QString& text) {
  QStringList words;
  QString word;
  bool inWord = false;
  QChar quote;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!quote.isNull()) {
      if (c == quote) {
        quote = QChar();
      } else if (c == QLatin1Char('\\') && quote == QLatin1Char('"') && i + 1 < text.size()) {
        word += text[++i];
      } else {
        word += c;
      }
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
      inWord = true;
    } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      word += text[++i];
      inWord = true;
    } else if (c.isSpace()) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words << word;
  return words;
}

QString targetOfObjectDir(const QString& objectDir) {
  const QString folder = QFileInfo(QDir::cleanPath(objectDir)).fileName();
  const QString parent = QFileInfo(QFileInfo(QDir::cleanPath(objectDir)).path()).fileName();
  if (parent != QLatin1String("CMakeFiles") || !folder.endsWith(QLatin1String(".dir"))) return {};
  return folder.chopped(4);
}

QHash<QString, QStringList> parseDeps(const QString& text) {
  QHash<QString, QStringList> records;
  QStringList* current = nullptr;
  for (const QStringView line : QStringTokenizer(text, QLatin1Char('\n'))) {
    if (line.isEmpty()) continue;
    if (!line.startsWith(QLatin1Char(' '))) {
      const qsizetype mark = line.indexOf(QLatin1String(": #deps"));
      current = mark < 0 ? nullptr : &records[line.left(mark).toString()];
      continue;
    }
    if (current) *current << line.trimmed().toString();
  }
  return records;
}

}  // namespace qx::layers
