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

using namespace qx::paradox;
namespace fs = std::filesystem;

namespace {

// The records read per input: the partners are small, a forged .MB cannot add records.
constexpr int kMaxRows = 64;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A valid table with blob fields: its .DB and the other files of the same name (.PX,
// .VAL, indexes) that travel with it.
struct Partner {
  std::string label;
  std::map<std::string, std::vector<uint8_t>> files;  // extension (upper case, with dot) -> bytes
};

void addPartners(std::vector<Partner>& out, const fs::path& folder, const std::string& prefix, bool recursive) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  std::vector<fs::path> dbs;
  auto consider = [&](const fs::directory_entry& e) {
    if (e.is_regular_file() && upper(e.path().extension().string()) == ".DB") dbs.push_back(e.path());
  };
  if (recursive)
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) consider(e);
  else
    for (const auto& e : fs::directory_iterator(folder, ec)) consider(e);
  std::sort(dbs.begin(), dbs.end());
  for (const fs::path& db : dbs) {
    Partner p;
    const std::string stem = upper(db.stem().string());
    bool hasMb = false;
    for (const auto& e : fs::directory_iterator(db.parent_path(), ec)) {
      if (!e.is_regular_file() || upper(e.path().stem().string()) != stem) continue;
      const std::string ext = upper(e.path().extension().string());
      if (ext == ".MB") {
        hasMb = true;
        continue;
      }
      if (ext.size() < 2 || e.file_size(ec) > (4u << 20)) continue;
      p.files[ext] = qx::test::readBytes(e.path());
    }
    if (!hasMb || !p.files.count(".DB")) continue;
    p.label = prefix + fs::relative(db, folder, ec).generic_string();
    out.push_back(std::move(p));
  }
}

// The corpora's tables (the folder is built in), then the sample claim's when a
// scripts/fuzz run names its folder.  Same order on every run.
const std::vector<Partner>& partners() {
  static const std::vector<Partner> list = [] {
    std::vector<Partner> l;
    addPartners(l, fs::path(QX_PARADOX_CORPORA), "", true);
    if (const char* claim = std::getenv("QX_FUZZ_CLAIM_FOLDER")) addPartners(l, claim, "claim/", false);
    return l;
  }();
  return list;
}

const Partner* partnerFor(std::string_view label) {
  const auto& list = partners();
  if (list.empty()) return nullptr;
  for (const Partner& p : list)
    if (upper(p.label) == upper(std::string(label))) return &p;
  // An unknown name still picks one, so that mutated names keep reaching tables.
  size_t h = 0;
  for (char c : label) h = h * 31 + static_cast<unsigned char>(c);
  return &list[h % list.size()];
}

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

// Without a table: the block walk and the references a record could hold, at every 4 KB boundary.
void walkBare(const uint8_t* data, size_t size) {
  BlobFile mb = BlobFile::fromBytes("fuzz.mb", std::vector<uint8_t>(data, data + size));
  try {
    mb.blocks();
  } catch (const ParadoxError&) {
  }
  for (size_t off = 4096; off + 12 <= size && off <= 16 * 4096; off += 4096) {
    const uint8_t* b = data + off;
    if (b[0] != 2 && b[0] != 3) continue;
    uint32_t single = b[3] | (b[4] << 8) | (b[5] << 16) | (static_cast<uint32_t>(b[6]) << 24);
    try {
      mb.read(static_cast<uint32_t>(off), 0xFF, single);
    } catch (const ParadoxError&) {
    }
    for (int i = 0; i < 64; ++i) {
      size_t e = off + 12 + 5 * static_cast<size_t>(i);
      if (e + 5 > size) break;
      if (data[e] == 0 && data[e + 4] == 0) continue;  // unused entry
      uint32_t len = data[e + 1] ? (data[e + 1] - 1u) * 16 + data[e + 4] : data[e + 4];
      try {
        mb.read(static_cast<uint32_t>(off), static_cast<uint8_t>(i), len);
      } catch (const ParadoxError&) {
      }
    }
    try {
      mb.read(static_cast<uint32_t>(off), 0x10, 0xFFFFFFFFu);  // a forged length
    } catch (const ParadoxError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::test::FuzzFolder folder("qxfuzzmb");
  // Like the claim tables of the work folder: nothing here needs to survive a crash.
  static qx::base::ScratchFolder scratch(folder.path());
  // An empty input may come with no buffer at all.
  const uint8_t* nl = size ? static_cast<const uint8_t*>(std::memchr(data, '\n', std::min<size_t>(size, 200))) : nullptr;
  const Partner* p =
      nl && nl != data ? partnerFor(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(nl - data))) : nullptr;
  if (!p) {  // no table line, or no tables (a checkout without the corpora)
    try {
      walkBare(data, size);
    } catch (const ParadoxError&) {
    }
    return 0;
  }
  const std::vector<uint8_t> mb(nl + 1, data + size);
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
