/*
 * Tests how lengths are typed, shown and calculated, in a measure field model and in a calculator
 * model. The field keeps values in its stored units and formats them in its display units, which
 * may follow the unit mark of the typed text; its list of standard lengths is loaded from a text
 * file and filtered by the same display units. The calculator works on a text with a cursor, turns
 * it into a number when an operator, equals or memory key needs one, and formats the result back
 * into text.
 */
#include "qx/sketch/measure.h"

#include <gtest/gtest.h>

#include "qx/base/ui.h"
#include "qx/paradox/dataset.h"
#include "qx/test/support.h"

namespace qx::sketch {
namespace {

using U = TLumenMeasurementUnits;

TEST(MeasureFormat, ShowsTheStoredValueInTheDisplayUnits) {
  // The value is in the stored units and is converted before it is formatted. One metre is 3.2808
  // feet: 3 whole feet, and 0.2808 x 12 = 3.37 inches. Ten feet divided by 3.2808 give 3.048,
  // shown as 3.05 M.
  struct Case {
    U display, stored;
    double value;
    const char* text;
  } cases[] = {
      {U::muEnglish, U::muEnglish, 12.5, "12' 6.00\""},  {U::muEnglish, U::muEnglish, 0, "0' 0.00\""},
      {U::muEnglish, U::muMeters, 1, "3' 3.37\""},       {U::muMeters, U::muEnglish, 10, "3.05 M"},
      {U::muCentimeters, U::muMeters, 1.5, "150.00 cm"}, {U::muEnglishDecimal, U::muEnglish, 12.5, "12.50'"},
  };
  for (const Case& c : cases) {
    TXXMeasureModel m;
    m.SetStoredUnits(c.stored);
    m.SetDisplayUnits(c.display);
    EXPECT_EQ(m.FormatValue(c.value), c.text) << c.value;
  }
}

TEST(MeasureParse, ReadsTypedLengthsWithTheirUnitMarks) {
  // The result is in the stored units whatever mark was typed: 10' stored in metres is 10 /
  // 3.2808, and 3CM stored in feet is 3 / 30.48. A blank between two numbers works as a feet mark,
  // so "12 6" is 12 + 6/12 = 12.5. Either case of the metric marks is taken, and an empty text is
  // 0.
  struct Case {
    const char* text;
    U stored;
    double value;
    U displayAfter;  // with AutoDisplayUnits, starting from English
  } cases[] = {
      {"12'6", U::muEnglish, 12.5, U::muEnglish},
      {"12' 6\"", U::muEnglish, 12.5, U::muEnglish},
      {"12 6", U::muEnglish, 12.5, U::muEnglish},
      {"6\"", U::muEnglish, 0.5, U::muEnglish},
      {"12", U::muEnglish, 12, U::muEnglish},
      {"  12'  ", U::muEnglish, 12, U::muEnglish},
      {"10'", U::muMeters, 10 / 3.2808, U::muEnglish},
      {"3CM", U::muEnglish, 3 / 30.48, U::muCentimeters},
      {"3cm", U::muMeters, 0.03, U::muCentimeters},
      {"2m", U::muMeters, 2, U::muMeters},
      {"", U::muEnglish, 0, U::muEnglish},
  };
  for (const Case& c : cases) {
    TXXMeasureModel m;
    m.SetStoredUnits(c.stored);
    m.SetAutoDisplayUnits(true);
    EXPECT_DOUBLE_EQ(m.ParseText(c.text), c.value) << c.text;
    EXPECT_EQ(m.DisplayUnits(), c.displayAfter) << c.text;
  }
}

TEST(MeasureParse, SwitchesTheDisplayOnlyWhenAskedAndFiresTheEvent) {
  TXXMeasureModel m;
  std::vector<U> fired;
  m.DisplayUnitsChange = [&](U u) { fired.push_back(u); };
  // Without automatic display units the text is still understood, but the display stays English
  // and no event fires.
  m.ParseText("3CM");
  EXPECT_EQ(m.DisplayUnits(), U::muEnglish);
  m.SetAutoDisplayUnits(true);
  m.ParseText("3CM");
  m.ParseText("4CM");  // already centimetres: no second event
  EXPECT_EQ(fired, std::vector<U>{U::muCentimeters});
  // Decimal feet stay decimal feet on a feet-and-inches text.
  m.SetDisplayUnits(U::muEnglishDecimal);
  // The text reads as 1 + 6/12 feet. Both displays measure in feet, so there is no reason to
  // switch away from the decimal one.
  EXPECT_DOUBLE_EQ(m.ParseText("1'6"), 1.5);
  EXPECT_EQ(m.DisplayUnits(), U::muEnglishDecimal);
}

TEST(MeasureParse, BadUnitsAreConversionErrorsWithTheirTexts) {
  // Which message appears depends on how far the parser got. After 12'6 it expects an inch mark
  // and names the X it found; after 12' with no digits it gives the general inch message. The
  // texts are compared in full because users see them.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"12'6X", "X is not a valid inch specifier."}, {"12'X", "Invalid inch specification"},
      {"12 'X", "Invalid inch specification"},    {"6\"4", "C\"4 is not a value unit spec."},
      {"3CX", "CX is not a valid unit spec."},    {"3C", "C is not a valid unit spec."},
      {"2M5", "CM5 is not a value unit spec."},   {"5X", "X is not a valid unit mark."},
  };
  for (const Case& c : cases) {
    TXXMeasureModel m;
    try {
      m.ParseText(c.text);
      // Reached only if nothing was thrown; without it, a text that parses would pass the test
      // unnoticed.
      ADD_FAILURE() << c.text << " parsed";
    } catch (const MeasureConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(MeasureParse, ANumberThatDoesNotConvertShowsItsBoxAndCountsAsZero) {
  qx::base::ScriptedUi ui;
  ui.install();
  TXXMeasureModel m;
  // The feet part "1.2.3" has two points and counts as 0 after its box, but parsing goes on: the 6
  // inches still give 6/12 = 0.5.
  EXPECT_DOUBLE_EQ(m.ParseText("1.2.3'6"), 0.5);
  ASSERT_EQ(ui.events().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the message and leaves the rest open.
  EXPECT_EQ(ui.events()[0].text.rfind("EConvertError\n\r", 0), 0u);
}

TEST(MeasureKeys, OnlyDigitsPointsUnitMarksBlanksAndControlKeysPass) {
  // The last three are backspace, enter and escape, which must pass or the field could not be
  // edited or left. The minus sign is among the refused keys below, so a negative length cannot be
  // typed.
  for (char c : std::string("0123456789.'\" CMcm\b\r\x1b")) EXPECT_TRUE(TXXMeasureModel::KeyAllowed(c)) << int(c);
  for (char c : std::string("abXx-+/,;")) EXPECT_FALSE(TXXMeasureModel::KeyAllowed(c)) << c;
}

TEST(MeasureList, ClassifiesLinesAndLoadsThoseOfTheDisplayUnits) {
  // A line needs a unit mark to be accepted: a bare 12 could be either system and is dropped. The
  // leading # wins over the feet mark after it.
  struct Case {
    const char* line;
    bool accepted;
    MeasureLineKind kind;
  } cases[] = {
      {"# 8' comment", false, MeasureLineKind::English}, {"8'", true, MeasureLineKind::English},
      {"6\"", true, MeasureLineKind::English},           {"2.5 m", true, MeasureLineKind::Metric},
      {"30 cm", true, MeasureLineKind::Metric},          {"4 ft", true, MeasureLineKind::English},
      {"12", false, MeasureLineKind::English},
  };
  for (const Case& c : cases) {
    MeasureLineKind kind = MeasureLineKind::English;
    EXPECT_EQ(TXXMeasureModel::ClassifyMeasureLine(c.line, kind), c.accepted) << c.line;
    // For a refused line the kind has no meaning, so it is compared only when the line was
    // accepted.
    if (c.accepted) {
      EXPECT_EQ(kind, c.kind) << c.line;
    }
  }

  qx::test::TempDir dir;
  qx::test::writeFile(dir / "DEFLINM.TXT", "# standard lengths\r\n8'\r\n2.5M\r\n10' 6\"\r\n12\r\n30CM\r\n");
  // The session is shared by the whole program, so the alias is removed again at the end of the
  // test.
  qx::paradox::Session::instance().setAlias("QXNMEASURES", dir.path());
  TXXMeasureModel m;
  EXPECT_FALSE(m.IsDropDownList());
  // Setting an alias is what turns the drop-down list on and loads it. The comment line and the
  // bare 12 of the file are left out, as are the metric lines while the display is English.
  m.SetDefaultMeasuresAlias("QXNMEASURES");
  EXPECT_TRUE(m.IsDropDownList());
  EXPECT_EQ(m.Measures(), (std::vector<std::string>{"8'", "10' 6\""}));
  // A change of display units filters the file again. Metres and centimetres both count as metric,
  // so the 2.5M line is listed under a centimetre display.
  m.SetDisplayUnits(U::muCentimeters);
  EXPECT_EQ(m.Measures(), (std::vector<std::string>{"2.5M", "30CM"}));
  // A file name with a folder is read from there; a missing file gives an empty list.
  m.SetDefaultMeasuresFileName((dir / "none.txt").string());
  EXPECT_TRUE(m.IsDropDownList());
  EXPECT_TRUE(m.Measures().empty());
  // An alias made of blanks and tabs counts as none and turns the list off.
  m.SetDefaultMeasuresAlias("  \t");
  EXPECT_FALSE(m.IsDropDownList());
  qx::paradox::Session::instance().removeAlias("QXNMEASURES");
}

TEST(MeasureList, DropDownSelectsAnEqualEntryOrInsertsTheTextInOrder) {
  qx::test::TempDir dir;
  qx::test::writeFile(dir / "m.txt", "4'\n8'\n12'\n");
  TXXMeasureModel m;
  // The alias only has to be non-blank to turn the list on; the file name carries its own folder,
  // so the alias is not looked up.
  m.SetDefaultMeasuresAlias("unused");
  m.SetDefaultMeasuresFileName((dir / "m.txt").string());
  ASSERT_EQ(m.Measures().size(), 3u);
  // Entries are compared by value and not by text: 8' 0" equals 8', so that entry is selected at
  // index 1 and nothing is added.
  EXPECT_EQ(m.DropDown("8' 0\""), 1);
  EXPECT_EQ(m.Measures().size(), 3u);
  // New entries go in by length. As text, 10' would come before 4'; by value it belongs between 8'
  // and 12', at index 2.
  EXPECT_EQ(m.DropDown("10'"), 2);
  EXPECT_EQ(m.Measures(), (std::vector<std::string>{"4'", "8'", "10'", "12'"}));
  EXPECT_EQ(m.DropDown("2'"), 0);
  EXPECT_EQ(m.Measures().front(), "2'");
  EXPECT_EQ(m.DropDown(""), -1);
}

// ---------------------------------------------------------------- calculator

void keys(TLumenCalcModel& c, const std::string& text) {
  for (char ch : text) c.Key(std::string(1, ch));
}

TEST(LumenCalc, AddsFeetAndInchesIntoFeetWithoutBlanks) {
  TLumenCalcModel c;
  keys(c, "5'6\"");
  EXPECT_EQ(c.Text(), "5'6\"");
  c.Operator('+');
  // The first operand has moved into the calculator and the display starts again at 0 for the
  // second: 5.5 + 0.5 feet then make 6.
  EXPECT_EQ(c.Text(), "0");
  keys(c, "6\"");
  c.Equals();
  EXPECT_EQ(c.Text(), "6'0.00\"");
  EXPECT_EQ(c.Cursor(), 1u);
  EXPECT_EQ(c.PendingOperator(), ' ');
}

TEST(LumenCalc, OperatorsChainAndEvaluate) {
  // The operands are feet: 10 - 2.5 = 7.5 is shown as 7'6.00", and 9 / 2 = 4.5 as 4'6.00". For a
  // negative result the sign stands once, before the feet.
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* result;
  } cases[] = {
      {"10", '-', "2'6", "7'6.00\""},
      {"3", 'x', "4", "12'0.00\""},
      {"9", '/', "2", "4'6.00\""},
      {"1'", '-', "2'", "-1'0.00\""},
  };
  for (const Case& k : cases) {
    TLumenCalcModel c;
    keys(c, k.a);
    c.Operator(k.op);
    keys(c, k.b);
    c.Equals();
    EXPECT_EQ(c.Text(), k.result) << k.a << k.op << k.b;
  }
}

TEST(LumenCalc, DivisionByZeroShowsErrorAndLocksTheKeypadUntilClear) {
  TLumenCalcModel c;
  keys(c, "1");
  c.Operator('/');
  keys(c, "0");
  c.Equals();
  EXPECT_EQ(c.Text(), "Error");
  // "Error" is not a number to calculate with, so digits, operators and OK are all locked until
  // Clear puts 0 back.
  EXPECT_FALSE(c.DigitsEnabled());
  EXPECT_FALSE(c.OperatorsEnabled());
  EXPECT_FALSE(c.OkEnabled());
  c.Clear();
  EXPECT_EQ(c.Text(), "0");
  EXPECT_TRUE(c.DigitsEnabled());
  EXPECT_TRUE(c.OkEnabled());
}

TEST(LumenCalc, EditingKeysAndKeyStates) {
  TLumenCalcModel c;
  keys(c, "012");
  EXPECT_EQ(c.Text(), "12") << "a leading zero goes";
  keys(c, ".");
  EXPECT_FALSE(c.PointEnabled());
  // From the end of "12." two steps left put the cursor behind the 1, so Back removes the 1 and
  // not the point. Two steps right return to the end, where Back twice empties the text.
  c.Left();
  c.Left();
  EXPECT_EQ(c.LeftText(), "1");
  c.Back();
  EXPECT_EQ(c.Text(), "2.");
  c.Right();
  c.Right();
  c.Back();
  c.Back();
  EXPECT_EQ(c.Text(), "0") << "an emptied text is 0";
  c.ClearEntry();
  keys(c, "0.5");
  EXPECT_EQ(c.Text(), "0.5") << "a zero before a point stays";
  c.ChangeSign();
  EXPECT_EQ(c.Text(), "-0.5");
  c.ChangeSign();
  EXPECT_EQ(c.Text(), "0.5");
  c.ClearEntry();
  // Zero takes no sign, otherwise the display would read -0.
  c.ChangeSign();
  EXPECT_EQ(c.Text(), "0");
  keys(c, "4\"");
  EXPECT_FALSE(c.InchEnabled());
  EXPECT_FALSE(c.DigitsEnabled()) << "nothing follows the inch mark";
  // The lock depends on the cursor: digits are barred only behind the inch mark and allowed again
  // in front of it.
  c.Left();
  EXPECT_TRUE(c.DigitsEnabled());
  c.ClearEntry();
  // Keys beyond the maximum length are ignored, so thirty nines stop at the limit.
  keys(c, std::string(30, '9'));
  EXPECT_EQ(c.Text().size(), TLumenCalcModel::kMaxText);
}

TEST(LumenCalc, ValuesOfTexts) {
  // Inches are divided by 12, with or without the closing mark. The metre mark is dropped without
  // conversion, so 2.5m gives 2.5.
  struct Case {
    const char* text;
    double feet;
  } cases[] = {{"12.5", 12.5}, {"12'6\"", 12.5}, {"12'6", 12.5}, {"6\"", 0.5}, {"3'", 3}, {"2.5m", 2.5}};
  for (const Case& k : cases) EXPECT_DOUBLE_EQ(TLumenCalcModel::ValueOf(k.text), k.feet) << k.text;
  // Text after an inch mark, a second feet mark and the calculator's own "Error" are all refused
  // with an exception, not read as 0.
  for (const char* bad : {"1'2'3", "1\"2", "abc", "Error"})
    EXPECT_THROW(TLumenCalcModel::ValueOf(bad), MeasureConvertError) << bad;
}

TEST(LumenCalc, MemoryAndUnitSwitch) {
  TLumenCalcModel c;
  keys(c, "10");
  c.MemoryStore();
  c.ClearEntry();
  keys(c, "2");
  // Adds to the stored 10 instead of replacing it, so the recall shows 12 feet.
  c.MemoryAdd();
  c.MemoryRecall();
  EXPECT_EQ(c.Text(), "12'0.00\"");
  // The switch converts the shown value and the memory together: 12 x 0.3048 = 3.6576. If one were
  // left behind, a later recall would mix feet and metres.
  c.SetMetric();
  EXPECT_TRUE(c.Metric());
  EXPECT_EQ(c.FeetCaption(), "m");
  EXPECT_FALSE(c.InchVisible());
  EXPECT_EQ(c.Text(), "3.6576m");
  EXPECT_DOUBLE_EQ(c.Memory(), 12 * 0.3048);
  c.SetEnglish();
  EXPECT_EQ(c.Text(), "12'0.00\"");
  c.MemoryClear();
  EXPECT_EQ(c.Memory(), 0);
}

TEST(LumenCalc, SetValueTextTakesOnlyTextsThatConvert) {
  TLumenCalcModel c;
  c.SetValueText("8' 6\"");
  EXPECT_EQ(c.GetValueText(), "8' 6\"");
  // A text that does not convert leaves the previous one in place, while a blank text counts as
  // zero.
  c.SetValueText("rubbish");
  EXPECT_EQ(c.GetValueText(), "8' 6\"");
  c.SetValueText(" ");
  EXPECT_EQ(c.GetValueText(), "0");
  c.SetValueText("8' 6\"");
  // An accepted text is kept as it was typed; only Reformat brings it into the calculator's own
  // form, without the blank and with two decimals.
  c.Reformat();
  EXPECT_EQ(c.GetValueText(), "8'6.00\"");
}

}  // namespace
}  // namespace qx::sketch
