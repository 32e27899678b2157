// Feeds arbitrary bytes to the .MB reader the way the program meets a .MB: beside its
// .DB.  The input is "<table>\n<.MB bytes>": the first line names one of the valid tables
// with blob fields (the corpora's and, in a scripts/fuzz run, the sample claim's); the
// rest replaces that table's .MB.  Every blob of every record is read through the table
// reader and through the dataset layer, handed to what the program hands it to (rich
// text to the RTF reader, pictures to the picture decoder), and the first record's first
// blob is changed and a record deleted, which allocates and frees blocks in the .MB.
// A bare .MB (no table line) still gets the block walk and the references it suggests.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qx/base/scratch.h"
#include "qx/imaging/image.h"
#include "qx/paradox/blob.h"
#include "qx/paradox/dataset.h"
#include "qx/paradox/error.h"
#include "qx/paradox/table.h"
#include "qx/paradox/writer.h"
#include "qx/richtext/rtf.h"
#include "qx/test/fuzzapp.h"
#include "qx/test/fuzzfiles.h"
#include "mb_partners.h"

using namespace qx::paradox;
using namespace qx::paradox::fuzz;
namespace fs = std::filesystem;

namespace {

// The records read per input: the partners are small, a forged .MB cannot add records.
constexpr int kMaxRows = 64;

bool looksLikeRtf(const std::vector<uint8_t>& b) { return b.size() >= 5 && std::equal(b.begin(), b.begin() + 5, "{\\rtf"); }

// What the program does with a blob's bytes: rich text (formatted memos, stored reports)
// goes to the RTF reader, pictures to the decoder.  Smaller picture limits than the
// program's keep each input quick.
void consume(FieldType type, const std::vector<uint8_t>& bytes) {
  if (type == FieldType::FmtMemo || looksLikeRtf(bytes)) {
    try {
      (void)qx::richtext::readRtf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const qx::richtext::RtfError&) {
    }
    return;
  }
  if (type == FieldType::Graphic || type == FieldType::Binary || type == FieldType::Ole) {
    const auto format = qx::imaging::DetectFormat(bytes);
    if (type != FieldType::Graphic && !qx::imaging::CanDecode(format)) return;
    qx::test::ensureGuiApplication();
    qx::imaging::Limits limits;
    limits.maxPagePixels = 4'000'000;
    limits.maxSide = 8192;
    limits.maxPages = 4;
    qx::imaging::ImageDocument doc(bytes, limits);
    for (int page = 0; page < doc.pageCount(); ++page) (void)doc.decode(page);
  }
}

void readWithReader(const Partner& p, const std::vector<uint8_t>& mb) {
  TableReader t = TableReader::fromBytes("T.DB", p.files.at(".DB"), mb);
  for (size_t r = 0; r < t.recordCount() && r < kMaxRows; ++r)
    for (size_t f = 0; f < t.fields().size(); ++f) {
      const Value v = t.value(r, f);
      if (!std::holds_alternative<BlobRef>(v.data())) continue;
      try {
        consume(t.fields()[f].type, t.readBlob(v.blob()));
        if (t.fields()[f].type == FieldType::Memo || t.fields()[f].type == FieldType::FmtMemo)
          (void)t.readMemoText(v.blob());
      } catch (const ParadoxError&) {
      }
    }
}

template <typename F>
void guarded(F&& f) {
  try {
    f();
  } catch (const DatabaseError&) {
  }
}

[[noreturn]] void lost(const std::string& why) {
  std::fprintf(stderr, "a posted blob is lost: %s\n", why.c_str());
  std::abort();
}

// A blob the dataset has posted reads back from the files through a writer of its own,
// whatever else the .MB holds: anything else is lost data.
void checkWritten(const fs::path& db, size_t field, const std::vector<uint8_t>& written) {
  std::unique_ptr<TableWriter> w;
  try {
    w = TableWriter::open(db);
  } catch (const ParadoxError& e) {
    lost(e.what());
  }
  for (WriterRecordId id : w->recordIds()) {
    const Value v = w->record(id).at(field);
    std::vector<uint8_t> bytes;
    if (auto ref = std::get_if<BlobRef>(&v.data())) {
      try {
        bytes = w->readBlob(*ref);
      } catch (const ParadoxError&) {
        continue;  // a damaged blob of another record
      }
    } else if (auto b = std::get_if<std::vector<uint8_t>>(&v.data())) {
      bytes = *b;
    } else if (auto text = std::get_if<std::string>(&v.data())) {
      bytes.assign(text->begin(), text->end());
    }
    if (bytes == written) return;
  }
  lost("no record holds it");
}

void readAndChangeWithDataset(const fs::path& dir) {
  Table t;
  t.setDatabaseName(dir.string());
  t.setTableName("T");
  t.open();
  std::vector<int> blobs;
  for (int i = 0; i < t.fieldCount(); ++i)
    if (isBlobType(t.field(i).dataType())) blobs.push_back(i);
  int rows = 0;
  for (t.first(); !t.eof() && rows < kMaxRows; t.next(), ++rows)
    for (int i : blobs) {
      Field f = t.field(i);
      guarded([&] { consume(f.dataType(), f.asBytes()); });
      guarded([&] { (void)f.asString(); });
    }
  if (blobs.empty() || t.isEmpty()) return;
  // A changed blob takes new space in the .MB and gives back the old; a deleted
  // record gives back all of its blobs.
  guarded([&] {
    t.first();
    t.edit();
    Field f = t.field(blobs.front());
    const bool text = f.dataType() == FieldType::Memo || f.dataType() == FieldType::FmtMemo;
    const std::vector<uint8_t> written(text ? 300 : 5000, text ? 'x' : 0x5A);
    if (text)
      f.setAsString(std::string(written.begin(), written.end()));
    else
      f.setAsBytes(written);
    t.post();
    checkWritten(dir / "T.DB", static_cast<size_t>(blobs.front()), written);
  });
  if (t.state() != DataSetState::Browse) t.cancel();
  guarded([&] {
    t.last();
    t.remove();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::test::FuzzFolder folder("qxfuzzmb");
  // Like the claim tables of the work folder: nothing here needs to survive a crash.
  static qx::base::ScratchFolder scratch(folder.path());
  std::vector<uint8_t> mb;
  const Partner* p = splitInput(data, size, mb);
  if (!p) {
    try {
      walkBare(data, size);
    } catch (const ParadoxError&) {
    }
    return 0;
  }
  try {
    walkBare(mb.data(), mb.size());
  } catch (const ParadoxError&) {
  }
  try {
    readWithReader(*p, mb);
  } catch (const ParadoxError&) {
  }

  const fs::path dir = folder.path() / "table";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  for (const auto& [ext, bytes] : p->files) qx::test::writeBytes(dir / ("T" + ext), bytes);
  qx::test::writeBytes(dir / "T.MB", mb);
  try {
    readAndChangeWithDataset(dir);
  } catch (const DatabaseError&) {
  } catch (const ParadoxError&) {
  }
  return 0;
}
