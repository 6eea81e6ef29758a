// What the text tests share: text samples' bytes as the file holds them (big-endian numbers and
// extension atoms), a media's sample read back, and the output of a shell command (ffmpeg).
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MacMemory.h"
#include "Movies.h"
#include "ShellCommands.h"

namespace texttest {

inline std::string Be16(UInt16 v) { return std::string{char(v >> 8), char(v)}; }
inline std::string Be32(UInt32 v) { return Be16(UInt16(v >> 16)) + Be16(UInt16(v)); }
inline std::string Atom(const char* type, const std::string& data) {
  return Be32(UInt32(8 + data.size())) + type + data;
}

// The bytes of a media's sample at a media time.
inline std::string SampleBytes(Media media, TimeValue time) {
  Handle h = NewHandle(0);
  long size = 0;
  EXPECT_EQ(GetMediaSample(media, h, 0, &size, time, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), noErr);
  std::string s(*h, size_t(size));
  DisposeHandle(h);
  return s;
}

// The default box of the description of the sample at a media time (top, left, bottom, right).
inline std::vector<short> DescriptionBox(Media media, TimeValue time) {
  Handle d = NewHandle(0);
  EXPECT_EQ(GetMediaSample(media, nullptr, 0, nullptr, time, nullptr, nullptr, (SampleDescriptionHandle)d, nullptr, 0,
                           nullptr, nullptr),
            noErr);
  std::vector<short> box;
  if (GetHandleSize(d) >= Size(sizeof(TextDescription) - 1)) {
    const Rect r = reinterpret_cast<TextDescription*>(*d)->defaultTextBox;
    box = {r.top, r.left, r.bottom, r.right};
  }
  DisposeHandle(d);
  return box;
}

// The text of a sample's bytes (its length as it says).
inline std::string TextOf(const std::string& sample) {
  if (sample.size() < 2) return "";
  const size_t length = (UInt8(sample[0]) << 8) | UInt8(sample[1]);
  return sample.substr(2, length);
}

using tltest::Shell;

}  // namespace texttest
