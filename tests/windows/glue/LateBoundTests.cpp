// The nine entries bound late from "QTMLClient.dll": an absent library answers -2094 and is
// looked for again on the next call; a library without the entry answers -2094 too.
#include <gtest/gtest.h>

#include <windows.h>

#include "GlueBinding.h"
#include "GlueFolders.h"

namespace {

TEST(LateBound, AbsentLibraryAnswers2094AndIsLookedForAgain) {
  const std::string client = tlwintest::ProgramFolder() + "QTMLClient.dll";
  DeleteFileA(client.c_str());  // left by an earlier run
  uint32_t bands = 4;
  EXPECT_EQ(QTMLClient_SetMovieAudioVolumeMeteringEnabled(nullptr, 'mixd', 1), -2094);
  EXPECT_EQ(QTMLClient_SetMovieAudioFrequencyMeteringNumBands(nullptr, 'mixd', &bands), -2094);
  EXPECT_EQ(GetModuleHandleA("QTMLClient.dll"), nullptr);
  // A library of that name appears, without the entries: it is loaded on the next call, and
  // each entry answers -2094.
  ASSERT_TRUE(CopyFileA((tlwintest::StandInFolder() + "ASINTPPC.dll").c_str(), client.c_str(), FALSE));
  EXPECT_EQ(QTMLClient_GetMovieAudioVolumeLevels(nullptr, 'mixd', nullptr, nullptr), -2094);
  EXPECT_NE(GetModuleHandleA("QTMLClient.dll"), nullptr);
  EXPECT_EQ(QTMLClient_QTGetMovieProperty(nullptr, 'audi', 'dcly', 0, nullptr, nullptr), -2094);
  EXPECT_EQ(QTMLClient_QTSoundDescriptionGetPropertyInfo(nullptr, 'sdes', 'asbd', nullptr, nullptr, nullptr), -2094);
}

}  // namespace
