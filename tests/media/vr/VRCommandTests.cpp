// The QuickTime VR commands as 4D code calls them, on a VR movie that no movie area shows: every
// command answers -50 and clears what it gives back; a reference that is no movie, and a node
// list of the wrong kind, answer -50 too.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AreaTest.h"
#include "HostFixture.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

// Fixture for commands called through a test host. A test opens at most one movie with
// OpenPanorama, the reference stays in fMovie, and TearDown gives it back through TL_FreeMovie and
// then requires that no movie is left alive.
class VRCommands : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  // The movie is freed while the host still runs, since Call goes through it. The count of live
  // movies is read only after the base class has torn down and before the reset, so a movie left
  // over by the commands or by the host fails the test.
  void TearDown() override {
    if (fMovie != 0) {
      EXPECT_EQ(Call("TL_FreeMovie", {fMovie}), 0);
    }
    tltest::CHostTest::TearDown();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    TLQT_Reset();
  }
  // Writes the panorama with the generator program, opens it by command and keeps the reference
  // for TearDown. Call it once in a test: a second call would overwrite fMovie, and the first
  // movie would still count as alive at the end.
  long OpenPanorama() {
    const std::string path = PathInRoot("panorama.mov");
    // The quotes keep a path with spaces together as one shell argument; a result of 0 means that
    // the generator ran and succeeded.
    EXPECT_EQ(std::system((std::string(TLQT_VRGEN) + " panorama \"" + path + "\"").c_str()), 0);
    CLongint movie;
    CText fullPath(CommandPath(path));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, fullPath}), 0);
    return fMovie = movie.Long();
  }

  // 0 means that no movie was opened, and TearDown then frees nothing.
  long fMovie = 0;
};

// Calls a command by name through a host fixture.
typedef std::function<long(const std::string&, std::initializer_list<CArg>)> CCall;

// One call of each VR command on a movie reference, with outputs holding old values; the text of
// what the outputs hold after it.
struct CCommandCase {
  const char* command;
  // Returns the command's answer. A case without outputs leaves the string alone, which is how
  // CheckAll tells the two kinds apart.
  std::function<long(const CCall&, long movie, std::string* outputs)> call;
};

// A comma goes in only once the string holds something, so three cleared texts join to an empty
// string, while an "old" left in any of them stays visible.
std::string Outputs(std::initializer_list<const CVar*> vars) {
  std::string s;
  for (const CVar* v : vars) s += (s.empty() ? "" : ",") + v->Text();
  return s;
}

long Invoke(const CCall& call, const std::string& command, std::initializer_list<CArg> args) {
  return call(command, args);
}

// The table is built on first use and then shared. Each call of a case makes its output variables
// anew, so every sweep starts from old values again.
const std::vector<CCommandCase>& Cases() {
  static const std::vector<CCommandCase> cases = {
      {"TL_ShowDefaultView", [](const CCall& t, long m, std::string*) { return Invoke(t, "TL_ShowDefaultView", {m}); }},
      {"TL_SetCurrentNode", [](const CCall& t, long m, std::string*) { return Invoke(t, "TL_SetCurrentNode", {m, 2L}); }},
      {"TL_GetCurrentNode",
       [](const CCall& t, long m, std::string* out) {
         // Starts at 7, so a "0" afterwards can only come from the command clearing it.
         CLongint node(7);
         const long r = Invoke(t, "TL_GetCurrentNode", {m, node});
         *out = Outputs({&node});
         return r;
       }},
      {"TL_GetNodes",
       [](const CCall& t, long m, std::string* out) {
         // For lists only the element count is looked at: 3 before the call and 3 after it.
         CLongintArray nodes(3);
         const long r = Invoke(t, "TL_GetNodes", {m, nodes});
         *out = nodes.Size() == 3 ? "3" : "changed";
         return r;
       }},
      {"TL_GetNodeInfo",
       [](const CCall& t, long m, std::string* out) {
         CString type("old");
         CText name("old"), comment("old");
         const long r = Invoke(t, "TL_GetNodeInfo", {m, 1L, type, name, comment});
         *out = Outputs({&type, &name, &comment});
         return r;
       }},
      {"TL_GetHotSpots",
       [](const CCall& t, long m, std::string* out) {
         CLongintArray spots(3);
         const long r = Invoke(t, "TL_GetHotSpots", {m, 1L, spots});
         *out = spots.Size() == 3 ? "3" : "changed";
         return r;
       }},
      {"TL_GetHotSpotInfo",
       [](const CCall& t, long m, std::string* out) {
         CString type("old");
         CText name("old"), comment("old");
         const long r = Invoke(t, "TL_GetHotSpotInfo", {m, 1L, 5L, type, name, comment});
         *out = Outputs({&type, &name, &comment});
         return r;
       }},
      {"TL_SetPanAngle", [](const CCall& t, long m, std::string*) { return Invoke(t, "TL_SetPanAngle", {m, 10.0}); }},
      {"TL_SetTiltAngle", [](const CCall& t, long m, std::string*) { return Invoke(t, "TL_SetTiltAngle", {m, 10.0}); }},
      {"TL_SetFieldOfView",
       [](const CCall& t, long m, std::string*) { return Invoke(t, "TL_SetFieldOfView", {m, 10.0}); }},
      {"TL_SetViewCenter",
       [](const CCall& t, long m, std::string*) { return Invoke(t, "TL_SetViewCenter", {m, 1.0, 2.0}); }},
      {"TL_Nudge", [](const CCall& t, long m, std::string*) { return Invoke(t, "TL_Nudge", {m, 90L}); }},
      {"TL_GetLinkHotSpotTarget",
       [](const CCall& t, long m, std::string* out) {
         CLongint target(7);
         const long r = Invoke(t, "TL_GetLinkHotSpotTarget", {m, 1L, 5L, target});
         *out = Outputs({&target});
         return r;
       }},
      {"TL_GetURLHotSpotTarget",
       [](const CCall& t, long m, std::string* out) {
         CText url("old");
         // Hot spot 7 of node 1 is a URL hot spot in the generated panorama, so on that movie the
         // IDs give no reason to refuse.
         const long r = Invoke(t, "TL_GetURLHotSpotTarget", {m, 1L, 7L, url});
         *out = Outputs({&url});
         return r;
       }},
  };
  return cases;
}

// The getters of one real and of two or four reals.
const char* const kOneReal[] = {"TL_GetPanAngle", "TL_GetTiltAngle", "TL_GetFieldOfView"};
const char* const kTwoReals[] = {"TL_GetPanAngleRange", "TL_GetTiltAngleRange", "TL_GetFieldOfViewRange",
                                 "TL_GetViewCenter"};

// Runs the table, then the getters of one, two and four reals, against one reference. The text in
// what only labels failures, so that the three or more sweeps can be told apart in the output.
void CheckAll(const CCall& t, long movie, const std::string& what) {
  for (const CCommandCase& c : Cases()) {
    // This marker survives only in cases that write no outputs, and those skip the check below.
    std::string out = "none";
    EXPECT_EQ(c.call(t, movie, &out), -50) << c.command << " " << what;
    // Lists are left as they were (a failure before the lists are read); other outputs are cleared.
    if (out != "none") {
      // "0" is a cleared number, an empty string cleared texts, "3" an untouched list. The old
      // values "7" and "old", or "changed" for a resized list, fail.
      EXPECT_TRUE(out == "0" || out == ",," || out == "" || out == "3") << c.command << " left " << out;
    }
  }
  for (const char* command : kOneReal) {
    CReal angle(1.5);
    EXPECT_EQ(Invoke(t, command, {movie, angle}), -50) << command << " " << what;
    EXPECT_EQ(angle.Real(), 0) << command;
  }
  for (const char* command : kTwoReals) {
    CReal a(1.5), b(1.5);
    EXPECT_EQ(Invoke(t, command, {movie, a, b}), -50) << command << " " << what;
    // The sum would be 3 if neither output were cleared and 1.5 if one were missed.
    EXPECT_EQ(a.Real() + b.Real(), 0) << command;
  }
  CReal a(1.5), b(1.5), c(1.5), d(1.5);
  EXPECT_EQ(Invoke(t, "TL_GetViewCenterRange", {movie, a, b, c, d}), -50) << what;
  EXPECT_EQ(a.Real() + b.Real() + c.Real() + d.Real(), 0);
}

TEST_F(VRCommands, EveryCommandOnAMovieInNoAreaAnswersMinus50AndClearsItsOutputs) {
  // Call belongs to the fixture, so it is wrapped for the free function CheckAll, which also
  // serves the area tests below. The wrapper holds this and must not outlive the test.
  const CCall call = [this](const std::string& c, std::initializer_list<CArg> a) { return Call(c, a); };
  CheckAll(call, OpenPanorama(), "a VR movie in no area");
  // The panorama of the line above is still open, so a wrong reference must not fall back on it.
  CheckAll(call, 12345, "no movie");
  CheckAll(call, 0, "a null reference");
}

TEST_F(VRCommands, ListsOfTheWrongKindAnswerMinus50) {
  const long movie = OpenPanorama();
  CTextArray texts(2);
  EXPECT_EQ(Call("TL_GetNodes", {movie, texts}), -50);
  EXPECT_EQ(Call("TL_GetHotSpots", {movie, 1L, texts}), -50);
  EXPECT_EQ(texts.Size(), 2);  // left as it was
}

// A movie that is no VR movie, shown in a movie area: the area has no VR instance.
class VRCommandsInAnArea : public areatest::CAreaTest {};

TEST_F(VRCommandsInAnArea, EveryCommandOnAMovieWithoutVRAnswersMinus50) {
  OpenForm("video.mov");
  const CCall call = [this](const std::string& c, std::initializer_list<CArg> a) { return Call(c, a); };
  CheckAll(call, fMovie.Long(), "a movie in an area without a VR instance");
}

// The panorama of tlqt-vrgen shown in a movie area: the commands act on the area's VR instance,
// in degrees.
TEST_F(VRCommandsInAnArea, CommandsActOnTheAreasInstance) {
  OpenForm("");
  const std::string path = PathInRoot("panorama.mov");
  ASSERT_EQ(std::system((std::string(TLQT_VRGEN) + " panorama \"" + path + "\"").c_str()), 0);
  CText fullPath(CommandPath(path));
  ASSERT_EQ(Call("TL_NewMovieFromFile", {fMovie, fullPath}), 0);
  // From here on the movie has an area, which the VR commands need: the sweeps above answer -50
  // without one.
  ASSERT_EQ(Call("TL_SetAreaMovie", {long(fArea), fMovie}), 0);
  const long movie = fMovie.Long();

  CLongintArray list(1);
  ASSERT_EQ(Call("TL_GetNodes", {movie, list}), 0);
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(list.At(2).AsLong(), 2);
  // The list still holds two nodes; a size of 3 afterwards shows that the hot spots replace them
  // and are not added to them.
  ASSERT_EQ(Call("TL_GetHotSpots", {movie, 1L, list}), 0);
  EXPECT_EQ(list.Size(), 3);
  CString type;
  CText name, comment;
  ASSERT_EQ(Call("TL_GetNodeInfo", {movie, 1L, type, name, comment}), 0);
  EXPECT_EQ(type.Text() + "|" + name.Text() + "|" + comment.Text(), "pano|Hall|The entrance hall");
  ASSERT_EQ(Call("TL_GetHotSpotInfo", {movie, 1L, 7L, type, name, comment}), 0);
  // A type has four characters, so the space after "url" belongs to it.
  EXPECT_EQ(type.Text() + "|" + name.Text(), "url |Web site");
  EXPECT_EQ(Call("TL_GetHotSpotInfo", {movie, 1L, 42L, type, name, comment}), -2101);

  CReal angle, lo, hi;
  ASSERT_EQ(Call("TL_GetPanAngle", {movie, angle}), 0);
  // 90 and not about 1.57, so the angle is in degrees. The tolerance allows for angles passing
  // through 32-bit floats.
  EXPECT_NEAR(angle.Real(), 90, 1e-4);
  // Node 1 is a full circle, so 400 wraps round to 400 - 360 = 40.
  ASSERT_EQ(Call("TL_SetPanAngle", {movie, 400.0}), 0);
  ASSERT_EQ(Call("TL_GetPanAngle", {movie, angle}), 0);
  EXPECT_NEAR(angle.Real(), 40, 1e-4);
  ASSERT_EQ(Call("TL_GetFieldOfViewRange", {movie, lo, hi}), 0);
  EXPECT_EQ(lo.Real(), 10);
  EXPECT_EQ(hi.Real(), 90);
  // Direction 90 is up, so the effect is read from the tilt angle.
  ASSERT_EQ(Call("TL_Nudge", {movie, 90L}), 0);
  ASSERT_EQ(Call("TL_GetTiltAngle", {movie, angle}), 0);
  EXPECT_NEAR(angle.Real(), 6, 1e-4);

  CLongint target, node;
  ASSERT_EQ(Call("TL_GetLinkHotSpotTarget", {movie, 1L, 5L, target}), 0);
  EXPECT_EQ(target.Long(), 2);
  // The refused call must clear this old value, not just leave it.
  CText url("old");
  EXPECT_EQ(Call("TL_GetURLHotSpotTarget", {movie, 1L, 5L, url}), -2101);  // a link hot spot
  EXPECT_EQ(url.Text(), "");
  ASSERT_EQ(Call("TL_GetURLHotSpotTarget", {movie, 1L, 7L, url}), 0);
  EXPECT_EQ(url.Text(), "http://127.0.0.1/tavlin/");
  // Follows the link just read, from hot spot 5 of node 1 to node 2.
  ASSERT_EQ(Call("TL_SetCurrentNode", {movie, target.Long()}), 0);
  ASSERT_EQ(Call("TL_GetCurrentNode", {movie, node}), 0);
  EXPECT_EQ(node.Long(), 2);
  // The world has nodes 1 and 2 only.
  EXPECT_EQ(Call("TL_SetCurrentNode", {movie, 7L}), -30544);
  ASSERT_EQ(Call("TL_ShowDefaultView", {movie}), 0);
  CReal a(1), b(1), c(1), d(1);
  EXPECT_EQ(Call("TL_GetViewCenterRange", {movie, a, b, c, d}), -30542);  // a panorama has none
  EXPECT_EQ(a.Real() + b.Real() + c.Real() + d.Real(), 0);
}

}  // namespace
