// Commands called as 4D calls them: parameter slots built from variables and literals, values
// written back, conversions, refusals, the manifest, and the runner on method files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "FakeHost.h"
#include "MacOSTesting.h"

namespace {

using namespace tlhost;

// Calls the fake plug-in's commands through the host with C++ objects in place of 4D variables,
// and checks the command's answer, the values written back and the problems the host noted. The
// HostCalls cases use the fixture's host, with the plug-in already loaded. The manifest cases
// build a fresh host for each text, and the runner cases start the runner as a child process on a
// script in the temporary folder, judging it by exit status and output.
class HostCalls : public CFakeHostTest {};

TEST_F(HostCalls, SlotsHoldTheVariablesAndLiteralsBecomeTemporaries) {
  CLongint sum;
  CReal exact;
  // 7 is the fixed answer of Fake_Add, not a sum. The sum is 3 + (long)2.5 = 5, while the real
  // keeps 5.5.
  EXPECT_EQ(7, Call("Fake_Add", {3, 2.5, sum, exact}));
  EXPECT_EQ(5, sum.Long());
  EXPECT_EQ(5.5, exact.Real());

  // Variables of another kind are converted on the way in and on the way back.
  CReal a(3.7);
  CLongint b(2);
  CVar fresh;  // undefined: takes the kind of the parameter it receives
  CLongint exactAsLong;
  // The real 3.7 reaches the longint slot as 3: cut, not rounded, or the sum would be 6 instead of
  // 3 + 2 = 5. The lower-case name shows that command lookup ignores case.
  EXPECT_EQ(7, Call("fake_add", {a, b, fresh, exactAsLong}));
  EXPECT_EQ(kLongint, fresh.Kind());
  EXPECT_EQ(5, fresh.Long());
  EXPECT_EQ(5, exactAsLong.Long());
  EXPECT_EQ(3.7, a.Real());  // read-only parameters are not written back
}

TEST_F(HostCalls, TextsStringsAndArraysChangeInPlace) {
  // Taken before the inner scope opens, so the comparison after it also covers what the
  // destructors release. Fake_Text disposes of the old text handle and puts a new one in the slot,
  // which the variable must then own.
  long handles = TLMem_LiveHandles();
  {
    CText in("abc"), out("old");
    CString s("hey"), t("", 2);
    EXPECT_EQ(0, Call("Fake_Text", {in, out, s, t}));
    EXPECT_EQ("abc!", out.Text());
    EXPECT_EQ("HE", t.Text());  // the command wrote 3 characters into a string of 2
    ASSERT_EQ(1u, host.Problems().size());
    EXPECT_NE(std::string::npos, host.Problems()[0].find("Fake_Text parameter 4"));
    AllowHostProblems();

    CLongintArray values(3), doubled;
    // Element 0 is filled too, because Fake_Arrays doubles elements 0 to count. Element 3 holds 13
    // and comes back as 26.
    for (long i = 0; i <= 3; ++i) values.AtPut(i, CValue::Long(i + 10));
    CReal2DArray matrix(3, 3);
    matrix.AtPut(2, 1, CValue::Real(1.5));
    EXPECT_EQ(0, Call("Fake_Arrays", {values, doubled, matrix}));
    EXPECT_EQ(3, doubled.Size());
    EXPECT_EQ(26, doubled.At(3).longint);
    EXPECT_EQ(3.0, matrix.At(2, 1).real);
    CRealArray notLongint(2);
    // Arrays are not converted as single values are: the command sees the wrong kind itself and
    // answers -50 before it changes anything.
    EXPECT_EQ(-50, Call("Fake_Arrays", {notLongint, doubled, matrix}));  // passed as it is
  }
  EXPECT_EQ(handles, TLMem_LiveHandles());
}

TEST_F(HostCalls, CallsThatDoNotFitAreRefused) {
  CLongint l;
  CText t;
  CLongintArray arr;
  // A literal is judged by whether its value converts, a variable by its kind, hence the two
  // different messages for a text passed as parameter 1.
  struct {
    std::string command;
    std::vector<CArg> args;
    const char* problem;
  } cases[] = {
      {"TL_Nothing", {}, "the plug-in has no command TL_Nothing"},
      {"Fake_Add", {1, 2.0, l}, "Fake_Add takes 4 parameters, not 3"},
      {"Fake_Add", {"x", 2.0, l, l}, "Fake_Add parameter 1: the value does not convert to kind 9"},
      {"Fake_Add", {t, 2.0, l, l}, "Fake_Add parameter 1: a variable of kind 2 where kind 9 is expected"},
      {"Fake_Add", {arr, 2.0, l, l}, "Fake_Add parameter 1: an array where kind 9 is expected"},
      {"Fake_Arrays", {l, arr, arr}, "Fake_Arrays parameter 1 needs an array"},
      {"Fake_Arrays", {5, arr, arr}, "Fake_Arrays parameter 1 needs an array variable"},
      {"Fake_Area", {}, "Fake_Area is a plug-in area"},
  };
  for (auto& c : cases) {
    host.ClearLog();
    EXPECT_EQ(CHost::kHostCallRefused, host.Call(c.command, c.args)) << c.problem;
    EXPECT_EQ(c.problem, host.CallProblem());
  }
  EXPECT_EQ(nullptr, host.Command(2));  // an empty slot
  void* none[1] = {nullptr};
  EXPECT_EQ(1234, host.CallSlots(2, none, 1234));  // the cell keeps what the host put there
}

TEST(HostManifest, MalformedLinesAreRefused) {
  // A line has five fields separated by tabs. An empty line and a carriage return at the end are
  // accepted; numbers 0 and 361, an empty name, a missing field and a short third field are
  // refused. The error counts lines from 1, so a good first line puts the fault of the last case
  // at 2.
  struct {
    const char* text;
    const char* error;  // empty: loads
  } cases[] = {
      {"7\tTL_GetVersion\t00000000\t58,58\t49\n", ""},
      {"\n9\tTL_X\t00000000\t-\t49\r\n", ""},
      {"7\tTL_GetVersion\t00000000\t58,58\n", ":1: malformed line"},
      {"7\tTL_A\t0\t58\t49\n", ":1: malformed line"},
      {"0\tTL_A\t00000000\t58\t49\n", ":1: malformed line"},
      {"361\tTL_A\t00000000\t58\t49\n", ":1: malformed line"},
      {"7\tTL_A\t00000000\t5\t49\n", ":1: malformed line"},
      {"7\tTL_A\t00000000\t58\t49\n8\t\t00000000\t58\t49\n", ":2: malformed line"},
  };
  std::string path = ::testing::TempDir() + "tavlin-manifest-test";
  for (auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the host reads it. Each case overwrites the one before.
    std::ofstream(path) << c.text;
    CHost host;
    bool ok = host.LoadModule(std::string(TL_FAKE_BUNDLE) + "/Contents/MacOS/FakeHost", path);
    EXPECT_EQ(c.error[0] == 0, ok) << c.text;
    if (!ok) {
      EXPECT_EQ(path + c.error, host.LoadError());
    }
    else EXPECT_FALSE(host.Commands().empty());
  }
  remove(path.c_str());
  CHost host;
  EXPECT_FALSE(host.Load("/nonexistent/Tavlin.bundle"));
  EXPECT_NE(std::string::npos, host.LoadError().find("cannot load"));
}

// ---- the runner ----

struct CRun {
  // The exit code, or -1 when the runner could not be started or did not exit normally.
  int status;
  std::string out;
};

CRun RunScript(const std::string& script, const std::string& options = "") {
  // One file per test process: other runs of the suite may share the temporary folder.
  std::string path = ::testing::TempDir() + "tavlin-runner-test-" + std::to_string(getpid()) + ".4dm";
  std::ofstream(path) << script;
  // Standard error joins standard output, so one string holds both the script's alerts and the
  // runner's messages.
  std::string command = std::string(TL_RUNNER) + " run --bundle " + TL_FAKE_BUNDLE + " " + options + " " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  CRun r{-1, ""};
  if (!pipe) return r;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe while
  // pclose waits for it.
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  remove(path.c_str());
  return r;
}

TEST(HostRunner, RunsMethodFilesOnThePlugin) {
  // In these texts t.4dm stands for the script's real name, which contains the process number and
  // is put in below. A failing script exits with 1 and keeps what it had already shown.
  struct {
    const char* script;
    int status;
    const char* out;
  } cases[] = {
      {"C_LONGINT($sum)\nC_REAL($exact)\n$err:=Fake_Add(40;2.5;$sum;$exact)\nALERT(\"err=\"+String($err)+\" sum=\"+String($sum))\n",
       0, "err=7 sum=42\n"},
      {"ARRAY LONGINT($in;2)\n$in{1}:=5\n$in{2}:=6\nARRAY LONGINT($out;0)\nARRAY REAL($m;3;3)\n$m{3}{3}:=0.25\n"
       "Fake_Arrays($in;$out;$m)\nALERT(String($out{2})+\" \"+String($m{3}{3})+\" \"+String(Size of array($out)))\n",
       0, "12 0.5 2\n"},
      {"C_TEXT($t)\nFake_Text(\"caf\xC3\xA9\";$t;\"ab\";$s)\nALERT($t+$s)\n", 0, "caf\xC3\xA9!AB\n"},
      {"ALERT(\"before\")\nFake_Add(1;2)\n", 1, "before\ntavlin-host: t.4dm:2: Fake_Add takes 4 parameters\n"},
      {"Fake_Add($nothing;1;$a;$b)\n", 1, "tavlin-host: t.4dm:1: the variable $nothing is undefined\n"},
      {"ASSERT(1=1)\nALERT(\"on\")\n", 0, "on\n"},
      {"ASSERT(1=2;\"broken: \"+String(7))\nALERT(\"never\")\n", 1, "tavlin-host: t.4dm:1: broken: 7\n"},
      {"ASSERT(False)\n", 1, "tavlin-host: t.4dm:1: Assert failed\n"},
  };
  for (auto& c : cases) {
    CRun r = RunScript(c.script);
    EXPECT_EQ(c.status, r.status) << c.script;
    std::string expected = c.out;
    size_t at = expected.find("t.4dm");
    if (at != std::string::npos) expected.replace(at, 5, "tavlin-runner-test-" + std::to_string(getpid()) + ".4dm");
    EXPECT_EQ(expected, r.out) << c.script;
  }
  // A bundle that does not load gives 2, which sets it apart from a script that fails.
  EXPECT_EQ(2, RunScript("ALERT(1)", "--bundle /nonexistent.bundle").status);
}

TEST(HostRunner, LoadsProjectMethodsFromAFolder) {
  std::string folder = ::testing::TempDir() + "tavlin-runner-methods";
  mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/Double.4dm") << "$0:=$1*2\n";
  // The file name without its extension is the method's name: Double gets 21 as $1 and answers 42
  // in $0.
  CRun r = RunScript("ALERT(String(Double(21)))\n", "--methods " + folder);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("42\n", r.out);
  // rmdir removes only an empty folder, so the file goes first.
  remove((folder + "/Double.4dm").c_str());
  rmdir(folder.c_str());
}

}  // namespace
