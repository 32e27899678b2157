// Our rich-text model in Qt's text document and back.  Lengths are kept as doubles
// in the Qt document and rounded back to twips, so a text shown at any zoom returns
// exactly as it went in.
#include "qx/app/richtextdoc.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextObjectInterface>
#include <QTextTable>

#include <algorithm>
#include <cmath>

#include "qx/report/painter.h"
#include "qx/richtext/paint.h"

namespace qx::app {

namespace rt = qx::richtext;

namespace {

double scaleOf(int zoomPercent) { return std::clamp(zoomPercent, 10, 1000) / 100.0; }
double px(int twips, double s) { return twips * kPixelsPerTwip * s; }
int twips(double pixels, double s) { return static_cast<int>(std::lround(pixels / (kPixelsPerTwip * s))); }

const QChar kObject = QChar::ObjectReplacementCharacter;
// A column without a fixed width in the editor (one the user added).
constexpr int kHeaderColumnTwips = 1440;

void insertRuns(QTextCursor& cursor, const std::vector<rt::Inline>& content, int zoom) {
  for (const rt::Inline& in : content) {
    if (const auto* r = std::get_if<rt::Run>(&in)) {
      QString text = QString::fromStdString(r->text);
      text.replace(QChar('\n'), QChar::LineSeparator);
      cursor.insertText(text, FormatOfChar(r->format, zoom));
    } else if (const auto* f = std::get_if<rt::Field>(&in)) {
      InsertInlineField(cursor, *f, zoom);
    } else if (const auto* p = std::get_if<rt::Picture>(&in)) {
      InsertInlinePicture(cursor, *p, zoom);
    }  // a footnote's text has no place in the editor's page: its reference mark shows
  }
}

// The paragraph into the cursor's (empty) block.
void fillBlock(QTextCursor& cursor, const rt::Paragraph& p, int zoom) {
  cursor.setBlockFormat(BlockOfParagraph(p.format, zoom));
  // An empty paragraph keeps its first run's font for what is typed into it.
  if (!p.content.empty())
    if (const auto* r = std::get_if<rt::Run>(&p.content.front())) cursor.setBlockCharFormat(FormatOfChar(r->format, zoom));
  insertRuns(cursor, p.content, zoom);
}

void insertTable(QTextCursor& cursor, const rt::Table& table, int zoom) {
  const double s = scaleOf(zoom);
  std::size_t cols = 1;
  for (const rt::TableRow& r : table.rows) cols = std::max(cols, r.cells.size());
  if (table.rows.empty()) return;
  std::vector<rt::TableRow> rows;
  for (rt::TableRow r : table.rows) {
    r.cells.clear();
    rows.push_back(std::move(r));
  }
  QTextTableFormat tf;
  tf.setBorder(1);
  tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  tf.setCellSpacing(0);
  tf.setCellPadding(px(std::max(table.rows.front().gap, 0), s));
  tf.setBorderCollapse(true);
  QList<QTextLength> widths;
  int prev = table.rows.front().left;
  for (std::size_t c = 0; c < cols; ++c) {
    const auto& first = table.rows.front().cells;
    const int edge = c < first.size() ? first[c].rightEdge : prev + 1440;
    widths.append(QTextLength(QTextLength::FixedLength, px(std::max(edge - prev, 144), s)));
    prev = edge;
  }
  tf.setColumnWidthConstraints(widths);
  tf.setProperty(kRowsProperty, QVariant::fromValue(rows));
  QTextTable* qt = cursor.insertTable(static_cast<int>(table.rows.size()), static_cast<int>(cols), tf);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      QTextTableCell cell = qt->cellAt(static_cast<int>(r), static_cast<int>(c));
      const auto& cells = table.rows[r].cells;
      if (c < cells.size()) {
        QTextCursor cc = cell.firstCursorPosition();
        bool first = true;
        for (const rt::Paragraph& p : cells[c].paragraphs) {
          if (!first) cc.insertBlock();
          first = false;
          fillBlock(cc, p, zoom);
        }
      }
      // The cell's record goes on last: filling the cell sets its character format.
      QTextTableCellFormat cf = cell.format().toTableCellFormat();
      if (c >= cells.size()) {
        cf.setProperty(kFillerProperty, true);
      } else {
        rt::TableCell record = cells[c];
        record.paragraphs.clear();
        cf.setProperty(kCellProperty, QVariant::fromValue(record));
        if (cells[c].background) {
          const rt::Rgb& b = *cells[c].background;
          cf.setBackground(QColor(b.r, b.g, b.b));
        }
      }
      cell.setFormat(cf);
    }
  }
  cursor = qt->lastCursorPosition();
  cursor.movePosition(QTextCursor::NextBlock);
}

rt::Paragraph paragraphOf(const QTextBlock& block, int zoom) {
  rt::Paragraph p;
  p.format = ParagraphOfBlock(block.blockFormat(), zoom);
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    const QTextCharFormat cf = frag.charFormat();
    const QString text = frag.text();
    if (cf.objectType() == kFieldObject || cf.objectType() == kPictureObject) {
      for (QChar ch : text) {
        if (ch != kObject) continue;
        if (cf.objectType() == kFieldObject) {
          if (cf.property(kFieldProperty).canConvert<rt::Field>())
            p.content.push_back(cf.property(kFieldProperty).value<rt::Field>());
        } else if (cf.property(kPictureProperty).canConvert<rt::Picture>()) {
          p.content.emplace_back(std::in_place_type<rt::Picture>, cf.property(kPictureProperty).value<rt::Picture>());
        }
      }
      continue;
    }
    QString t = text;
    t.replace(QChar::LineSeparator, QChar('\n'));
    t.remove(kObject);
    if (t.isEmpty()) continue;
    rt::Run run{CharOfFormat(cf, zoom), t.toStdString()};
    if (!p.content.empty())
      if (auto* last = std::get_if<rt::Run>(&p.content.back()); last && last->format == run.format) {
        last->text += run.text;
        continue;
      }
    p.content.push_back(std::move(run));
  }
  return p;
}

bool fillerBlock(const QTextBlock& b) {
  return b.blockFormat().boolProperty(kFillerProperty) && b.text().isEmpty();
}

// The paragraphs of a frame's blocks; frames inside it give their paragraphs too.
void paragraphsOf(QTextFrame* frame, std::vector<rt::Paragraph>& out, int zoom) {
  for (auto it = frame->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* child = it.currentFrame()) {
      paragraphsOf(child, out, zoom);
    } else if (!fillerBlock(it.currentBlock())) {
      out.push_back(paragraphOf(it.currentBlock(), zoom));
    }
  }
}

rt::Table tableOf(QTextTable* qt, int zoom) {
  const double s = scaleOf(zoom);
  const QTextTableFormat tf = qt->format();
  const auto rows = tf.property(kRowsProperty).value<std::vector<rt::TableRow>>();
  const QList<QTextLength> widths = tf.columnWidthConstraints();
  rt::Table table;
  for (int r = 0; r < qt->rows(); ++r) {
    rt::TableRow row;
    if (!rows.empty()) row = rows[std::min<std::size_t>(static_cast<std::size_t>(r), rows.size() - 1)];
    row.cells.clear();
    int edge = row.left;
    for (int c = 0; c < qt->columns(); ++c) {
      const QTextTableCell cell = qt->cellAt(r, c);
      const QTextTableCellFormat cf = cell.format().toTableCellFormat();
      const int width = c < widths.size() && widths[c].type() == QTextLength::FixedLength
                            ? twips(widths[c].rawValue(), s)
                            : kHeaderColumnTwips;
      edge += width;
      if (cell.row() != r || cell.column() != c) continue;  // covered by a spanning cell
      rt::TableCell tc;
      if (cf.property(kCellProperty).canConvert<rt::TableCell>()) tc = cf.property(kCellProperty).value<rt::TableCell>();
      else tc.rightEdge = edge;
      std::vector<rt::Paragraph> paragraphs;
      for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) paragraphsOf(child, paragraphs, zoom);
        else paragraphs.push_back(paragraphOf(it.currentBlock(), zoom));
      }
      const bool emptyText = paragraphs.size() == 1 && paragraphs[0].content.empty();
      if (cf.boolProperty(kFillerProperty) && emptyText) continue;
      if (paragraphs.empty()) paragraphs.emplace_back();
      tc.paragraphs = std::move(paragraphs);
      row.cells.push_back(std::move(tc));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Paints fields and pictures; the editor's document owns one.
class InlineObjects : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  using QObject::QObject;

  QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
    if (format.objectType() == kPictureObject) {
      const auto pic = format.property(kPictureProperty).value<rt::Picture>();
      const auto [w, h] = rt::pictureSize(pic);
      const double zoom = doc->property("qxZoom").isValid() ? doc->property("qxZoom").toInt() : 100;
      return {std::max(w * 96 * zoom / 100, 1.0), std::max(h * 96 * zoom / 100, 1.0)};
    }
    const QFontMetricsF fm(format.toCharFormat().font(), doc->documentLayout()->paintDevice());
    return {fm.horizontalAdvance(shown(format)), fm.height()};
  }

  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override {
    painter->save();
    if (format.objectType() == kPictureObject) {
      const auto pic = format.property(kPictureProperty).value<rt::Picture>();
      const auto [w, h] = rt::pictureSize(pic);
      if (w > 0 && h > 0) {
        qx::report::PageList list;
        qx::report::PageSetup setup;
        setup.width = w, setup.height = h;
        qx::report::Canvas canvas(list, setup);
        canvas.beginJob();
        rt::paintPicture(pic, canvas, 0, 0, w, h);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / w, rect.height() / h);
        qx::report::PainterRenderer(list).renderOps(list.page(0).ops, *painter);
      }
    } else {
      // Merge fields show in the editing colour until they are merged.
      painter->setFont(format.toCharFormat().font());
      painter->setPen(Qt::red);
      const QFontMetricsF fm(painter->font(), painter->device());
      painter->drawText(QPointF(rect.left(), rect.top() + fm.ascent()), shown(format));
    }
    painter->restore();
  }

 private:
  static QString shown(const QTextFormat& format) {
    return QString::fromStdString(rt::resultText(format.property(kFieldProperty).value<rt::Field>()));
  }
};

}  // namespace

QTextCharFormat FormatOfChar(const rt::CharFormat& f, int zoom) {
  QTextCharFormat c;
  c.setFontFamilies({QString::fromStdString(f.font.empty() ? std::string("Arial") : f.font)});
  if (f.font.empty()) c.setProperty(kDefaultFontProperty, true);
  c.setFontPointSize(f.halfPoints / 2.0 * scaleOf(zoom));
  if (f.color) c.setForeground(QColor(f.color->r, f.color->g, f.color->b));
  c.setFontWeight(f.styles & rt::Bold ? QFont::Bold : QFont::Normal);
  c.setFontItalic(f.styles & rt::Italic);
  c.setFontUnderline(f.styles & rt::Underline);
  c.setFontStrikeOut(f.styles & rt::StrikeOut);
  if (f.styles & rt::Superscript) c.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  else if (f.styles & rt::Subscript) c.setVerticalAlignment(QTextCharFormat::AlignSubScript);
  if (const unsigned rest = f.styles & (rt::Hidden | rt::MergeText)) c.setProperty(kStylesProperty, rest);
  return c;
}

rt::CharFormat CharOfFormat(const QTextCharFormat& c, int zoom) {
  rt::CharFormat f;
  const QStringList families = c.fontFamilies().toStringList();
  f.font = families.isEmpty() ? std::string("Arial") : families.front().toStdString();
  if (c.boolProperty(kDefaultFontProperty) && f.font == "Arial") f.font.clear();
  const double size = c.fontPointSize();
  f.halfPoints = size > 0 ? static_cast<int>(std::lround(size * 2 / scaleOf(zoom))) : 24;
  if (c.hasProperty(QTextFormat::ForegroundBrush) && c.foreground().style() != Qt::NoBrush) {
    const QColor q = c.foreground().color();
    f.color = rt::Rgb{static_cast<std::uint8_t>(q.red()), static_cast<std::uint8_t>(q.green()),
                      static_cast<std::uint8_t>(q.blue())};
  }
  if (c.fontWeight() >= QFont::DemiBold) f.styles |= rt::Bold;
  if (c.fontItalic()) f.styles |= rt::Italic;
  if (c.fontUnderline()) f.styles |= rt::Underline;
  if (c.fontStrikeOut()) f.styles |= rt::StrikeOut;
  if (c.verticalAlignment() == QTextCharFormat::AlignSuperScript) f.styles |= rt::Superscript;
  if (c.verticalAlignment() == QTextCharFormat::AlignSubScript) f.styles |= rt::Subscript;
  f.styles |= c.property(kStylesProperty).toUInt() & (rt::Hidden | rt::MergeText);
  return f;
}

QTextBlockFormat BlockOfParagraph(const rt::ParagraphFormat& p, int zoom) {
  const double s = scaleOf(zoom);
  QTextBlockFormat b;
  switch (p.alignment) {
    case rt::Alignment::Left: b.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case rt::Alignment::Center: b.setAlignment(Qt::AlignHCenter); break;
    case rt::Alignment::Right: b.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case rt::Alignment::Justify: b.setAlignment(Qt::AlignJustify); break;
  }
  b.setLeftMargin(px(p.leftIndent, s));
  b.setRightMargin(px(p.rightIndent, s));
  b.setTextIndent(px(p.firstIndent, s));
  b.setTopMargin(px(p.spaceBefore, s));
  b.setBottomMargin(px(p.spaceAfter, s));
  QList<QTextOption::Tab> tabs;
  for (const rt::TabStop& t : p.tabs) {
    QTextOption::Tab tab;
    tab.position = px(t.position, s);
    switch (t.alignment) {
      case rt::TabAlignment::Left: tab.type = QTextOption::LeftTab; break;
      case rt::TabAlignment::Center: tab.type = QTextOption::CenterTab; break;
      case rt::TabAlignment::Right: tab.type = QTextOption::RightTab; break;
      case rt::TabAlignment::Decimal:
        tab.type = QTextOption::DelimiterTab;
        tab.delimiter = QChar('.');
        break;
    }
    tabs.append(tab);
  }
  b.setTabPositions(tabs);
  if (p.lineSpacing != 0) {
    if (p.lineMultiple) b.setLineHeight(std::abs(p.lineSpacing) * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
    else if (p.lineSpacing > 0) b.setLineHeight(px(p.lineSpacing, s), QTextBlockFormat::MinimumHeight);
    else b.setLineHeight(px(-p.lineSpacing, s), QTextBlockFormat::FixedHeight);
  }
  if (p.pageBreakBefore) b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  b.setProperty(kParagraphProperty, QVariant::fromValue(p));
  return b;
}

rt::ParagraphFormat ParagraphOfBlock(const QTextBlockFormat& b, int zoom) {
  const double s = scaleOf(zoom);
  rt::ParagraphFormat p;
  if (b.property(kParagraphProperty).canConvert<rt::ParagraphFormat>())
    p = b.property(kParagraphProperty).value<rt::ParagraphFormat>();
  const Qt::Alignment a = b.alignment();
  p.alignment = a & Qt::AlignHCenter ? rt::Alignment::Center
                : a & Qt::AlignJustify ? rt::Alignment::Justify
                : a & Qt::AlignRight  ? rt::Alignment::Right
                                      : rt::Alignment::Left;
  p.leftIndent = twips(b.leftMargin(), s);
  p.rightIndent = twips(b.rightMargin(), s);
  p.firstIndent = twips(b.textIndent(), s);
  p.spaceBefore = twips(b.topMargin(), s);
  p.spaceAfter = twips(b.bottomMargin(), s);
  // Tab stops: positions and kinds from the editor, leaders kept where a stop stayed.
  const std::vector<rt::TabStop> before = p.tabs;
  p.tabs.clear();
  for (const QTextOption::Tab& tab : b.tabPositions()) {
    rt::TabStop t;
    t.position = twips(tab.position, s);
    t.alignment = tab.type == QTextOption::CenterTab      ? rt::TabAlignment::Center
                  : tab.type == QTextOption::RightTab     ? rt::TabAlignment::Right
                  : tab.type == QTextOption::DelimiterTab ? rt::TabAlignment::Decimal
                                                          : rt::TabAlignment::Left;
    for (const rt::TabStop& old : before)
      if (old.position == t.position) t.leader = old.leader;
    p.tabs.push_back(t);
  }
  p.pageBreakBefore = b.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
  return p;
}

void InsertInlineField(QTextCursor& cursor, const rt::Field& field, int zoom) {
  QTextCharFormat f;
  if (!field.result.empty()) f = FormatOfChar(field.result.front().format, zoom);
  f.setObjectType(kFieldObject);
  f.setProperty(kFieldProperty, QVariant::fromValue(field));
  cursor.insertText(QString(kObject), f);
}

void InsertInlinePicture(QTextCursor& cursor, const rt::Picture& picture, int) {
  QTextCharFormat f;
  f.setObjectType(kPictureObject);
  f.setProperty(kPictureProperty, QVariant::fromValue(picture));
  cursor.insertText(QString(kObject), f);
}

void ToTextDocument(const rt::Text& text, QTextDocument& document, int zoom) {
  document.clear();
  document.setProperty("qxZoom", std::clamp(zoom, 10, 1000));
  document.setDocumentMargin(0);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  bool firstBlockUsed = false;
  for (const rt::Block& b : text.blocks) {
    if (const auto* p = std::get_if<rt::Paragraph>(&b)) {
      if (firstBlockUsed) cursor.insertBlock();
      firstBlockUsed = true;
      fillBlock(cursor, *p, zoom);
    } else {
      insertTable(cursor, std::get<rt::Table>(b), zoom);
      firstBlockUsed = false;  // the block after the table takes the next paragraph
    }
  }
  cursor.endEditBlock();
  // Blocks Qt keeps around tables (and the one block of an empty text) are not ours.
  for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
    if (it.currentFrame()) continue;
    QTextBlock block = it.currentBlock();
    if (block.blockFormat().hasProperty(kParagraphProperty)) continue;
    QTextCursor c(block);
    QTextBlockFormat f = block.blockFormat();
    f.setProperty(kFillerProperty, true);
    c.setBlockFormat(f);
  }
  document.setModified(false);
}

rt::Text FromTextDocument(const QTextDocument& document, int zoom) {
  rt::Text text;
  QTextFrame* root = document.rootFrame();
  for (auto it = root->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* frame = it.currentFrame()) {
      if (auto* table = qobject_cast<QTextTable*>(frame)) {
        text.blocks.push_back(tableOf(table, zoom));
      } else {
        std::vector<rt::Paragraph> ps;
        paragraphsOf(frame, ps, zoom);
        for (auto& p : ps) text.blocks.push_back(std::move(p));
      }
    } else if (!fillerBlock(it.currentBlock())) {
      text.blocks.push_back(paragraphOf(it.currentBlock(), zoom));
    }
  }
  return text;
}

void InsertTableAt(QTextCursor& cursor, const rt::Table& table, int zoom) { insertTable(cursor, table, zoom); }

void InstallInlineObjects(QTextDocument& document) {
  auto* handler = new InlineObjects(&document);
  document.documentLayout()->registerHandler(kFieldObject, handler);
  document.documentLayout()->registerHandler(kPictureObject, handler);
}

}  // namespace qx::app

#include "richtextdoc.moc"
