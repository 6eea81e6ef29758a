// The interpreter of 4D code: parsing (and its errors), evaluation strictly from left to right,
// declarations, arrays, blocks, methods and the host commands the plug-in's statements use.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include "Files.h"
#include "TavlinHost.h"
#include "Windows.h"

namespace {

using namespace tlhost;

// Runs small pieces of 4D code on a host without a plug-in and compares results, error texts and
// the state left in the host. Tables of cases share one host, so each case also shows that an
// earlier failure does not spoil the next. Expressions go through a helper that answers the value
// as text, or the statement error after "error: ", so that one column of a table can hold both.
// Whole sources go to Execute, and the tests then read variables, alerts and processes from the
// host.
std::string Eval(CHost& host, const std::string& expression) {
  CValue v;
  if (host.Evaluate(expression, &v) != 0) return "error: " + host.StatementError();
  return v.AsText();
}

TEST(HostInterpreter, Expressions) {
  CHost host;
  // Operators apply in the order written, so 1+2*3 is (1+2)*3 = 9, and the comparisons around &
  // need their parentheses. A sum beyond 32 bits is kept whole. Errors found while evaluating name
  // a line; the unclosed parenthesis, found while parsing, does not.
  struct {
    const char* expression;
    const char* result;
  } cases[] = {
      {"1+2*3", "9"},  // no precedence: left to right
      {"1+(2*3)", "7"},
      {"7/2", "3.5"},
      {"7%3", "1"},
      {"-2+5", "3"},
      {"\"a\"+\"b\"", "ab"},
      {"\"say \\\"hi\\\"\"", "say \"hi\""},
      {"String(12)+\"px\"", "12px"},
      {"String(2.5;\"##0.00\")", "2.50"},
      {"String(1234567;\"###,###,##0\")", "1,234,567"},
      {"Length(\"abcd\")", "4"},
      {"Num(\"3.25\")*2", "6.5"},
      {"1<2", "True"},
      {"\"ABC\"=\"abc\"", "True"},
      {"(1=1) & (2#2)", "False"},
      {"True | False", "True"},
      {"1.5e2", "150"},
      {"2147483647+1", "2147483648"},
      {"1/0", "error: line 1: division by zero"},
      {"\"a\"-1", "error: line 1: \"-\" needs numbers"},
      {"$undefined", "error: line 1: the variable $undefined is undefined"},
      {"Nothing(1)", "error: line 1: unknown command or method Nothing"},
      {"(1+2", "error: \")\" expected"},
  };
  for (auto& c : cases) EXPECT_EQ(c.result, Eval(host, c.expression)) << c.expression;
}

TEST(HostInterpreter, SyntaxErrorsNameTheirLine) {
  CHost host;
  // The prefix is the name given to Execute and the line of the fault. An unclosed block is
  // reported at the line that opened it, not at the end of the source.
  struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"C_LONGINT($a)\n$a:=", "m:2: a value is expected"},
      {"If (True)\nALERT(\"x\")", "m:1: a block is not closed"},
      {"End if", "m:1: \"End if\" without its opening"},
      {"$a:=\"open", "m:1: a string is not closed"},
      {"ALERT(1;2", "m:1: \";\" or \")\" expected"},
      {"1:=2", "m:1: only a variable or an array element can be assigned"},
      {"$a:=1 2", "m:1: unexpected text after the statement"},
      {"$a:=1 @", "m:1: unexpected character '@'"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(-1, host.Execute(c.source, "m")) << c.source;
    EXPECT_EQ(c.error, host.StatementError()) << c.source;
  }
}

TEST(HostInterpreter, StatementsDeclarationsAndArrays) {
  CHost host;
  // The loop stores 10, 20 and 30, so $sum is 60 and the first branch runs. "long text" cut to 5
  // characters is "long " with its trailing space, and the name is cut to 8. $m{2}{3} was never
  // assigned and reads as 0.
  const char* source =
      "// declarations\n"
      "C_LONGINT($i;$sum)\n"
      "C_STRING(5;$s)\n"
      "ARRAY LONGINT($a;3)\n"
      "ARRAY REAL($m;3;3)\n"
      "ARRAY STRING(8;$names;2)\n"
      "For ($i;1;3)\n"
      "  $a{$i}:=$i*10\n"
      "  $m{$i}{$i}:=1.5\n"
      "End for\n"
      "$sum:=0\n"
      "$i:=1\n"
      "While ($i<=Size of array($a))\n"
      "  $sum:=$sum+$a{$i}\n"
      "  $i:=$i+1\n"
      "End while\n"
      "If ($sum=60)\n"
      "  $s:=\"long text\"  ` cut to 5\n"
      "Else\n"
      "  $s:=\"bad\"\n"
      "End if\n"
      "$names{2}:=\"0123456789\"\n"
      "<>shared:=$s+\"|\"+$names{2}+\"|\"+String($m{2}{2})+\"|\"+String($m{2}{3})\n"
      "ALERT(<>shared)\n";
  ASSERT_EQ(0, host.Execute(source, "m")) << host.StatementError();
  // An interprocess variable outlives the method that set it, so it can be read here after Execute
  // has returned.
  CVar* shared = host.Variable("<>shared");
  ASSERT_NE(nullptr, shared);
  EXPECT_EQ("long |01234567|1.5|0", shared->Text());
  ASSERT_EQ(1u, host.Shown().size());
  EXPECT_EQ(CShown::kScriptAlert, host.Shown()[0].what);
  EXPECT_EQ("long |01234567|1.5|0", host.Shown()[0].text);
  // Locals lived in the method's frame only.
  EXPECT_EQ(nullptr, host.Variable("$s"));

  // These sources parse and fail only when run, at the line of the failing statement. Storing
  // beyond an array's end and reading beyond it give different messages.
  struct {
    const char* source;
    const char* error;
  } failures[] = {
      {"C_LONGINT($x)\n$x:=\"text\"", "m:2: incompatible value for $x"},
      {"ARRAY LONGINT($a;2)\n$a{3}:=1", "m:2: cannot store that value in $a at that index"},
      {"ARRAY LONGINT($a;2)\n$b:=$a{5}", "m:2: index 5 out of range of $a"},
      {"ARRAY LONGINT($a;-1)", "m:1: an array size cannot be negative"},
      {"C_STRING(300;$s)", "m:1: a string length must be 1 to 255"},
      {"If (1)\nEnd if", "m:1: If needs a boolean"},
      {"For ($i;1;2;0)\nEnd for", "m:1: a For step of 0"},
  };
  for (auto& f : failures) {
    EXPECT_EQ(-1, host.Execute(f.source, "m")) << f.source;
    EXPECT_EQ(f.error, host.StatementError()) << f.source;
  }
}

TEST(HostInterpreter, ProcessAndInterprocessVariables) {
  CHost host;
  ASSERT_EQ(0, host.Execute("C_LONGINT(<>gTLCount;gLocal)\n<>gTLCount:=4\ngLocal:=<>gTLCount+1"));
  EXPECT_EQ(4, host.Variable("<>gTLCount")->Long());
  // The hex escape ends before the g, which is not a hex digit, so the mark is the single byte D7.
  EXPECT_EQ(4, host.Variable("\xD7gTLCount")->Long());  // the old interprocess mark names the same variable
  EXPECT_EQ(5, host.Variable("glocal")->Long());       // names ignore case
  // The body captures the host by reference and sets its own gLocal to 99; the 5 of the first
  // process must survive that.
  long other = host.NewProcess("Other", [&]() {
    EXPECT_EQ(nullptr, host.Variable("gLocal"));  // process variables belong to their process
    EXPECT_EQ(4, host.Variable("<>gTLCount")->Long());
    host.Execute("gLocal:=99");
  });
  // Lets the other process run to its end; the checks below depend on that.
  host.RunUntilIdle();
  EXPECT_EQ(5, host.Variable("gLocal")->Long());
  EXPECT_EQ(nullptr, host.Variable("gLocal", other));  // gone with the process
}

TEST(HostInterpreter, MethodsInCppAnd4D) {
  CHost host;
  host.DefineMethod("Twice", [](const std::vector<CValue>& p) { return CValue::Long(p.empty() ? 0 : 2 * p[0].AsLong()); });
  host.DefineMethodText("Greet", "$0:=\"Hello \"+$1+String(Twice($2))");
  // Methods are numbered from 1 in the order they were defined, without regard to case; 0 means
  // there is no such method.
  EXPECT_EQ(1, host.MethodID("twice"));
  EXPECT_EQ(2, host.MethodID("Greet"));
  EXPECT_EQ(0, host.MethodID("None"));
  // The 4D method calls the C++ one: Twice(21) gives 42, which is joined as text to "Hello you".
  EXPECT_EQ("Hello you42", Eval(host, "Greet(\"you\";21)"));
  host.DefineMethodText("Broken", "$0:=1+");
  // The text of Broken lacks a value after the plus sign. The failure surfaces in the caller,
  // whose error names the method.
  EXPECT_EQ(-1, host.Execute("$x:=Broken"));
  EXPECT_NE(std::string::npos, host.StatementError().find("the method Broken failed"));
}

TEST(HostInterpreter, HostCommandsThePluginRuns) {
  CHost host;
  // Only the address of this variable matters: it serves as the window's identity and is written
  // into the statement as a decimal number.
  int window = 0;
  host.AddWindow(&window, 1, "Movie");
  host.SetWindowKind(&window, 14);
  host.SetFormEvent(21);
  host.SetCurrentUser("Ada");
  struct {
    long number;
    std::string statement;
    std::string result;
  } cases[] = {
      {445, "Window kind(" + std::to_string((long)&window) + ")", "14"},
      {388, "Form event", "21"},
      {182, "Current user", "Ada"},
      {494, "Application type", "0"},
      {322, "Current process", "1"},
  };
  for (auto& c : cases) {
    // The part before the parenthesis is the command's name. Without a parenthesis find answers
    // npos, and substr then takes the whole statement.
    EXPECT_EQ(c.statement.substr(0, c.statement.find('(')), host.CommandName(c.number));
    EXPECT_EQ(c.result, Eval(host, c.statement)) << c.statement;
  }
  EXPECT_EQ("", host.CommandName(9999));
  // A window of the Window Manager that the host was not told about.
  WindowRef floating = nullptr;
  Rect bounds = {40, 40, 140, 240};
  ASSERT_EQ(0, CreateNewWindow(kFloatingWindowClass, 0, &bounds, &floating));
  // The host still answers for this window: kind 14 because it is floating, and process 1. An
  // address that is no window gives process 0.
  EXPECT_EQ("14", Eval(host, "Window kind(" + std::to_string((long)floating) + ")"));
  EXPECT_EQ(1, host.WindowProcess(floating));
  EXPECT_EQ(0, host.WindowProcess(&bounds));
  DisposeWindow(floating);
  host.SetServer(true);
  EXPECT_EQ("5", Eval(host, "Application type"));
  long p = host.NewProcess("Shown", []() {});
  ASSERT_EQ(0, host.Execute("HIDE PROCESS(" + std::to_string(p) + ")"));
  EXPECT_FALSE(host.IsProcessVisible(p));
  // The command's name is known but the host does not carry it out, so the statement fails with
  // its own message. Execute got no method name here, so the error starts with the line alone.
  EXPECT_EQ(-1, host.Execute("DELETE RECORD"));
  EXPECT_EQ("line 1: DELETE RECORD is not available in this host", host.StatementError());
}

}  // namespace

namespace {

// 4D code builds its paths from the database folder (the current folder, where the runner puts
// it) and the folder separator: an HFS path with its trailing ":" that names the folder.
TEST(HostInterpreter, DatabaseFolderAndFolderSeparator) {
  CHost host;
  const std::string folder = Eval(host, "Get 4D folder(Database folder)");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), ':');
  char posix[4096], current[4096];
  // The folder comes back as Mac Roman text, while the path conversion is given UTF-8.
  ASSERT_EQ(TLFS_HFSPathToPosixPath(MacRomanToUTF8(folder).c_str(), posix, sizeof posix), noErr);
  ASSERT_NE(getcwd(current, sizeof current), nullptr);
  std::string named = posix;
  // getcwd gives no trailing slash, so one is dropped before comparing. The root folder "/" keeps
  // its only character.
  if (named.size() > 1 && named.back() == '/') named.pop_back();
  EXPECT_EQ(named, current);
  EXPECT_EQ(Eval(host, "Folder separator"), ":");
  // The folder already ends with the separator, so a file name can be appended directly.
  EXPECT_EQ(Eval(host, "Get 4D folder(Database folder)+\"clip.mov\""), folder + "clip.mov");
  EXPECT_EQ(Eval(host, "Get 4D folder(0)"), "error: line 1: Get 4D folder: this host knows the Database folder only");
}

}  // namespace
