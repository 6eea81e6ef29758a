// The VR utilities and the VR commands' work on instances the tests open themselves, in degrees
// as the movie area opens them, over the movies of tlqt-vrgen (the world of VRMovieWriter.cpp:
// node 1 "Hall" with hot spots 5 link to 2, 7 URL, 9 unnamed; node 2 "Garden" with hot spot 3)
// and variants of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "HostArray.h"
#include "MacMemory.h"
#include "MovieController.h"
#include "Movies.h"
#include "QuickTimeTesting.h"
#include "QuickTimeVR.h"
#include "TextBlock.h"
#include "VRCommands.h"
#include "VRMovieWriter.h"

namespace {

// A text block counts its characters from 1. The index is a short, which is enough because a text
// ends at 32000 characters, below the 32767 where the increment would overflow.
std::string Text(const CTextBlock& t) {
  std::string s;
  for (short i = 1; i <= t.GetLength(); i++) s += t.GetChar(i);
  return s;
}

// A Pascal string holds its length in byte 0 and its characters from byte 1, so no closing zero is
// looked for.
std::string PString(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Array elements count from 1; an empty array gives an empty vector.
std::vector<long> Longs(CArray& a) {
  std::vector<long> v;
  for (long i = 1; i <= a.GetArraySize(); i++) {
    long x = 0;
    a.At(i, x);
    v.push_back(x);
  }
  return v;
}

// Fixture that opens VR instances straight on movies in memory, with no host or area. Open records
// every movie, controller and handle it makes, so a test may open several instances and leave them
// all to TearDown.
class VRUtilities : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(EnterMovies(), noErr); }
  // The order matters: controllers go before the movies they play, movies before the handles that
  // hold their media data, and ExitMovies comes after everything that needs the toolbox.
  void TearDown() override {
    for (MovieController mc : fControllers) DisposeMovieController(mc);
    for (Movie m : fMovies) DisposeMovie(m);
    for (Handle h : fHandles) DisposeHandle(h);
    name.SetLength(0);
    comment.SetLength(0);
    ExitMovies();
  }
  // An instance of a world written into a movie in memory, in degrees.
  QTVRInstance Open(const vrgen::CWorldSpec& world) {
    Movie m = NewMovie(0);
    // Recorded at once, so that TearDown finds the movie even if a later step fails.
    fMovies.push_back(m);
    Handle data = NewHandle(0);
    // A handle data reference is a handle whose content is another handle, here the empty one that
    // receives the media data. That is why the four-character type below is 'hndl' and why the
    // handle itself is copied in, not its bytes.
    Handle ref = NewHandle(sizeof(Handle));
    std::memcpy(*ref, &data, sizeof data);
    fHandles.push_back(data);
    fHandles.push_back(ref);
    // Must come before the tracks are added, since their media are written to the movie's default
    // data reference.
    EXPECT_EQ(SetMovieDefaultDataRef(m, ref, 'hndl'), noErr);
    EXPECT_EQ(vrgen::AddVRTracks(m, world), noErr);
    // A Rect lists top, left, bottom, right, so the height stands before the width.
    Rect box = {0, 0, world.fHeight, world.fWidth};
    MovieController mc = NewMovieController(m, &box, mcTopLeftMovie);
    fControllers.push_back(mc);
    QTVRInstance qtvr = nullptr;
    EXPECT_EQ(QTVRGetQTVRInstance(&qtvr, VRUtils_GetFirstVRTrack(m), mc), noErr);
    // QuickTime VR starts in radians; without this call the 400 of the angle tests would be taken
    // as radians.
    EXPECT_EQ(QTVRSetAngularUnits(qtvr, kQTVRDegrees), noErr);
    // Holds the movie opened last; after a second Open the earlier one is reached only through
    // fMovies.
    fMovie = m;
    return qtvr;
  }
  QTVRInstance Panorama() { return Open(vrgen::TwoNodePanorama()); }

  std::vector<Movie> fMovies;
  std::vector<MovieController> fControllers;
  std::vector<Handle> fHandles;
  Movie fMovie = nullptr;
  // One length byte and up to 255 characters.
  unsigned char type[256] = {0};
  CTextBlock name, comment;
};

TEST_F(VRUtilities, TrackAndControllerTypeOfAVRMovie) {
  Panorama();
  EXPECT_EQ(VRUtils_GetFirstVRTrack(fMovie), GetMovieIndTrack(fMovie, 1));
  EXPECT_EQ(VRUtils_GetControllerType(fMovie), OSType('qtvr'));
  EXPECT_TRUE(VRUtils_HasQTVRMovieController(fMovie));
  // A movie without tracks, which therefore has no VR track to find.
  Movie plain = NewMovie(0);
  fMovies.push_back(plain);
  EXPECT_EQ(VRUtils_GetFirstVRTrack(plain), nullptr);
  EXPECT_EQ(VRUtils_GetControllerType(plain), OSType(kQTVRUnknownType));
  // A null movie gets the same answer as a movie that is not VR.
  EXPECT_EQ(VRUtils_GetControllerType(nullptr), OSType(kQTVRUnknownType));
  EXPECT_FALSE(VRUtils_HasQTVRMovieController(plain));
}

// Node and hot-spot lists in world order; a single-node movie has one node.
TEST_F(VRUtilities, NodeAndHotSpotLists) {
  QTVRInstance qtvr = Panorama();
  CArray list(kValueArrayLongint);
  // The list starts longer than any result, so the comparisons below also show that it is cut to
  // size.
  ASSERT_EQ(list.SetArraySize(4), noErr);
  EXPECT_EQ(vrcommands::GetNodes(qtvr, &list), 0);
  EXPECT_EQ(Longs(list), (std::vector<long>{1, 2}));
  EXPECT_EQ(vrcommands::GetHotSpots(qtvr, 1, &list), 0);
  EXPECT_EQ(Longs(list), (std::vector<long>{5, 7, 9}));
  EXPECT_EQ(vrcommands::GetHotSpots(qtvr, 2, &list), 0);
  EXPECT_EQ(Longs(list), (std::vector<long>{3}));
  // A node that does not exist has no hot spots: an empty list, 0.
  EXPECT_EQ(vrcommands::GetHotSpots(qtvr, 8, &list), 0);
  EXPECT_EQ(list.GetArraySize(), 0);
  EXPECT_EQ(VRUtils_GetNodeCount(qtvr, nullptr), 2);
  // A null instance counts as a world without nodes.
  EXPECT_EQ(VRUtils_GetNodeCount(nullptr, nullptr), 0);
  CArray reals(kValueArrayReal);
  // Node IDs are longints, so an array of reals is refused with paramErr, which is -50.
  EXPECT_EQ(vrcommands::GetNodes(qtvr, &reals), -50);

  QTVRInstance object = Open(vrgen::ObjectMovie());
  EXPECT_EQ(vrcommands::GetNodes(object, &list), 0);
  EXPECT_EQ(Longs(list), (std::vector<long>{1}));
}

TEST_F(VRUtilities, NodeAndHotSpotInformation) {
  QTVRInstance qtvr = Panorama();
  EXPECT_EQ(vrcommands::GetNodeInfo(qtvr, 1, type, &name, &comment), 0);
  EXPECT_EQ(PString(type) + "|" + Text(name) + "|" + Text(comment), "pano|Hall|The entrance hall");
  EXPECT_EQ(vrcommands::GetNodeInfo(qtvr, 2, type, &name, &comment), 0);
  EXPECT_EQ(PString(type) + "|" + Text(name) + "|" + Text(comment), "pano|Garden|");
  EXPECT_EQ(vrcommands::GetNodeInfo(qtvr, 3, type, &name, &comment), invalidNodeIDErr);

  struct Case {
    long node, hotSpot;
    long answer;
    // Type, name and comment joined by bars, so one comparison also shows which of them is empty.
    const char* seen;
  } cases[] = {
      {1, 5, 0, "link|Door|To the garden"},
      {1, 7, 0, "url |Web site|"},  // its name lies under the hot-spot parent
      {1, 9, 0, "navg||"},          // no name: empty, 0
      {2, 3, 0, "link|Back|"},
  };
  for (const Case& c : cases) {
    // A length byte of 0 empties the type, so the value of the case before cannot pass. Name and
    // comment are not emptied here: for hot spot 9 the call itself has to remove the "Web site"
    // left by hot spot 7.
    type[0] = 0;
    EXPECT_EQ(vrcommands::GetHotSpotInfo(qtvr, c.node, c.hotSpot, type, &name, &comment), c.answer) << c.hotSpot;
    EXPECT_EQ(PString(type) + "|" + Text(name) + "|" + Text(comment), c.seen);
  }
}

// A hot spot the node does not have answers -2101 instead of 0 with nothing read.
TEST_F(VRUtilities, UnknownHotSpotAnswersMinus2101_MendedFault) {
  QTVRInstance qtvr = Panorama();
  OSType spotType = 0;
  // Name and comment may be null when only the type is wanted.
  EXPECT_EQ(VRUtils_GetHotSpotInfo(qtvr, 1, 42, &spotType, nullptr, nullptr), cannotFindAtomErr);
  EXPECT_EQ(spotType, OSType('undf'));
  EXPECT_EQ(vrcommands::GetHotSpotInfo(qtvr, 1, 3, type, &name, &comment), cannotFindAtomErr);  // node 2's
  // A node without any hot spot.
  vrgen::CWorldSpec bare = vrgen::TwoNodePanorama();
  // Index 1 is the node with ID 2. The world has to be changed before Open writes it into a movie.
  bare.fNodes[1].fHotSpots.clear();
  QTVRInstance other = Open(bare);
  EXPECT_EQ(vrcommands::GetHotSpotInfo(other, 2, 3, type, &name, &comment), cannotFindAtomErr);
  // Starts at 7, so the 0 below shows that a failing call clears the target.
  long target = 7;
  EXPECT_EQ(vrcommands::GetLinkHotSpotTarget(other, 2, 3, &target), cannotFindAtomErr);
  EXPECT_EQ(target, 0);
}

TEST_F(VRUtilities, LinkAndURLTargets) {
  QTVRInstance qtvr = Panorama();
  long target = 0;
  EXPECT_EQ(vrcommands::GetLinkHotSpotTarget(qtvr, 1, 5, &target), 0);
  EXPECT_EQ(target, 2);
  EXPECT_EQ(vrcommands::GetLinkHotSpotTarget(qtvr, 1, 7, &target), cannotFindAtomErr);  // no link atom
  EXPECT_EQ(target, 0);
  CTextBlock url;
  EXPECT_EQ(vrcommands::GetURLHotSpotTarget(qtvr, 1, 7, &url), 0);
  EXPECT_EQ(Text(url), "http://127.0.0.1/tavlin/");
  // The block still holds the address read above; emptied here, it shows below that the refused
  // call puts nothing into it.
  url.SetLength(0);
  EXPECT_EQ(vrcommands::GetURLHotSpotTarget(qtvr, 1, 5, &url), cannotFindAtomErr);  // a link hot spot
  EXPECT_EQ(Text(url), "");
  EXPECT_EQ(vrcommands::GetURLHotSpotTarget(qtvr, 1, 42, &url), cannotFindAtomErr);
  // A missing node is reported as such, ahead of the missing hot spot. GetHotSpots differs: for an
  // unknown node it answers 0 and an empty list.
  EXPECT_EQ(vrcommands::GetURLHotSpotTarget(qtvr, 9, 7, &url), invalidNodeIDErr);
  UInt8 header[kQTVRNodeHeaderSize];
  EXPECT_EQ(VRUtils_GetNodeHeaderAtomData(qtvr, 2, header), noErr);
  // Atom data is big-endian: two 16-bit versions, the four-byte node type, then the ID in bytes 8
  // to 11. For node 2 these are 0, 0, 0, 2, so byte 11 holds the value.
  EXPECT_EQ(header[11], 2);  // the node ID
  UInt8 info[kQTVRHotSpotInfoSize];
  EXPECT_EQ(VRUtils_GetHotSpotAtomData(qtvr, 1, 7, info), noErr);
  // The type follows two 16-bit version numbers, hence offset 4.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info + 4), 4), "url ");
  EXPECT_EQ(VRUtils_GetHotSpotAtomData(qtvr, 1, 42, info), cannotFindAtomErr);
  EXPECT_EQ(VRUtils_GetNodeHeaderAtomData(qtvr, 5, header), invalidNodeIDErr);
}

// The angles in degrees, passed as 32-bit floats; QuickTime VR applies its limits.
TEST_F(VRUtilities, AnglesRangesAndViewCentre) {
  QTVRInstance qtvr = Panorama();
  double angle = 0, lo = 0, hi = 0, vlo = 0, vhi = 0;
  EXPECT_EQ(vrcommands::SetAngle(qtvr, QTVRSetPanAngle, 400), 0);
  EXPECT_EQ(vrcommands::GetAngle(qtvr, QTVRGetPanAngle, &angle), 0);
  // Node 1 goes all the way round: 400 - 360 = 40.
  EXPECT_NEAR(angle, 40, 1e-4);
  EXPECT_EQ(vrcommands::SetCurrentNode(qtvr, 2), 0);
  long node = 0;
  EXPECT_EQ(vrcommands::GetCurrentNode(qtvr, &node), 0);
  EXPECT_EQ(node, 2);
  EXPECT_EQ(vrcommands::SetAngle(qtvr, QTVRSetPanAngle, 400), 0);
  EXPECT_EQ(vrcommands::GetAngle(qtvr, QTVRGetPanAngle, &angle), 0);
  // Node 2 does not go all the way round, so the same 400 stops at its upper pan limit.
  EXPECT_NEAR(angle, 180, 1e-4);
  EXPECT_EQ(vrcommands::GetRange(qtvr, kQTVRTilt, &lo, &hi), 0);
  EXPECT_EQ(lo, -20);
  EXPECT_EQ(hi, 40);
  EXPECT_EQ(vrcommands::SetCurrentNode(qtvr, 99), invalidNodeIDErr);
  // Values other than 0, so that the sum below proves all four were cleared by the failing call.
  lo = hi = vlo = vhi = 5;
  EXPECT_EQ(vrcommands::GetViewCenterRange(qtvr, &lo, &hi, &vlo, &vhi), callNotSupportedByNodeErr);
  EXPECT_EQ(lo + hi + vlo + vhi, 0);
  double x = 5, y = 5;
  EXPECT_EQ(vrcommands::GetViewCenter(qtvr, &x, &y), callNotSupportedByNodeErr);
  EXPECT_EQ(x + y, 0);
  EXPECT_EQ(vrcommands::SetAngle(qtvr, QTVRSetFieldOfView, 50), 0);
  // The pan angle already stands at its limit; a nudge that cannot move the view further still
  // answers 0.
  EXPECT_EQ(vrcommands::Nudge(qtvr, kQTVRRight), 0);
  EXPECT_EQ(vrcommands::GetAngle(qtvr, QTVRGetPanAngle, &angle), 0);
  EXPECT_NEAR(angle, 180, 1e-4);  // at the limit
  // 7 is none of the nudge directions.
  EXPECT_EQ(vrcommands::Nudge(qtvr, 7), paramErr);
  EXPECT_EQ(vrcommands::ShowDefaultView(qtvr), 0);
  EXPECT_EQ(vrcommands::GetAngle(qtvr, QTVRGetPanAngle, &angle), 0);
  // The default pan angle of node 2, in place of the 180 reached above.
  EXPECT_NEAR(angle, 45, 1e-4);

  QTVRInstance object = Open(vrgen::ObjectMovie());
  EXPECT_EQ(vrcommands::GetViewCenterRange(object, &lo, &hi, &vlo, &vhi), 0);
  // The outputs come as horizontal low and high, then vertical low and high.
  EXPECT_EQ(std::vector<double>({lo, hi, vlo, vhi}), std::vector<double>({0, 160, 0, 120}));
  // 100.5 has an exact 32-bit float form, so it can be compared for equality when read back.
  EXPECT_EQ(vrcommands::SetViewCenter(object, 100.5, 20), 0);
  EXPECT_EQ(vrcommands::GetViewCenter(object, &x, &y), 0);
  EXPECT_EQ(x, 100.5);
  EXPECT_EQ(y, 20);
}

// Takes over the handle: copies its bytes and disposes of it, so the caller must not use it again.
// A null handle gives "null", which keeps a missing string apart from an empty one.
std::string Taken(Handle h) {
  if (h == nullptr) return "null";
  std::string s(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return s;
}

// The utilities that read one piece each.
TEST_F(VRUtilities, OnePieceReaders) {
  QTVRInstance qtvr = Panorama();
  EXPECT_EQ(VRUtils_GetDefaultNodeID(qtvr), 1u);
  EXPECT_EQ(VRUtils_GetSceneFlags(qtvr), 0u);
  EXPECT_EQ(VRUtils_GetDefaultNodeID(nullptr), 0u);
  EXPECT_EQ(Taken(VRUtils_GetSceneName(qtvr)), "Tavlin House");
  EXPECT_EQ(VRUtils_GetNodeType(qtvr, 2), OSType(kQTVRPanoramaType));
  EXPECT_EQ(VRUtils_GetNodeType(qtvr, 9), OSType(kQTVRUnknownType));
  EXPECT_EQ(Taken(VRUtils_GetNodeName(qtvr, 1)), "Hall");
  EXPECT_EQ(Taken(VRUtils_GetNodeComment(qtvr, 1)), "The entrance hall");
  EXPECT_EQ(Taken(VRUtils_GetNodeComment(qtvr, 2)), "null");
  EXPECT_EQ(VRUtils_GetHotSpotType(qtvr, 1, 7), OSType(kQTVRHotSpotURLType));
  EXPECT_EQ(VRUtils_GetHotSpotType(qtvr, 1, 42), OSType(kQTVRHotSpotUndefinedType));
  EXPECT_EQ(Taken(VRUtils_GetHotSpotName(qtvr, 1, 7)), "Web site");
  EXPECT_EQ(Taken(VRUtils_GetHotSpotComment(qtvr, 1, 5)), "To the garden");
  // This reader answers null for the unnamed hot spot, where GetHotSpotInfo gives an empty text
  // and 0.
  EXPECT_EQ(Taken(VRUtils_GetHotSpotName(qtvr, 1, 9)), "null");

  // The caller owns this handle; the count call fills it with the IDs that the lookups below read.
  Handle ids = NewHandle(0);
  ASSERT_EQ(VRUtils_GetHotSpotCount(qtvr, 1, ids), 3);
  // Pairs of index and expected ID. Indexes count from 0 over the IDs 5, 7 and 9, so 2 gives 9,
  // while 3 and -1 lie outside and give -1.
  const long expected[][2] = {{0, 5}, {2, 9}, {3, -1}, {-1, -1}};
  for (const auto& e : expected) EXPECT_EQ(VRUtils_GetHotSpotIDByIndex(qtvr, ids, e[0]), e[1]) << e[0];
  EXPECT_EQ(VRUtils_GetHotSpotIDByIndex(nullptr, ids, 0), -1);
  EXPECT_EQ(VRUtils_GetHotSpotIDByIndex(qtvr, nullptr, 0), -1);
  DisposeHandle(ids);

  // The container belongs to the caller and has to be disposed of after use.
  QTAtomContainer c = nullptr;
  ASSERT_EQ(QTVRGetNodeInfo(qtvr, 1, &c), noErr);
  // This reader gives the whole atom, head included: a 16-bit usage of 1, a 16-bit length of 4,
  // then the characters. The size 8 is passed because the zero bytes would otherwise end the
  // string.
  EXPECT_EQ(Taken(VRUtils_GetStringFromAtom(c, 0, 1)), std::string("\0\1\0\4Hall", 8));
  EXPECT_EQ(Taken(VRUtils_GetStringFromAtom(c, 0, 77)), "null");
  QTDisposeAtomContainer(c);
}

// A string atom whose head claims more characters than it holds gives what it holds; one too
// short for its head is taken as missing.
TEST_F(VRUtilities, StringAtomLengthIsCheckedAgainstTheAtom_MendedFault) {
  vrgen::CWorldSpec w = vrgen::TwoNodePanorama();
  // Called with a node's ID and its information container while the world is being written, so the
  // damaged atoms are in the movie before it is opened.
  w.fEditNode = [](UInt32 id, QTAtomContainer info) {
    // Node 1's name (string 1) claims 1000 characters and holds 4; node 2's name is 3 bytes.
    QTAtom s = QTFindChildByID(info, 0, kQTVRStringAtomType, 1, nullptr);
    // Bytes 2 and 3 are the length: 0x03E8 is 1000, though only four characters follow. The other
    // atom has 3 bytes, one fewer than the head needs.
    std::vector<UInt8> data = id == 1 ? std::vector<UInt8>{0, 1, 0x03, 0xE8, 'H', 'a', 'l', 'l'}
                                      : std::vector<UInt8>{0, 1, 0};
    // On failure ASSERT_EQ leaves only this lambda, and it compiles here because the lambda
    // returns nothing.
    ASSERT_EQ(QTSetAtomData(info, s, long(data.size()), data.data()), noErr);
  };
  QTVRInstance qtvr = Open(w);
  EXPECT_EQ(vrcommands::GetNodeInfo(qtvr, 1, type, &name, &comment), 0);
  EXPECT_EQ(Text(name), "Hall");
  EXPECT_EQ(vrcommands::GetNodeInfo(qtvr, 2, type, &name, &comment), 0);
  EXPECT_EQ(Text(name), "");

  QTAtomContainer c = nullptr;
  ASSERT_EQ(QTVRGetNodeInfo(qtvr, 1, &c), noErr);
  // This form fills a handle of the caller; the size 3 makes any change to it visible.
  Handle h = NewHandle(3);
  EXPECT_EQ(VRUtils_GetStringFromAtom(c, 0, 77, h), noErr);  // missing: the handle as it was
  EXPECT_EQ(GetHandleSize(h), 3);
  EXPECT_EQ(VRUtils_GetStringFromAtom(nullptr, 0, 1, h), paramErr);
  EXPECT_EQ(VRUtils_GetStringFromAtom(c, 0, 1, nullptr), paramErr);
  DisposeHandle(h);
  QTDisposeAtomContainer(c);
}

// A name of 32768 to 65535 characters is cut to the 32000 of a text instead of coming back empty.
TEST_F(VRUtilities, LongNamesAreCutTo32000Characters_MendedFault) {
  vrgen::CWorldSpec w = vrgen::TwoNodePanorama();
  // As a signed 16-bit number 40000 would read as 40000 - 65536 = -25536, so lengths in this range
  // have to be handled unsigned before they are cut.
  w.fNodes[0].fName = std::string(40000, 'n');
  w.fNodes[0].fHotSpots[0].fComment = std::string(33000, 'c');
  QTVRInstance qtvr = Open(w);
  EXPECT_EQ(vrcommands::GetNodeInfo(qtvr, 1, type, &name, &comment), 0);
  EXPECT_EQ(name.GetLength(), 32000);
  // The overlong name does not disturb the comment read by the same call.
  EXPECT_EQ(Text(comment), "The entrance hall");
  EXPECT_EQ(vrcommands::GetHotSpotInfo(qtvr, 1, 5, type, &name, &comment), 0);
  EXPECT_EQ(Text(name), "Door");
  EXPECT_EQ(comment.GetLength(), 32000);
}

}  // namespace
