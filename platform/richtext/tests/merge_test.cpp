#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "qx/richtext/merge.h"
#include "qx/richtext/rtf.h"
#include "test_util.h"

using namespace qx::richtext;

namespace {

struct Recorder {
  std::vector<std::pair<std::string, std::string>> calls;
  std::map<std::string, std::string> answers;
  MergeCallback callback() {
    return [this](std::string_view name, std::string_view current) {
      calls.emplace_back(std::string(name), std::string(current));
      auto it = answers.find(std::string(name));
      return it == answers.end() ? std::string("<invalid code: \"") + std::string(current) + "\">" : it->second;
    };
  }
};

const char* kTemplate =
    R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Courier;}})"
    R"(\f0 Insured: {\field{\*\fldinst{ MERGEFIELD TAG239 }}{\fldrslt{\f1\b [[Insured Name]]}}}**  Policy*\par )"
    R"({\field{\*\fldinst PAGE}{\fldrslt 1}} {\field{\*\fldinst MERGEFIELD POLICYNO}{\fldrslt [[Policy]]}}\par )"
    R"(\trowd\cellx2000\cellx4000\pard\intbl {\field{\*\fldinst MERGEFIELD Address}{\fldrslt [[Address]]}}\cell)"
    R"( {\field{\*\fldinst MERGEFIELD NOSUCH}{\fldrslt [[Gone]]}}\cell\row})";

TEST(Merge, CallbackGetsEveryMergeFieldInReadingOrderAndItsAnswerIsShown) {
  Document d = readRtf(kTemplate);
  Recorder rec;
  rec.answers = {{"TAG239", "John Smith"}, {"POLICYNO", "P-1"}, {"Address", "1 Main St\r\nSpringfield\rIL"}};
  EXPECT_EQ(mergeFields(d.body, rec.callback()), 4);
  std::vector<std::pair<std::string, std::string>> expected = {{"TAG239", "[[Insured Name]]"},
                                                               {"POLICYNO", "[[Policy]]"},
                                                               {"Address", "[[Address]]"},
                                                               {"NOSUCH", "[[Gone]]"}};
  EXPECT_EQ(rec.calls, expected);
  EXPECT_EQ(plainText(d.body),
            "Insured: John Smith**  Policy*\n1 P-1\n1 Main St\nSpringfield\nIL\n<invalid code: \"[[Gone]]\">\n");

  // The answer takes the format of the field's text and carries the merge mark.
  std::vector<Field> f = qx::richtext::testing::fields(d.body);
  ASSERT_EQ(f[0].result.size(), 1u);
  EXPECT_EQ(f[0].result[0].format, (CharFormat{"Courier", 24, {}, Bold | MergeText}));
  // Fields that are not merge fields keep their text.
  EXPECT_EQ(resultText(f[1]), "1");
  EXPECT_FALSE(f[1].isMerge());
}

TEST(Merge, MergedTextWritesAndReadsBackAndTemplateStaysApart) {
  const Document original = readRtf(kTemplate);
  Document merged = original;
  Recorder rec;
  mergeFields(merged.body, rec.callback());
  EXPECT_EQ(readRtf(writeRtf(merged)), merged);
  // Merging a copy leaves the template's fields as they were.
  EXPECT_EQ(readRtf(kTemplate), original);
  EXPECT_NE(plainText(merged.body), plainText(original.body));
}

TEST(Merge, EmptyAnswerAndFieldWithoutTextTakeTheFormatBeforeIt) {
  Document d = readRtf(
      R"({\rtf1 {\i lead}{\field{\*\fldinst MERGEFIELD A}{\fldrslt}}{\field{\*\fldinst MERGEFIELD B}{\fldrslt x}}})");
  int n = mergeFields(d.body, [](std::string_view name, std::string_view) {
    return name == "A" ? std::string("value") : std::string();
  });
  EXPECT_EQ(n, 2);
  std::vector<Field> f = qx::richtext::testing::fields(d.body);
  ASSERT_EQ(f[0].result.size(), 1u);
  EXPECT_EQ(f[0].result[0].format.styles, unsigned(Italic | MergeText));
  EXPECT_TRUE(f[1].result.empty());
  EXPECT_EQ(plainText(d.body), "leadvalue\n");
}

TEST(Merge, TextWithoutMergeFieldsIsLeftAlone) {
  Document d = readRtf(R"({\rtf1 nothing {\field{\*\fldinst PAGE}{\fldrslt 2}}})");
  Document before = d;
  int calls = 0;
  EXPECT_EQ(mergeFields(d.body, [&](std::string_view, std::string_view) { ++calls; return std::string("x"); }), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(d, before);
}

}  // namespace
