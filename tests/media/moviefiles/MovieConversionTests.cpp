// Converting files to movie files and exporting movies, as 4D code calls the commands; the
// exported sound is read back by sox, the converted movies by the plug-in and ffprobe.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Components.h"
#include "Events.h"
#include "Files.h"
#include "HostFixture.h"
#include "MovieFilesTest.h"
#include "MacOSTesting.h"
#include "MovieImportExport.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "ShellCommands.h"

using namespace tlhost;
using namespace moviefiles;

namespace {

std::string Sounds(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_SOUND_FIXTURES) + "/" + name).string();
}

std::string SoxInfo(const std::string& flag, const std::string& path) {
  std::string out = tltest::Shell("sox --i " + flag + " '" + path + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}
bool HaveSox() { return system("command -v sox >/dev/null 2>&1") == 0; }

// The component of a type and subtype as 4D code holds it (a longint).
long ComponentOf(OSType type, OSType subtype) {
  ComponentDescription looking = {type, subtype, 0, 0, 0};
  return (long)(uintptr_t)FindNextComponent(nullptr, &looking);
}

FInfo InfoOf(const std::string& posixPath) {
  FSSpec theSpec;
  FInfo info = {};
  EXPECT_EQ(TLFS_MakeFSSpecFromPath(posixPath.c_str(), &theSpec), noErr);
  EXPECT_EQ(FSpGetFInfo(&theSpec, &info), noErr);
  return info;
}

class MovieConversions : public MovieFiles {
 protected:
  std::string Copy(const std::string& from, const std::string& name) {
    std::filesystem::copy_file(from, PathInRoot(name), std::filesystem::copy_options::overwrite_existing);
    return PathInRoot(name);
  }
};

// A movie's sound exported to WAVE and AIFF: sox reads the rate, channels and length; a settings
// BLOB too short to be a container is ignored and comes back holding the exporter's settings;
// the file has the exporter's type and the creator of its type.
TEST_F(MovieConversions, SoundExportsToWaveAndAiffReadBySox) {
  const long movie = Open(Fixture("sound.mov"));
  ASSERT_NE(movie, 0);
  for (OSType type : {OSType(kQTFileTypeWave), OSType(kQTFileTypeAIFF)}) {
    SCOPED_TRACE(type);
    const std::string target = PathInRoot(type == kQTFileTypeWave ? "tone.wav" : "tone.aiff");
    CText path(CommandPath(target));
    CBlob settings(std::string(20, 'x'));
    ASSERT_EQ(Call("TL_ExportMovieToFile", {movie, 0, path, 0, ComponentOf(MovieExportType, type), settings}), 0);
    EXPECT_EQ(path.Text(), CommandPath(target));
    const std::string blob = settings.Bytes();
    ASSERT_GE(blob.size(), 20u);
    EXPECT_EQ(blob.substr(0, 12), std::string(12, '\0'));
    EXPECT_EQ(blob.substr(16, 4), "sean") << "the exporter's settings as a flattened container";
    EXPECT_EQ(InfoOf(target).fdType, type);
    EXPECT_EQ(InfoOf(target).fdCreator, OSType('TVOD'));
    if (HaveSox()) {
      EXPECT_EQ(SoxInfo("-r", target), "8000");
      EXPECT_EQ(SoxInfo("-c", target), "1");
      EXPECT_EQ(SoxInfo("-s", target), "4000");
      EXPECT_NE(tltest::Shell("sox '" + target + "' -n stat 2>&1").find("Length (seconds):      0.500000"),
                std::string::npos);
    }
    // The settings given back are taken again.
    ASSERT_EQ(Call("TL_ExportMovieToFile", {movie, 0, path, 0, ComponentOf(MovieExportType, type), settings}), 0);
  }
  // One track by id; the frame of a video movie as a picture, with the creator of pictures.
  CLongintArray ids;
  CStringArray types;
  ASSERT_EQ(Call("TL_GetTracks", {movie, ids, types}), 0);
  CText wav(CommandPath(PathInRoot("track.wav")));
  CBlob none;
  EXPECT_EQ(Call("TL_ExportMovieToFile", {movie, ids.At(1).AsLong(), wav, 0,
                                          ComponentOf(MovieExportType, kQTFileTypeWave), none}),
            0);
  EXPECT_EQ(Call("TL_ExportMovieToFile", {movie, 9999, wav, 0, ComponentOf(MovieExportType, kQTFileTypeWave), none}),
            invalidTrack);
  Free(movie);
  const long video = Open(Fixture("video.mov"));
  CText pict(CommandPath(PathInRoot("frame.pct")));
  ASSERT_EQ(Call("TL_ExportMovieToFile", {video, 0, pict, 0, ComponentOf(MovieExportType, kQTFileTypePicture), none}),
            0);
  EXPECT_EQ(InfoOf(PathInRoot("frame.pct")).fdCreator, OSType('ttxt'));
  CText mov(CommandPath(PathInRoot("copy.mov")));
  ASSERT_EQ(Call("TL_ExportMovieToFile", {video, 0, mov, 0, ComponentOf(MovieExportType, kQTFileTypeMovie), none}), 0);
  if (tltest::HaveFFprobe()) {
    EXPECT_EQ(tltest::Shell("ffprobe -v error -show_entries stream=nb_frames -of default=nw=1 '" +
                            PathInRoot("copy.mov") + "'"),
              "nb_frames=10\n");
  }
  // Exporter 0 is refused before anything; bad movies too.
  CText untouched(CommandPath(PathInRoot("zero.wav")));
  EXPECT_EQ(Call("TL_ExportMovieToFile", {video, 0, untouched, 1, 0, none}), paramErr);
  EXPECT_EQ(Call("TL_ExportMovieToFile", {12345, 0, untouched, 0, ComponentOf(MovieExportType, kQTFileTypeWave), none}),
            invalidMovie);
  EXPECT_FALSE(std::filesystem::exists(PathInRoot("zero.wav")));
  Free(video);
}

// An export onto the movie's own file, or one that fails, leaves the file that was there
// (instead of deleting it first); a file the failed export made goes again.
TEST_F(MovieConversions, FailedExportsKeepTheFileThatWasThere_MendedFault) {
  const std::string own = Copy(Fixture("sound.mov"), "sound.mov");
  const std::string before = Bytes(own);
  const long movie = Open(own);
  CBlob none;
  for (OSType type : {OSType(kQTFileTypeMovie), OSType(kQTFileTypeWave)}) {
    CText path(CommandPath(own));
    EXPECT_EQ(Call("TL_ExportMovieToFile", {movie, 0, path, 0, ComponentOf(MovieExportType, type), none}), fBsyErr);
    EXPECT_EQ(Bytes(own), before) << "the movie's own file";
  }
  Free(movie);
  EXPECT_EQ(Duration(Open(own)), 500);

  const long video = Open(Fixture("video.mov"));
  std::ofstream(PathInRoot("keep.wav")) << "the user's file";
  CText keep(CommandPath(PathInRoot("keep.wav")));
  EXPECT_EQ(Call("TL_ExportMovieToFile", {video, 0, keep, 0, ComponentOf(MovieExportType, kQTFileTypeWave), none}),
            invalidTrack);
  EXPECT_EQ(Bytes(PathInRoot("keep.wav")), "the user's file");
  CText made(CommandPath(PathInRoot("made.wav")));
  EXPECT_EQ(Call("TL_ExportMovieToFile", {video, 0, made, 0, ComponentOf(MovieExportType, kQTFileTypeWave), none}),
            invalidTrack);
  EXPECT_FALSE(std::filesystem::exists(PathInRoot("made.wav")));
}

// A sound file converted into a movie file (that reads the sound where it is); a file that already is a movie answers -2003 and
// makes nothing; a conversion onto its own source, or one that fails, leaves the files as they
// were.
TEST_F(MovieConversions, ConversionMakesAMovieFileAndNeverLosesAFile_MendedFault) {
  const std::string source = Copy(Sounds("stereo.aiff"), "stereo.aiff");
  CText target(CommandPath(PathInRoot("stereo.mov")));
  ASSERT_EQ(Call("TL_ConvertFileToMovieFile", {CommandPath(source), target, 0, 0}), 0);
  EXPECT_EQ(target.Text(), CommandPath(PathInRoot("stereo.mov")));
  const long movie = Open(PathInRoot("stereo.mov"));
  ASSERT_NE(movie, 0);
  EXPECT_EQ(Duration(movie), 150);
  Free(movie);
  // With the importer named.
  CText named(CommandPath(PathInRoot("named.mov")));
  EXPECT_EQ(Call("TL_ConvertFileToMovieFile", {CommandPath(source), named, 0, ComponentOf(MovieImportType, kQTFileTypeAIFF)}),
            0);

  const std::string original = Bytes(source);
  CText self(CommandPath(source));
  EXPECT_EQ(Call("TL_ConvertFileToMovieFile", {CommandPath(source), self, 0, 0}), fBsyErr);
  EXPECT_EQ(Bytes(source), original);

  CText fromMovie(CommandPath(PathInRoot("again.mov")));
  EXPECT_EQ(Call("TL_ConvertFileToMovieFile", {CommandPath(Fixture("sound.mov")), fromMovie, 0, 0}), cantFindHandler);
  EXPECT_FALSE(std::filesystem::exists(PathInRoot("again.mov")));

  std::ofstream(PathInRoot("old.mov")) << "the user's file";
  CText old(CommandPath(PathInRoot("old.mov")));
  EXPECT_EQ(Call("TL_ConvertFileToMovieFile", {CommandPath(Sounds("deep.wav")), old, 0, 0}), featureUnsupported);
  EXPECT_EQ(Bytes(PathInRoot("old.mov")), "the user's file");
  EXPECT_EQ(Call("TL_ConvertFileToMovieFile", {std::string(""), old, 0, 0}), nsvErr);
  EXPECT_EQ(Call("TL_ConvertFileToMovieFile", {CommandPath(PathInRoot("missing.wav")), old, 0, 0}), fnfErr);
  EXPECT_EQ(Bytes(PathInRoot("old.mov")), "the user's file");
}

// Command-period in the progress dialog (option 4 of the export, always for a conversion)
// cancels: -128, and the file that was there is untouched.
TEST_F(MovieConversions, CancelledExportsAndConversionsKeepTheOldFile_MendedFault) {
  EventRecord commandPeriod = {};
  commandPeriod.what = keyDown;
  commandPeriod.message = '.';
  commandPeriod.modifiers = cmdKey;
  const long movie = Open(Fixture("both.mov"));
  std::ofstream(PathInRoot("kept")) << "the user's file";
  CBlob none;
  for (OSType type : {OSType(kQTFileTypeMovie), OSType(kQTFileTypeWave), OSType(kQTFileTypeAIFF)}) {
    SCOPED_TRACE(type);
    host.PostEvent(host.CurrentProcess(), commandPeriod);
    CText path(CommandPath(PathInRoot("kept")));
    EXPECT_EQ(Call("TL_ExportMovieToFile", {movie, 0, path, 4, ComponentOf(MovieExportType, type), none}),
              userCanceledErr);
    EXPECT_EQ(Bytes(PathInRoot("kept")), "the user's file");
  }
  host.PostEvent(host.CurrentProcess(), commandPeriod);
  CText path(CommandPath(PathInRoot("kept")));
  EXPECT_EQ(Call("TL_ConvertFileToMovieFile", {CommandPath(Sounds("tone.wav")), path, 0, 0}), userCanceledErr);
  EXPECT_EQ(Bytes(PathInRoot("kept")), "the user's file");
  Free(movie);
}

}  // namespace
