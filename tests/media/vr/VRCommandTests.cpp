// The QuickTime VR commands as 4D code calls them, on a VR movie that no movie area shows: every
// command answers -50 and clears what it gives back; a reference that is no movie, and a node
// list of the wrong kind, answer -50 too.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

class VRCommands : public tltest::CHostTest {
 public:
  using tltest::CHostTest::Call;

 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    if (fMovie != 0) {
      EXPECT_EQ(Call("TL_FreeMovie", {fMovie}), 0);
    }
    tltest::CHostTest::TearDown();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    TLQT_Reset();
  }
  long OpenPanorama() {
    const std::string path = PathInRoot("panorama.mov");
    EXPECT_EQ(std::system((std::string(TLQT_VRGEN) + " panorama '" + path + "'").c_str()), 0);
    CLongint movie;
    CText hfs(HFSPath(path));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, hfs}), 0);
    return fMovie = movie.Long();
  }

  long fMovie = 0;
};

// One call of each VR command on a movie reference, with outputs holding old values; the text of
// what the outputs hold after it.
struct CCommandCase {
  const char* command;
  std::function<long(VRCommands&, long movie, std::string* outputs)> call;
};

std::string Outputs(std::initializer_list<const CVar*> vars) {
  std::string s;
  for (const CVar* v : vars) s += (s.empty() ? "" : ",") + v->Text();
  return s;
}

long Invoke(VRCommands& test, const std::string& command, std::initializer_list<CArg> args) {
  return test.Call(command, args);
}

const std::vector<CCommandCase>& Cases() {
  static const std::vector<CCommandCase> cases = {
      {"TL_ShowDefaultView", [](auto& t, long m, std::string*) { return Invoke(t, "TL_ShowDefaultView", {m}); }},
      {"TL_SetCurrentNode", [](auto& t, long m, std::string*) { return Invoke(t, "TL_SetCurrentNode", {m, 2L}); }},
      {"TL_GetCurrentNode",
       [](auto& t, long m, std::string* out) {
         CLongint node(7);
         const long r = Invoke(t, "TL_GetCurrentNode", {m, node});
         *out = Outputs({&node});
         return r;
       }},
      {"TL_GetNodes",
       [](auto& t, long m, std::string* out) {
         CLongintArray nodes(3);
         const long r = Invoke(t, "TL_GetNodes", {m, nodes});
         *out = nodes.Size() == 3 ? "3" : "changed";
         return r;
       }},
      {"TL_GetNodeInfo",
       [](auto& t, long m, std::string* out) {
         CString type("old");
         CText name("old"), comment("old");
         const long r = Invoke(t, "TL_GetNodeInfo", {m, 1L, type, name, comment});
         *out = Outputs({&type, &name, &comment});
         return r;
       }},
      {"TL_GetHotSpots",
       [](auto& t, long m, std::string* out) {
         CLongintArray spots(3);
         const long r = Invoke(t, "TL_GetHotSpots", {m, 1L, spots});
         *out = spots.Size() == 3 ? "3" : "changed";
         return r;
       }},
      {"TL_GetHotSpotInfo",
       [](auto& t, long m, std::string* out) {
         CString type("old");
         CText name("old"), comment("old");
         const long r = Invoke(t, "TL_GetHotSpotInfo", {m, 1L, 5L, type, name, comment});
         *out = Outputs({&type, &name, &comment});
         return r;
       }},
      {"TL_SetPanAngle", [](auto& t, long m, std::string*) { return Invoke(t, "TL_SetPanAngle", {m, 10.0}); }},
      {"TL_SetTiltAngle", [](auto& t, long m, std::string*) { return Invoke(t, "TL_SetTiltAngle", {m, 10.0}); }},
      {"TL_SetFieldOfView",
       [](auto& t, long m, std::string*) { return Invoke(t, "TL_SetFieldOfView", {m, 10.0}); }},
      {"TL_SetViewCenter",
       [](auto& t, long m, std::string*) { return Invoke(t, "TL_SetViewCenter", {m, 1.0, 2.0}); }},
      {"TL_Nudge", [](auto& t, long m, std::string*) { return Invoke(t, "TL_Nudge", {m, 90L}); }},
      {"TL_GetLinkHotSpotTarget",
       [](auto& t, long m, std::string* out) {
         CLongint target(7);
         const long r = Invoke(t, "TL_GetLinkHotSpotTarget", {m, 1L, 5L, target});
         *out = Outputs({&target});
         return r;
       }},
      {"TL_GetURLHotSpotTarget",
       [](auto& t, long m, std::string* out) {
         CText url("old");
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

void CheckAll(VRCommands& t, long movie, const std::string& what) {
  for (const CCommandCase& c : Cases()) {
    std::string out = "none";
    EXPECT_EQ(c.call(t, movie, &out), -50) << c.command << " " << what;
    // Lists are left as they were (a failure before the lists are read); other outputs are cleared.
    if (out != "none") {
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
    EXPECT_EQ(a.Real() + b.Real(), 0) << command;
  }
  CReal a(1.5), b(1.5), c(1.5), d(1.5);
  EXPECT_EQ(Invoke(t, "TL_GetViewCenterRange", {movie, a, b, c, d}), -50) << what;
  EXPECT_EQ(a.Real() + b.Real() + c.Real() + d.Real(), 0);
}

TEST_F(VRCommands, EveryCommandOnAMovieInNoAreaAnswersMinus50AndClearsItsOutputs) {
  CheckAll(*this, OpenPanorama(), "a VR movie in no area");
  CheckAll(*this, 12345, "no movie");
  CheckAll(*this, 0, "a null reference");
}

TEST_F(VRCommands, ListsOfTheWrongKindAnswerMinus50) {
  const long movie = OpenPanorama();
  CTextArray texts(2);
  EXPECT_EQ(Call("TL_GetNodes", {movie, texts}), -50);
  EXPECT_EQ(Call("TL_GetHotSpots", {movie, 1L, texts}), -50);
  EXPECT_EQ(texts.Size(), 2);  // left as it was
}

}  // namespace
