/*
 * Feeds prompt templates, answer texts and currency expressions to one interpreter class and
 * compares the text, the messages and the lookups that come out. A template names fields, and the
 * interpreter asks a callback for their values; the callbacks here either read a map or call the
 * same interpreter again, which is how nesting and endless self-reference are exercised. Answers
 * arrive as one string, each ended by a backslash, and calls in the template take them in order.
 * Failures appear inside the output as "SyntaxError" and a number, after the text already
 * produced. Tests that expect messages install a scripted UI before interpreting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "qx/base/ui.h"
#include "qx/forms/interpreter.h"

namespace qx::forms {
namespace {

using base::MsgKind;
using base::ScriptedUi;

// Fields of a pretend form, recording every lookup.
struct Fields {
  std::map<std::string, std::string> values;
  // Names in the order asked, repeats included, so a test can prove how often a field was looked
  // up.
  std::vector<std::string> asked;
  // The returned function keeps a pointer to this object, so the object must stay in place for as
  // long as the interpreter may call it. Names match exactly, and a name that is not found leaves
  // the value untouched.
  TFieldValueCallback callback() {
    return [this](std::string& value, bool& found, const std::string& name) {
      asked.push_back(name);
      const auto it = values.find(name);
      found = it != values.end();
      if (found) value = it->second;
    };
  }
};

// Runs one template and returns its text. The output starts out filled, so an interpreter that
// appended to it instead of replacing it would fail the comparison in the calling test. The same
// text must also be available from result().
std::string interpret(TInterpreter2& in, const std::string& prompt, const std::string& text = {}) {
  std::string out = "previous output";
  in.Interpret(out, prompt, text);
  EXPECT_EQ(out, in.result());
  return out;
}

struct EvalCase {
  const char* prompt;
  const char* answers;
  const char* expected;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its template and
// answers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const EvalCase& c) {
  return os << '"' << c.prompt << "\" with answers \"" << c.answers << '"';
}

class InterpretCase : public ::testing::TestWithParam<EvalCase> {};

TEST_P(InterpretCase, GivesText) {
  const EvalCase& c = GetParam();
  TInterpreter2 in;
  Fields fields;
  // NEG is negative through its parentheses and must come out as -7.25. BIG is a valid number by
  // itself, but BIG * BIG is already beyond the range of a double, which leads to the overflow
  // case.
  fields.values = {{"A", "1"}, {"B", "2"}, {"NAME", "ACME"}, {"NEG", "(7.25)"}, {"BIG", "1e300"}};
  in.SetFieldCallback(fields.callback());
  EXPECT_EQ(interpret(in, c.prompt, c.answers), c.expected) << c.prompt;
}

// Operators apply from left to right without precedence: '1 + 2 * 3' is (1 + 2) * 3 = 9, and 'A +
// B * 2' is (1 + 2) * 2 = 6. Pieces must be joined by a plus that stands next to a text; otherwise
// evaluation stops quietly, as 'A' 'B' gives A. The error number tells the place: 1 for GET, 2 for
// GETMONEY, 3 for a failing expression, 4 for a bad CURRENCY or CURRENCYZERO argument, 5 for an
// unknown piece.
INSTANTIATE_TEST_SUITE_P(
    Templates, InterpretCase,
    ::testing::Values(
        EvalCase{"'Name: ' + GET('INSURED NAME')", "JOHN DOE\\", "Name: JOHN DOE"},
        EvalCase{"'Name: ' + GET('INSURED NAME')", "", "Name: "},
        EvalCase{"'A' 'B'", "", "A"},
        EvalCase{"'Total ' + 5 + ' dollars'", "", "Total 5"},
        EvalCase{"GET('X') + GET('Y')", "1\\\r\n2\\", "12"},
        EvalCase{"get('X') + Get('Y') + GET('Z')", "1\\2\\", "12"},
        EvalCase{"GET('A') + GETMONEY('B') + GET('C')", "x\\5\\y\\", "x$5.00y"},
        EvalCase{"GET ('X', 'extra')", "a\\", "a"},
        EvalCase{"GETMONEY('X')", "1234.5\\", "$1,234.50"},
        EvalCase{"GETMONEY('X')", "", "$0.00"},
        EvalCase{"GETMONEY('X')", " \\", "$0.00"},
        EvalCase{"GETMONEY('X')", "(12.5)\\", "($12.50)"},
        EvalCase{"GETMONEY('X')", "-1234567.891\\", "($1,234,567.89)"},
        EvalCase{"GETMONEY('X')", "$1,O00\\", "$1,000.00"},
        EvalCase{"CURRENCY('A + B * 2')", "", "$6.00"},
        EvalCase{"CURRENCY('1 + 2 * 3')", "", "$9.00"},
        EvalCase{"CURRENCY('A - 5')", "", "($4.00)"},
        EvalCase{"CURRENCY('NEG')", "", "($7.25)"},
        EvalCase{"CURRENCYZERO('A - 5')", "", "$0.00"},
        EvalCase{"CurrencyZero('B * 3')", "", "$6.00"},
        EvalCase{"CURRENCY('$1,234.5 / 2')", "", "$617.25"},
        EvalCase{"CURRENCY('A +')", "", "$0.00"},
        EvalCase{"CURRENCY('')", "", "$0.00"},
        EvalCase{"'x' + NAME + 'y'", "", "xACMEy"},
        // Syntax errors end the evaluation; the text before stays.
        EvalCase{"GET", "", "SyntaxError 1"},
        EvalCase{"'a' + GET()", "", "aSyntaxError 1"},
        EvalCase{"GET('X' + 'Y')", "", "SyntaxError 1"},
        EvalCase{"GET(X)", "", "SyntaxError 1"},
        EvalCase{"GETMONEY('X'", "", "SyntaxError 2"},
        EvalCase{"CURRENCY('A / 0')", "", "SyntaxError 3"},
        EvalCase{"CURRENCY('A & 2')", "", "SyntaxError 3"},
        EvalCase{"CURRENCY('A B')", "", "SyntaxError 3"},
        EvalCase{"CURRENCY('1 + ''x''')", "", "SyntaxError 3"},
        EvalCase{"CURRENCY('FOO')", "", "SyntaxError 3"},
        EvalCase{"CURRENCY('1 +')", "", "$0.00"},
        EvalCase{"CURRENCY('BIG * BIG * BIG')", "", "SyntaxError 3"},
        EvalCase{"CURRENCY('1,x')", "", "SyntaxError 3"},
        EvalCase{"CURRENCY(A)", "", "SyntaxError 4"},
        EvalCase{"'pre' + CURRENCYZERO", "", "preSyntaxError 4"},
        EvalCase{"'+'", "", "+"},
        EvalCase{"+", "", "+SyntaxError 5"},
        EvalCase{"FOO", "", "SyntaxError 5"},
        EvalCase{"'a' + FOO + 'b'", "", "aSyntaxError 5"},
        // Templates that do not tokenize print as a piece of themselves.
        EvalCase{"'a' + ('b')", "", "'a' + ('b'"},
        EvalCase{"ABCDEFGHIJKLMNOP_", "", "FGHIJKLMNO"},
        EvalCase{"ABCDEFGHIJK_", "", "ABCDEFGHIJ"},
        EvalCase{"A_", "", "A_"},
        EvalCase{"", "", ""}));

// Both answers hold the same bad text and still give two messages, unlike invalid field numbers,
// which are reported once per text.
TEST(Interpreter, GetMoneyThatDoesNotConvertShowsErrorEachTime) {
  ScriptedUi ui;
  ui.install();
  TInterpreter2 in;
  EXPECT_EQ(interpret(in, "GETMONEY('X') + GETMONEY('Y')", "ABC\\ABC\\"), "$0.00$0.00");
  ASSERT_EQ(ui.events().size(), 2u);
  EXPECT_EQ(ui.events()[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.events()[0].buttons, base::MsgButtons::OK);
  EXPECT_EQ(ui.events()[0].text, "\"ABC\" is not a valid currency amount.");
}

TEST(Interpreter, InvalidFieldNumberIsReportedOncePerTextUntilCallbackIsSetAgain) {
  ScriptedUi ui;
  ui.install();
  TInterpreter2 in;
  Fields fields;
  fields.values = {{"A", "abc"}, {"B", "abc"}, {"C", "x y"}, {"D", "2"}};
  in.SetFieldCallback(fields.callback());
  // A and B share the text "abc", so three bad fields give two messages. The bad ones count as 0
  // and the sum is 0 + 0 + 0 + 2.
  EXPECT_EQ(interpret(in, "CURRENCY('A + B + C + D')"), "$2.00");
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Invalid number:  abc\nAnswer set to 0.0",
                                                  "Invalid number:  x y\nAnswer set to 0.0"}));
  EXPECT_EQ(ui.events()[0].kind, MsgKind::Error);
  EXPECT_EQ(interpret(in, "CURRENCY('C')"), "$0.00");
  // The text "x y" was reported in the previous call, and that memory outlasts a single
  // interpretation. Setting the callback again, even to an equal one, clears it.
  EXPECT_EQ(ui.events().size(), 2u);
  in.SetFieldCallback(fields.callback());
  EXPECT_EQ(interpret(in, "CURRENCY('C')"), "$0.00");
  EXPECT_EQ(ui.events().size(), 3u);
}

TEST(Interpreter, FieldNamesGoThroughTheCallback) {
  TInterpreter2 in;
  Fields fields;
  fields.values = {{"TOTAL A", "10"}, {"TOTAL B", "2.5"}};
  in.SetFieldCallback(fields.callback());
  // Inside the expression a name may hold spaces and ends at the operator: 10 - 2.5 = 7.5. The
  // bare name after it goes through the callback again and prints its raw text, without money
  // form.
  EXPECT_EQ(interpret(in, "CURRENCY('TOTAL A - TOTAL B') + ' / ' + TOTAL B"), "$7.50 / 2.5");
  EXPECT_EQ(fields.asked, (std::vector<std::string>{"TOTAL A", "TOTAL B", "TOTAL B"}));
}

TEST(Interpreter, WithoutCallbackFieldsFail) {
  TInterpreter2 in;
  EXPECT_EQ(interpret(in, "'a' + NAME"), "aSyntaxError 5");
  EXPECT_EQ(interpret(in, "CURRENCY('NAME')"), "SyntaxError 3");
  std::string text;
  // A failed lookup reports false and also overwrites the output with "#ERR", so the caller's old
  // text does not survive.
  EXPECT_FALSE(in.GetFieldValue(text, "NAME"));
  EXPECT_EQ(text, "#ERR");
  EXPECT_FALSE(in.CurrencyText(text, "NAME"));
  EXPECT_EQ(text, "#ERR");
}

TEST(Interpreter, ExpressionIsCutAt255Characters) {
  TInterpreter2 in;
  double value = -1;
  // The 255th character is the "1" of "12": the number read is 1.
  EXPECT_TRUE(in.EvaluateExpression(value, std::string(254, ' ') + "12"));
  EXPECT_EQ(value, 1);
  // 253 spaces and two digits make exactly 255 characters, so the whole number is still read.
  EXPECT_TRUE(in.EvaluateExpression(value, std::string(253, ' ') + "12"));
  EXPECT_EQ(value, 12);
  // A cut inside a string leaves it unterminated.
  EXPECT_FALSE(in.EvaluateExpression(value, "1 + 'x" + std::string(300, 'y') + "'"));
  // The same limit holds for an expression inside a template, counted from the start of the quoted
  // text rather than of the template.
  EXPECT_EQ(interpret(in, "CURRENCY('" + std::string(254, ' ') + "12')"), "$1.00");
}

// The callback starts a second interpretation on the same instance while the first is half done.
// The inner GET takes "inner" from its own answers; the outer GET after it must still find the
// first outer answer, so position, answers and partial output all have to be restored.
TEST(Interpreter, NestedInterpretationKeepsTheOuterState) {
  TInterpreter2 in;
  in.SetFieldCallback([&in](std::string& value, bool& found, const std::string& name) {
    found = name == "INNER";
    if (found) in.Interpret(value, "GET('Q') + '!'", "inner\\");
  });
  EXPECT_EQ(interpret(in, "'<' + INNER + '>' + GET('P') + CURRENCY('2')", "outer\\"), "<inner!>outer$2.00");
}

// Computed texts of a pretend form, evaluated through the same instance.
struct Form {
  // The callback set in the constructor holds a pointer to this object, so a Form must not be
  // copied or moved.
  TInterpreter2 in;
  std::map<std::string, std::string> templates;
  // Counts the lookups that reach the callback; those the interpreter refuses itself do not show
  // here.
  int lookups = 0;
  Form() {
    in.SetFieldCallback([this](std::string& value, bool& found, const std::string& name) {
      ++lookups;
      const auto it = templates.find(name);
      found = it != templates.end();
      if (found) in.Interpret(value, it->second, "");
    });
  }
};

TEST(Interpreter, SelfReferenceEndsInSyntaxError) {
  Form form;
  form.templates = {{"SELF", "'x' + SELF"}, {"A", "B"}, {"B", "'b' + A"}};
  // Each level prints one 'x' and then looks SELF up again, until the interpreter refuses at its
  // depth limit and the innermost level prints the error. The lookup count equals the limit, so
  // the refused lookup never reached the callback.
  EXPECT_EQ(interpret(form.in, "SELF"), std::string(TInterpreter2::kMaxLookupDepth, 'x') + "SyntaxError 5");
  EXPECT_EQ(form.lookups, TInterpreter2::kMaxLookupDepth);
  // A and B take turns and only B prints a letter, hence half as many letters as levels.
  EXPECT_EQ(interpret(form.in, "A"), std::string(TInterpreter2::kMaxLookupDepth / 2, 'b') + "SyntaxError 5");
  // The depth counter comes back down: a plain lookup still works afterwards.
  form.templates["PLAIN"] = "'p'";
  EXPECT_EQ(interpret(form.in, "PLAIN"), "p");
}

TEST(Interpreter, SelfReferenceThroughCurrencyEnds) {
  ScriptedUi ui;
  ui.install();
  Form form;
  form.templates = {{"LOOP", "CURRENCY('LOOP + 1')"}};
  // The innermost level fails; the levels above read its error text as an invalid
  // number, reported once.
  EXPECT_EQ(interpret(form.in, "LOOP"), "$15.00");
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Invalid number:  SyntaxError 3\nAnswer set to 0.0"}));
}

// With eight references per level, a depth limit alone would allow eight times more lookups at
// each level. A limit on the total number of nested lookups has to stop this, and both the time
// and the count are checked.
TEST(Interpreter, FanOutOfSelfReferencesStaysBounded) {
  Form form;
  form.templates = {{"X", "X + X + X + X + X + X + X + X"}};
  const auto start = std::chrono::steady_clock::now();
  const std::string out = interpret(form.in, "X");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(out.find("SyntaxError 5"), std::string::npos);
  EXPECT_LE(form.lookups, TInterpreter2::kMaxNestedLookups + 1);
}

TEST(Interpreter, MoneyFormKeepsFifteenSignificantDigits) {
  // The value has more than fifteen digits, so it is rounded to 123456789012346 and the cents
  // become zeros. Below, a negative amount that rounds to zero must lose its parentheses.
  EXPECT_EQ(TInterpreter2::MoneyText(123456789012345.67), "$123,456,789,012,346.00");
  EXPECT_EQ(TInterpreter2::MoneyText(-1234.565), "($1,234.57)");
  EXPECT_EQ(TInterpreter2::MoneyText(-0.001), "$0.00");
  EXPECT_EQ(TInterpreter2::MoneyText(0.1 + 0.2), "$0.30");
}

// Answers are numbered from 0, and a negative number reads the first one. A last answer without
// its closing backslash still counts, a line end after a backslash belongs to no answer, and a
// number past the end gives an empty text. The return value is the length of the answer.
TEST(GetAnswer, WalksBackslashEndedAnswers) {
  struct Case {
    const char* answers;
    int n;
    const char* value;
  } cases[] = {
      {"a\\b\\", 0, "a"},
      {"a\\b\\", 1, "b"},
      {"a\\b\\", 2, ""},
      {"a\\\r\nb\\\r\n", 1, "b"},
      {"a\\\r\nb\\\r\n", 2, ""},
      {"a\\b", 1, "b"},
      {"ab\\c", 1, "c"},
      {"a", 0, "a"},
      {"a", 1, ""},
      {"\\b\\", 0, ""},
      {"\\b\\", 1, "b"},
      {"\\\\c", 2, "c"},
      {"", 0, ""},
      {"", 3, ""},
      {"a\\\r", 1, ""},
      // A carriage return after a backslash skips three characters, whatever the third.
      {"a\\\rXb\\", 1, "b"},
      {"a\\b\\", -1, "a"},
  };
  for (const auto& c : cases) {
    std::string value = "stale";
    EXPECT_EQ(TInterpreter2::GetAnswer(value, c.n, c.answers), static_cast<int>(std::string(c.value).size()))
        << c.answers << " #" << c.n;
    EXPECT_EQ(value, c.value) << c.answers << " #" << c.n;
  }
  std::string value;
  // The explicit length keeps the zero byte inside the string. Reading stops at that byte, so
  // answer 1 is "b" and answer 2 is empty although more characters follow.
  EXPECT_EQ(TInterpreter2::GetAnswer(value, 1, std::string("a\\b\0c\\", 6)), 1);
  EXPECT_EQ(value, "b");
  EXPECT_EQ(TInterpreter2::GetAnswer(value, 2, std::string("a\\b\0c\\", 6)), 0);
}

TEST(ParseArguments, AcceptsStringsBetweenParentheses) {
  struct Case {
    const char* text;  // tokens from index 1 on
    bool ok;
    std::vector<std::string> args;
    // Where the index stands after a successful parse; it starts at 1 and moves to 3 for one
    // argument and to 7 for three. Failing rows hold a 0 that is not compared.
    int index;
  } cases[] = {
      {"F('a')", true, {"a"}, 3},
      {"5'a')", true, {"a"}, 2},
      {"F('a', 'b','c')", true, {"a", "b", "c"}, 7},
      {"F('a'", false, {"a"}, 0},
      {"F()", false, {}, 0},
      {"F", false, {}, 0},
      {"F('a' + 'b')", false, {"a"}, 0},
      {"F('a' 'b')", false, {"a"}, 0},
      {"F(B)", false, {}, 0},
  };
  for (const auto& c : cases) {
    TTokenList tokens;
    int errorPos = 0;
    ASSERT_TRUE(Tokenize(c.text, tokens, errorPos)) << c.text;
    TTokenList args;
    // An argument left from an earlier call must be gone afterwards, on failure too. Arguments
    // read before the error do stay in the list.
    args.Add("stale", {});
    int index = 1;
    EXPECT_EQ(TInterpreter2::ParseArguments(tokens, args, index), c.ok) << c.text;
    std::vector<std::string> got;
    for (const Token& t : args.items()) got.push_back(t.text);
    EXPECT_EQ(got, c.args) << c.text;
    if (c.ok) {
      EXPECT_EQ(index, c.index) << c.text;
    }
  }
}

TEST(AnswerFields, CountsGetAndGetMoneyInAnyCase) {
  TInterpreter2 in;
  // Get() counts even with nothing between its parentheses, while CURRENCY and the longer name
  // GETX do not.
  EXPECT_EQ(in.CountAnswerFields("GET('A') + getmoney('B') + Get() + CURRENCY('C') + GETX"), 3);
  EXPECT_EQ(in.StringGrid1().rows.size(), 20u);
  EXPECT_TRUE(in.HasAnswerFields("'a' + GET('A')"));
  EXPECT_FALSE(in.HasAnswerFields("'a' + NAME"));
  // The underscore keeps the template from being split into tokens, so even the valid GET before
  // it is not counted.
  EXPECT_EQ(in.CountAnswerFields("GET('A') + A_B"), 0);
}

TEST(AnswerFields, ListPairsNamesWithAnswers) {
  struct Case {
    const char* prompt;
    const char* text;
    std::vector<std::string> names;
    std::vector<std::string> values;
  } cases[] = {
      {"'Name: ' + GET('INSURED NAME') + ' ' + GETMONEY('AMOUNT', 'x') + get('CITY')", "JOHN\\\r\n12.5\\\r\n",
       {"INSURED NAME", "AMOUNT", "CITY"}, {"JOHN", "12.5", ""}},
      {"GET('A') + 'x' + GET('B')", "1\\\\3\\", {"A", "B"}, {"1", ""}},
      // Calls whose arguments do not parse take no answer.
      {"GET() + GET('B') + GETMONEY(C) + GETMONEY('D')", "first\\second\\", {"B", "D"}, {"first", "second"}},
      {"'no fields' + CURRENCY('A')", "x\\", {}, {}},
      {"GET('A') + A_B", "x\\", {}, {}},
      {"", "", {}, {}},
  };
  for (const auto& c : cases) {
    TInterpreter2 in;
    std::vector<std::string> values{"stale"};
    std::vector<std::string> names{"stale", "too"};
    // Both lists are replaced, also for an empty prompt. In the third case GET() and GETMONEY(C)
    // are passed over without using up an answer, so "first" goes to B and "second" to D.
    in.ListAnswerFields(c.prompt, c.text, values, names);
    EXPECT_EQ(names, c.names) << c.prompt;
    EXPECT_EQ(values, c.values) << c.prompt;
  }
}

}  // namespace
}  // namespace qx::forms
