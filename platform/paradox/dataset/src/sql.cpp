#include <algorithm>
#include <cmath>

#include "qx/base/format.h"
#include "qx/paradox/dataset.h"
#include "shared_table.h"

namespace qx::paradox {

using qx::base::SameText;
using qx::base::UpperCase;

struct Query::Statement {
  enum class Kind { Select, Update, Delete } kind = Kind::Select;
  std::string table;
  bool star = false;
  struct Column {
    std::string func;  // "", SUM, COUNT, MIN, MAX, AVG
    int field = -1;    // -1 for COUNT(*)
    std::string alias;
  };
  std::vector<Column> columns;
  Expression where;
  std::vector<std::pair<int, bool>> orderBy;  // field, descending
  std::vector<std::pair<int, Expression>> sets;
};

namespace {

using Kind = Token::Kind;

bool isWord(const Token& t, const char* w) { return t.kind == Kind::Ident && SameText(t.text, w); }

[[noreturn]] void syntax(const Token& t, const std::string& what) {
  throw DatabaseError("Invalid use of keyword or syntax error: " + what + " at position " + std::to_string(t.pos + 1));
}

// A table name: Name, Name.db, "Name.db".
std::string readTableName(const std::vector<Token>& t, std::size_t& p) {
  if (t[p].kind == Kind::QuotedIdent || t[p].kind == Kind::String) return t[p++].text;
  if (t[p].kind != Kind::Ident) syntax(t[p], "table name expected");
  std::string name = t[p++].text;
  if (t[p].kind == Kind::Dot && t[p + 1].kind == Kind::Ident) {
    name += "." + t[p + 1].text;
    p += 2;
  }
  return name;
}

void skipAlias(const std::vector<Token>& t, std::size_t& p) {
  if (isWord(t[p], "AS")) ++p;
  if (t[p].kind == Kind::Ident && !isWord(t[p], "WHERE") && !isWord(t[p], "ORDER") && !isWord(t[p], "SET")) ++p;
}

int readField(const std::vector<Token>& t, std::size_t& p, const TableSchema& schema) {
  if (t[p].kind != Kind::Ident && t[p].kind != Kind::QuotedIdent) syntax(t[p], "field name expected");
  std::string name = t[p++].text;
  if (t[p].kind == Kind::Dot && (t[p + 1].kind == Kind::Ident || t[p + 1].kind == Kind::QuotedIdent)) {
    name = t[p + 1].text;
    p += 2;
  }
  const int idx = schema.fieldIndex(name);
  if (idx < 0) throw DatabaseError("Field '" + name + "' not found");
  return idx;
}

bool atEnd(const std::vector<Token>& t, std::size_t p) {
  while (t[p].kind == Kind::Semicolon) ++p;
  return t[p].kind == Kind::End;
}

}  // namespace

Query::Query() = default;
Query::~Query() { close(); }

void Query::setSql(std::string_view sql) {
  if (active()) close();
  sql_ = std::string(sql);
}

void Query::setSql(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  setSql(s);
}

void Query::setParam(std::string_view name, const Scalar& value) { params_[UpperCase(name)] = value; }

std::unique_ptr<Query::Statement> Query::parse() const {
  const auto t = tokenize(sql_);
  std::size_t p = 0;
  auto st = std::make_unique<Statement>();
  // The clauses bind against the table, so the table is found first.
  std::size_t clauseStart = 0;
  if (isWord(t[p], "SELECT")) {
    st->kind = Statement::Kind::Select;
    std::size_t q = p + 1;
    int depth = 0;
    while (t[q].kind != Kind::End && !(depth == 0 && isWord(t[q], "FROM"))) {
      if (t[q].kind == Kind::LParen) ++depth;
      if (t[q].kind == Kind::RParen) --depth;
      ++q;
    }
    if (t[q].kind == Kind::End) syntax(t[q], "FROM expected");
    clauseStart = q + 1;
    st->table = readTableName(t, clauseStart);
  } else if (isWord(t[p], "UPDATE")) {
    st->kind = Statement::Kind::Update;
    clauseStart = p + 1;
    st->table = readTableName(t, clauseStart);
  } else if (isWord(t[p], "DELETE")) {
    st->kind = Statement::Kind::Delete;
    if (!isWord(t[p + 1], "FROM")) syntax(t[p + 1], "FROM expected");
    clauseStart = p + 2;
    st->table = readTableName(t, clauseStart);
  } else {
    syntax(t[p], "only SELECT, UPDATE and DELETE are supported");
  }
  return st;
}

namespace {

// Parses the rest of a statement once its table's schema is known.
void parseClauses(Query::Statement& st, const std::string& sql, const TableSchema& schema);

}  // namespace

void Query::open() {
  if (active()) return;
  auto st = parse();
  if (st->kind != Statement::Kind::Select) throw DatabaseError("Query: the statement returns no result; use execSql");
  auto table = std::make_unique<Table>();
  table->setDatabaseName(databaseName_);
  table->setTableName(st->table);
  table->open();
  parseClauses(*st, sql_, table->schema());

  if (st->star) {
    live_ = std::move(table);
    liveWhere_ = std::make_unique<Expression>(std::move(st->where));
    live_->baseFilter_ = liveWhere_.get();
    live_->baseParams_ = &params_;
    if (!st->orderBy.empty()) {
      std::string fields;
      for (const auto& [f, desc] : st->orderBy) {
        if (!fields.empty()) fields += ";";
        fields += live_->schema().fields[static_cast<std::size_t>(f)].name;
        live_->descending_ = live_->descending_ || desc;
      }
      live_->setIndexFieldNames(fields);
    }
    live_->invalidateView();
    live_->ensureView();
    state_ = DataSetState::Browse;
    rebuildFilter();
    setActive();
    return;
  }

  // Column results: aggregates over the selected rows, or the listed fields of each.
  const TableSchema& ts = table->schema();
  bool aggregates = false, plain = false;
  for (const auto& c : st->columns) (c.func.empty() ? plain : aggregates) = true;
  if (aggregates && plain) throw DatabaseError("Query: fields and aggregates need GROUP BY, which is not supported");
  std::vector<std::tuple<std::string, FieldType, int>> cols;
  for (const auto& c : st->columns) {
    const std::string name = !c.alias.empty() ? c.alias
                             : c.field >= 0   ? (c.func.empty() ? ts.fields[static_cast<std::size_t>(c.field)].name
                                                                : c.func + " of " + ts.fields[static_cast<std::size_t>(c.field)].name)
                                              : std::string("COUNT");
    if (c.func.empty()) {
      const auto& f = ts.fields[static_cast<std::size_t>(c.field)];
      cols.emplace_back(name, f.type, f.declaredSize);
    } else if (c.func == "COUNT") {
      cols.emplace_back(name, FieldType::Long, 0);
    } else if (c.func == "MIN" || c.func == "MAX") {
      const auto& f = ts.fields[static_cast<std::size_t>(c.field)];
      cols.emplace_back(name, f.type, f.declaredSize);
    } else {
      cols.emplace_back(name, FieldType::Number, 0);
    }
  }
  resultSchema_ = makeSchema(cols);
  resultRows_.clear();
  table->baseFilter_ = &st->where;
  table->baseParams_ = &params_;
  if (!st->orderBy.empty()) {
    std::string fields;
    for (const auto& [f, desc] : st->orderBy) {
      if (!fields.empty()) fields += ";";
      fields += ts.fields[static_cast<std::size_t>(f)].name;
      table->descending_ = table->descending_ || desc;
    }
    table->setIndexFieldNames(fields);
  }
  table->invalidateView();
  table->ensureView();
  const std::size_t n = table->viewSize();
  if (aggregates) {
    std::vector<Value> row;
    for (std::size_t k = 0; k < st->columns.size(); ++k) {
      const auto& c = st->columns[k];
      const FieldType outType = resultSchema_.fields[k].type;
      if (c.func == "COUNT") {
        std::int32_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
          if (c.field < 0 || !table->rowValues(i)[static_cast<std::size_t>(c.field)].isNull()) ++count;
        row.emplace_back(FieldType::Long, count);
        continue;
      }
      std::optional<Value> best;
      double sum = 0;
      int used = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Value& v = table->rowValues(i)[static_cast<std::size_t>(c.field)];
        if (v.isNull()) continue;
        const Scalar s = scalarOf(v);
        if (c.func == "SUM" || c.func == "AVG") {
          if (s.kind != Scalar::Kind::Number) throw DatabaseError("Query: " + c.func + " needs a numeric field");
          sum += s.number;
        } else if (!best || (c.func == "MIN" ? compareScalars(s, scalarOf(*best), false) < 0
                                             : compareScalars(s, scalarOf(*best), false) > 0)) {
          best = v;
        }
        ++used;
      }
      if (used == 0) {
        row.emplace_back(outType, std::monostate{});  // an aggregate over no rows is blank
      } else if (c.func == "SUM") {
        row.emplace_back(FieldType::Number, sum);
      } else if (c.func == "AVG") {
        row.emplace_back(FieldType::Number, sum / used);
      } else {
        row.push_back(*best);
      }
    }
    resultRows_.push_back(std::move(row));
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<Value> row;
      for (const auto& c : st->columns) row.push_back(table->rowValues(i)[static_cast<std::size_t>(c.field)]);
      resultRows_.push_back(std::move(row));
    }
  }
  table->baseFilter_ = nullptr;
  table->close();
  state_ = DataSetState::Browse;
  rebuildFilter();
  setActive();
}

void Query::close() {
  if (active()) Dataset::close();
  if (live_) live_->close();
  live_.reset();
  liveWhere_.reset();
  resultRows_.clear();
}

int Query::execSql() {
  auto st = parse();
  if (st->kind == Statement::Kind::Select) {
    open();
    rowsAffected_ = 0;
    return 0;
  }
  Table table;
  table.setDatabaseName(databaseName_);
  table.setTableName(st->table);
  table.open();
  parseClauses(*st, sql_, table.schema());
  table.baseFilter_ = &st->where;
  table.baseParams_ = &params_;
  table.invalidateView();
  table.ensureView();
  std::vector<RecordId> ids;
  for (std::size_t i = 0; i < table.viewSize(); ++i) ids.push_back(table.rowId(i));
  table.baseFilter_ = nullptr;
  table.invalidateView();
  rowsAffected_ = 0;
  for (RecordId id : ids) {
    table.gotoBookmark(id);
    if (st->kind == Statement::Kind::Delete) {
      table.remove();
    } else {
      // SET expressions read the row as it was before the statement.
      const std::vector<Value> before = table.rowValues(table.pos_);
      EvalContext ctx;
      ctx.fieldValue = [&before](int f) { return scalarOf(before.at(static_cast<std::size_t>(f))); };
      ctx.params = &params_;
      table.edit();
      for (const auto& [f, expr] : st->sets) {
        const auto& d = table.schema().fields[static_cast<std::size_t>(f)];
        table.buffer_[static_cast<std::size_t>(f)] = valueFor(d.type, d.declaredSize, expr.evaluate(ctx));
      }
      table.post();
    }
    ++rowsAffected_;
  }
  table.close();
  return rowsAffected_;
}

void Query::applyUpdates() { checkActive(); }
void Query::commitUpdates() { checkActive(); }

bool Query::canModify() const { return live_ && requestLive_; }

void Query::rebuildView() {
  if (live_) {
    live_->rebuildView();
  }
}

bool Query::viewStale(bool readFiles) { return live_ ? live_->viewStale(readFiles) : false; }

void Query::holdStill(const std::function<void()>& f) {
  if (live_)
    live_->holdStill(f);
  else
    f();
}

bool Query::rowsWentAway() const { return live_ && live_->rowsWentAway(); }

std::size_t Query::placeOfGone(RecordId gone) {
  return live_ ? live_->placeOfGone(gone) : static_cast<std::size_t>(-1);
}

const std::vector<Value>& Query::rowValues(std::size_t viewPos) {
  return live_ ? live_->rowValues(viewPos) : resultRows_.at(viewPos);
}

RecordId Query::rowId(std::size_t viewPos) { return live_ ? live_->rowId(viewPos) : viewPos + 1; }

std::size_t Query::viewSize() { return live_ ? live_->viewSize() : resultRows_.size(); }

void Query::doPost(bool inserting, std::vector<Value>& buffer, RecordId id) {
  if (!live_) throw DatabaseError("Query: Cannot modify a read-only dataset");
  live_->doPost(inserting, buffer, id);
  current_ = live_->current_;
}

void Query::doDelete(RecordId id) {
  if (!live_) throw DatabaseError("Query: Cannot modify a read-only dataset");
  live_->doDelete(id);
}

std::vector<Value> Query::newRecordValues() {
  if (!live_) throw DatabaseError("Query: Cannot modify a read-only dataset");
  return live_->newRecordValues();
}

std::vector<std::uint8_t> Query::blobBytes(const Value& v) {
  if (live_) return live_->blobBytes(v);
  if (auto b = std::get_if<std::vector<std::uint8_t>>(&v.data())) return *b;
  return {};
}

std::string Query::memoText(const Value& v) {
  if (live_) return live_->memoText(v);
  if (auto s = std::get_if<std::string>(&v.data())) return *s;
  return {};
}

const TableSchema& Query::doSchema() const {
  if (live_) return live_->doSchema();
  return resultSchema_;
}

namespace {

void parseClauses(Query::Statement& st, const std::string& sql, const TableSchema& schema) {
  const auto t = tokenize(sql);
  std::size_t p = 0;
  if (st.kind == Query::Statement::Kind::Select) {
    ++p;  // SELECT
    if (t[p].kind == Kind::Star) {
      st.star = true;
      ++p;
    } else {
      while (true) {
        Query::Statement::Column c;
        if (t[p].kind == Kind::Ident && t[p + 1].kind == Kind::LParen) {
          c.func = UpperCase(t[p].text);
          if (c.func != "SUM" && c.func != "COUNT" && c.func != "MIN" && c.func != "MAX" && c.func != "AVG")
            syntax(t[p], "unsupported function " + t[p].text);
          p += 2;
          if (c.func == "COUNT" && t[p].kind == Kind::Star) {
            ++p;
          } else {
            c.field = readField(t, p, schema);
          }
          if (t[p].kind != Kind::RParen) syntax(t[p], "')' expected");
          ++p;
        } else {
          c.field = readField(t, p, schema);
        }
        if (isWord(t[p], "AS")) {
          ++p;
          if (t[p].kind != Kind::Ident && t[p].kind != Kind::QuotedIdent) syntax(t[p], "name expected");
          c.alias = t[p++].text;
        }
        st.columns.push_back(c);
        if (t[p].kind != Kind::Comma) break;
        ++p;
      }
    }
    if (!isWord(t[p], "FROM")) syntax(t[p], "FROM expected");
    ++p;
    readTableName(t, p);
    skipAlias(t, p);
  } else if (st.kind == Query::Statement::Kind::Update) {
    ++p;
    readTableName(t, p);
    skipAlias(t, p);
    if (!isWord(t[p], "SET")) syntax(t[p], "SET expected");
    ++p;
    while (true) {
      const int f = readField(t, p, schema);
      if (!(t[p].kind == Kind::Op && t[p].text == "=")) syntax(t[p], "'=' expected");
      ++p;
      st.sets.emplace_back(f, parseExpression(t, p, schema));
      if (t[p].kind != Kind::Comma) break;
      ++p;
    }
  } else {
    p += 2;
    readTableName(t, p);
    skipAlias(t, p);
  }
  if (isWord(t[p], "WHERE")) {
    ++p;
    st.where = parseExpression(t, p, schema);
  }
  if (st.kind == Query::Statement::Kind::Select && isWord(t[p], "ORDER")) {
    ++p;
    if (!isWord(t[p], "BY")) syntax(t[p], "BY expected");
    ++p;
    while (true) {
      const int f = readField(t, p, schema);
      bool desc = false;
      if (isWord(t[p], "DESC") || isWord(t[p], "DESCENDING")) {
        desc = true;
        ++p;
      } else if (isWord(t[p], "ASC") || isWord(t[p], "ASCENDING")) {
        ++p;
      }
      st.orderBy.emplace_back(f, desc);
      if (t[p].kind != Kind::Comma) break;
      ++p;
    }
  }
  if (!atEnd(t, p)) syntax(t[p], "unexpected text");
}

}  // namespace

}  // namespace qx::paradox
