// Small built tables: every field type, NULL against zero, block chains, block sizes, blobs and
// malformed files.
#include <gtest/gtest.h>

#include <sstream>

#include "qx/paradox/dump.h"
#include "table_builder.h"

using namespace qx::paradox;
using namespace qx::paradox::testing;

namespace {

const std::vector<BuildField> kAllTypes = {
    {FieldType::Alpha, 10, "A"},    {FieldType::Number, 8, "N"},     {FieldType::Money, 8, "M$"},
    {FieldType::Short, 2, "S"},     {FieldType::Long, 4, "I"},       {FieldType::AutoInc, 4, "Inc"},
    {FieldType::Bcd, 2, "Bcd"},     {FieldType::Date, 4, "D"},       {FieldType::Time, 4, "T"},
    {FieldType::Timestamp, 8, "TS"}, {FieldType::Logical, 1, "L"},   {FieldType::Bytes, 4, "Y"},
    {FieldType::Memo, 15, "Memo"},  {FieldType::Graphic, 10, "G"},
};

Bytes bcd(bool positive, int decimals, const std::string& digits32) {
  Bytes out(17, 0);
  out[0] = static_cast<uint8_t>((positive ? 0x80 : 0) | 0x40 | decimals);
  for (int i = 0; i < 32; ++i) {
    int d = digits32[static_cast<size_t>(i)] - '0';
    if (!positive) d = 0xF - d;
    out[1 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? d << 4 : d);
  }
  return out;
}

Bytes zeros(size_t n) { return Bytes(n, 0); }

std::string dumpOf(const TableReader& t) {
  std::ostringstream out;
  dumpTable(t, out);
  return out.str();
}

}  // namespace

TEST(ParadoxSynthetic, EveryTypeAndNullAgainstZero) {
  TableBuilder b(kAllTypes, {});
  const int32_t day = daysFromCivil(2024, 2, 29);
  Bytes memo = {'l', 'i', 'n', 'e', '\t', '1', '\n', '\\'};
  b.addBlock({
      record({encAlpha("Caf\xE9  ", 10), encDouble(-1234.5), encDouble(0.1), encInt(-2, 2), encInt(-70000, 4),
              encInt(7, 4), bcd(false, 2, "00000000000000000000000000012345"), encInt(day, 4),
              encInt(13 * 3600000 + 5 * 60000 + 7 * 1000 + 9, 4),
              encDouble((static_cast<double>(day) * 86400000.0) + 1000.0), Bytes{0x81}, Bytes{1, 0, 0, 0},
              encBlob(0, 0, static_cast<uint32_t>(memo.size()), memo, 5 /*leader*/), encBlob(0, 0, 0, {}, 0)}),
      // Zeros that are values, not NULL.
      record({encAlpha("", 10), encDouble(0.0), encDouble(0.0), encInt(0, 2), encInt(0, 4), encInt(0, 4),
              bcd(true, 2, std::string(32, '0')), encInt(1, 4), encInt(0, 4), encDouble(0.0), Bytes{0x80},
              Bytes{0, 0, 0, 1}, encBlob(0, 0, 0, {}, 5), encBlob(0, 0, 0, {}, 0)}),
      // All NULL.
      Bytes(static_cast<size_t>(b.recordSize()), 0),
  });
  TableReader t = TableReader::fromBytes("ALL.DB", b.build());
  ASSERT_EQ(t.recordCount(), 3u);
  // An 8-byte memo claimed to sit in a 5-byte leader: refused, not read past the field.
  EXPECT_THROW(t.readBlob(t.value(0, 12).blob()), ParadoxError);
  auto lines = dumpOf(TableReader::fromBytes("ALL.DB", [&] {
                        TableBuilder b2(kAllTypes, {});
                        auto r0 = record({encAlpha("Caf\xE9  ", 10), encDouble(-1234.5), encDouble(0.1), encInt(-2, 2),
                                          encInt(-70000, 4), encInt(7, 4), bcd(false, 2, "00000000000000000000000000012345"),
                                          encInt(day, 4), encInt(13 * 3600000 + 5 * 60000 + 7 * 1000 + 9, 4),
                                          encDouble((static_cast<double>(day) * 86400000.0) + 1000.0), Bytes{0x81},
                                          Bytes{1, 0, 0, 0}, encBlob(0, 0, 5, {'a', '\t', 'b', '\r', '\\'}, 5),
                                          encBlob(0, 0, 0, {}, 0)});
                        b2.addBlock({r0, zeros(static_cast<size_t>(b2.recordSize()))});
                        return b2.build();
                      }()));
  EXPECT_EQ(lines,
            "#field\tA\tA\t10\n#field\tN\tN\t0\n#field\tM$\t$\t0\n#field\tS\tS\t0\n#field\tI\tI\t0\n"
            "#field\tInc\t+\t0\n#field\tBcd\t#\t2\n#field\tD\tD\t0\n#field\tT\tT\t0\n#field\tTS\t@\t0\n"
            "#field\tL\tL\t0\n#field\tY\tY\t4\n#field\tMemo\tM\t5\n#field\tG\tG\t0\n"
            "Café  \t-1234.5\t0.1\t-2\t-70000\t7\t-123.45\t2024-02-29\t13:05:07.009\t2024-02-29 00:00:01.000\ttrue\t"
            "blob:4:67abdd721024f0ff\ta\\tb\\r\\\\\t\n"
            "\t\t\t\t\t\t\t\t\t\t\t\t\t\n");

  // Zero is a value: the second record.
  EXPECT_TRUE(t.value(1, 0).isNull());  // an empty Alpha is NULL
  EXPECT_EQ(t.value(1, 1).number(), 0.0);
  EXPECT_EQ(t.value(1, 3).integer(), 0);
  EXPECT_EQ(t.value(1, 4).integer(), 0);
  EXPECT_EQ(t.value(1, 6).bcd().text, "0.00");
  EXPECT_EQ(t.value(1, 7).date().days, 1);
  EXPECT_EQ(formatDate(t.value(1, 7).date()), "0001-01-01");
  EXPECT_EQ(t.value(1, 8).time().ms, 0);
  EXPECT_FALSE(t.value(1, 10).logical());
  EXPECT_EQ(t.value(1, 11).bytes(), (Bytes{0, 0, 0, 1}));  // trailing bytes kept
  EXPECT_TRUE(t.value(1, 12).isNull());
  for (size_t f = 0; f < kAllTypes.size(); ++f) EXPECT_TRUE(t.value(2, f).isNull()) << f;
  EXPECT_EQ(t.value(0, 0).text(), "Café  ");
  EXPECT_EQ(t.value(0, 6).bcd().value, -123.45);
}

TEST(ParadoxSynthetic, RecordsFollowTheBlockChainInEveryBlockSize) {
  for (int kb : {1, 2, 4, 16, 32}) {
    for (uint8_t version : {uint8_t(3), uint8_t(9), uint8_t(12)}) {
      SCOPED_TRACE("block " + std::to_string(kb) + " KB, version " + std::to_string(version));
      TableBuilder b({{FieldType::Long, 4, "N"}, {FieldType::Alpha, 3, "T"}}, {version, kb, true, 1});
      b.addBlock({record({encInt(3, 4), encAlpha("c", 3)})});
      b.addBlock({record({encInt(1, 4), encAlpha("a", 3)}), record({encInt(2, 4), encAlpha("b", 3)})});
      b.addBlock({});  // an empty block in the chain
      b.addBlock({record({encInt(9, 4), encAlpha("x", 3)})});  // not in the chain: never read
      b.setChain({2, 3, 1});
      TableReader t = TableReader::fromBytes("CHAIN.DB", b.build());
      EXPECT_EQ(t.header().blockSize, kb * 1024);
      ASSERT_EQ(t.recordCount(), 3u);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(t.value(static_cast<size_t>(i), 0).integer(), i + 1);
      EXPECT_EQ(t.recordBlock(2), 1);
    }
  }
}

TEST(ParadoxSynthetic, LastBlockCutShortKeepsWholeRecords) {
  TableBuilder b({{FieldType::Long, 4, "N"}}, {});
  b.addBlock({record({encInt(1, 4)}), record({encInt(2, 4)})});
  Bytes file = b.build();
  const size_t end = 2048 + 6 + 8;
  TableReader ok = TableReader::fromBytes("CUT.DB", Bytes(file.begin(), file.begin() + end));
  EXPECT_EQ(ok.recordCount(), 2u);
  EXPECT_THROW(TableReader::fromBytes("CUT.DB", Bytes(file.begin(), file.begin() + end - 1)), ParadoxError);
}

TEST(ParadoxSynthetic, MalformedFilesAreRefusedNamingTheFile) {
  TableBuilder b({{FieldType::Long, 4, "N"}, {FieldType::Alpha, 4, "A"}}, {});
  b.addBlock({record({encInt(1, 4), encAlpha("x", 4)})});
  b.addBlock({record({encInt(2, 4), encAlpha("y", 4)})});
  const Bytes good = b.build();
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const size_t blk1 = 2048, blk2 = 2048 + 2048;
  const std::vector<Case> cases = {
      {"unknown file type", 0x04, {9}},
      {"block size code 0", 0x05, {0}},
      {"block size code too big", 0x05, {0x40}},
      {"field count 0", 0x21, {0, 0}},
      {"field count past the header", 0x21, {0xFF, 0}},
      {"record size mismatch", 0x00, {9, 0}},
      {"record size 0", 0x00, {0, 0}},
      {"header size past the end", 0x02, {0xFF, 0xFF}},
      {"unknown field type", 0x78, {0x42}},
      {"fixed field with wrong size", 0x79, {3}},
      {"first block outside the file", 0x0E, {0x30, 0}},
      {"chain loops", blk2, {1, 0}},
      {"chain to itself", blk1, {1, 0}},
      {"next block outside the file", blk2, {0xFF, 0x7F}},
      {"record offset not a record multiple", blk1 + 4, {3, 0}},
      {"more records than fit", blk1 + 4, {0xF8, 0x7F}},
      {"unknown version", 0x39, {0x40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.offset));
    try {
      TableReader::fromBytes("BAD.DB", bad);
      ADD_FAILURE() << "accepted";
    } catch (const ParadoxError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("BAD.DB: ", 0), 0u) << e.what();
    }
  }
  for (size_t n : {size_t(0), size_t(10), size_t(0x57), size_t(0x100)})
    EXPECT_THROW(TableReader::fromBytes("SHORT.DB", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))),
                 ParadoxError);
}

TEST(ParadoxSynthetic, EncryptedTablesAreRefused) {
  for (uint8_t version : {uint8_t(3), uint8_t(4), uint8_t(11), uint8_t(12)}) {
    TableBuilder b({{FieldType::Long, 4, "N"}}, {version, 2, false, 0, 1252, true});
    b.addBlock({record({encInt(1, 4)})});
    try {
      TableReader::fromBytes("SECRET.DB", b.build());
      ADD_FAILURE() << "opened an encrypted table, version " << int(version);
    } catch (const PasswordProtectedError& e) {
      EXPECT_STREQ(e.what(), "SECRET.DB: table is password protected");
    }
  }
}

TEST(ParadoxSynthetic, BlobsFromEveryBlockKind) {
  BlobBuilder mb;
  mb.addFree(2);
  Bytes big(3 * 1024 * 1024 + 17);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + 7);
  uint32_t single = mb.addSingle(big);
  Bytes small1 = {'s', 'h', 'o', 'r', 't', ' ', 'm', 'e', 'm', 'o', ' ', 'o', 'n', 'e', '!', '!', '!'};  // 17 bytes
  Bytes small2(16, 'x');
  uint32_t sub = mb.addSubAllocated({small1, small2});
  TableBuilder b({{FieldType::Memo, 14, "M"}, {FieldType::Binary, 10, "B"}}, {});
  b.addBlock({
      record({encBlob(sub, 63, 17, Bytes(small1.begin(), small1.begin() + 4), 4), encBlob(single, 0xFF, static_cast<uint32_t>(big.size()), {}, 0)}),
      record({encBlob(sub, 62, 16, Bytes(4, 'x'), 4), encBlob(0, 0, 0, {}, 0)}),
      record({encBlob(0, 0, 3, {'a', 'b', 'c'}, 4), encBlob(sub, 61, 5, {}, 0)}),  // entry 61 is unused
      record({encBlob(single, 0xFF, 12, {}, 4), encBlob(sub, 0xFF, 5, {}, 0)}),       // wrong length, wrong kind
      record({encBlob(single, 0xFF, 0xFFFFFFF0u, {}, 4), encBlob(0x7FFFF000u, 0xFF, 5, {}, 0)}),  // forged
  });
  TableReader t = TableReader::fromBytes("BLOBS.DB", b.build(), mb.bytes());
  EXPECT_EQ(t.readMemoText(t.value(0, 0).blob()), "short memo one!!!");
  EXPECT_EQ(t.readBlob(t.value(0, 1).blob()), big);
  EXPECT_EQ(t.readBlob(t.value(1, 0).blob()), small2);
  EXPECT_EQ(t.readMemoText(t.value(2, 0).blob()), "abc");
  for (size_t r = 2; r < 5; ++r)
    for (size_t f = (r == 2 ? 1 : 0); f < 2; ++f) {
      SCOPED_TRACE(std::to_string(r) + "/" + std::to_string(f));
      try {
        t.readBlob(t.value(r, f).blob());
        ADD_FAILURE() << "read a bad blob reference";
      } catch (const ParadoxError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("BLOBS.MB: ", 0), 0u) << e.what();
      }
    }
  // The table opens and reads without its .MB; only blob reads fail.
  TableReader noMb = TableReader::fromBytes("BLOBS.DB", b.build());
  EXPECT_EQ(noMb.recordCount(), 5u);
  EXPECT_EQ(noMb.readMemoText(noMb.value(2, 0).blob()), "abc");
  EXPECT_THROW(noMb.readBlob(noMb.value(0, 1).blob()), ParadoxError);
  // A truncated .MB: the big blob fails, the sub-allocated ones before the cut still read.
  Bytes cut(mb.bytes().begin(), mb.bytes().begin() + static_cast<std::ptrdiff_t>(single + 5000));
  TableReader truncated = TableReader::fromBytes("BLOBS.DB", b.build(), cut);
  EXPECT_THROW(truncated.readBlob(truncated.value(0, 1).blob()), ParadoxError);

  BlobFile file = BlobFile::fromBytes("BLOBS.MB", mb.bytes());
  auto blocks = file.blocks();
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].kind, BlobBlockKind::Header);
  EXPECT_EQ(blocks[1].kind, BlobBlockKind::Free);
  EXPECT_EQ(blocks[1].chunks, 2u);
  EXPECT_EQ(blocks[2].kind, BlobBlockKind::Single);
  EXPECT_EQ(blocks[2].blobLength, big.size());
  EXPECT_EQ(blocks[3].kind, BlobBlockKind::SubAllocated);
  EXPECT_EQ(blocks[3].usedEntries, 2);
}

TEST(ParadoxSynthetic, CodePagesToUtf8) {
  struct Case {
    uint16_t codePage;
    std::string stored;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {1252, "\x80 caf\xE9", "€ café"},
      {1252, "\x81", "\xC2\x81"},  // undefined in 1252: kept as the C1 control
      {437, "\x82t\xE9", "étΘ"},
      {850, "\x9B", "ø"},
      {1251, "\xCF\xF0\xE8", "При"},
      {0, "\x82", "é"},  // no code page: the DOS default 437
  };
  for (const auto& c : cases) {
    TextDecoder d(c.codePage ? c.codePage : 437);
    EXPECT_EQ(d.toUtf8(c.stored), c.utf8) << c.codePage;
  }
}

namespace {

// A blob ends inside its own block: one that ends on the block's last byte is read, one
// a byte longer is refused even though the file goes on with another block after it.
TEST(ParadoxSynthetic, BlobsEndInsideTheirBlock) {
  struct Case {
    const char* name;
    bool single;
    uint32_t length;  // sub-allocated: the entry starts 4080 bytes into its 4096-byte block
    bool read;
  } cases[] = {
      {"sub-allocated entry ending on the block's last byte", false, 16, true},
      {"sub-allocated entry one byte past its block", false, 17, false},
      {"single blob ending on the block's last byte", true, 4096 - 9, true},
      {"single blob one byte past its block", true, 4096 - 9 + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlobBuilder mb;
    Bytes fill(c.length);
    for (size_t i = 0; i < fill.size(); ++i) fill[i] = static_cast<uint8_t>('a' + i % 26);
    uint32_t offset;
    uint8_t index;
    if (c.single) {
      offset = mb.addSingle(Bytes(4096 - 9, 'x'));  // one chunk, full
      index = 0xFF;
    } else {
      offset = mb.addSubAllocated({Bytes(16, 'x')});
      index = 63;
    }
    mb.addFree(1);  // bytes after the block, so a read past it would find data
    Bytes bytes = mb.bytes();
    if (c.single) {
      put32(bytes, offset + 3, c.length);
      std::copy(fill.begin(), fill.begin() + std::min<size_t>(fill.size(), 4096 - 9), bytes.begin() + offset + 9);
    } else {
      const size_t entry = offset + 12 + 5 * 63;
      // Data offset and length in 16-byte chunks, and the bytes of the last chunk.
      const uint32_t chunks = (c.length + 15) / 16;
      bytes[entry] = 4080 / 16;
      bytes[entry + 1] = static_cast<uint8_t>(chunks);
      bytes[entry + 4] = static_cast<uint8_t>(c.length - (chunks - 1) * 16);
      std::copy(fill.begin(), fill.begin() + std::min<size_t>(fill.size(), 16), bytes.begin() + offset + 4080);
    }
    const BlobFile file = BlobFile::fromBytes("EDGE.MB", bytes);
    if (c.read) {
      EXPECT_EQ(file.read(offset, index, c.length), fill);
    } else {
      try {
        file.read(offset, index, c.length);
        ADD_FAILURE() << "read a blob past its block";
      } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find("overruns its block"), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
