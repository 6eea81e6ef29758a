// Sample descriptions between the file's byte order (big-endian) and the machine's.
#include <stddef.h>

#include <cstring>

#include "BigEndian.h"
#include "MovieModel.h"

namespace tlqt {

namespace {

// Converts the multi-byte fields of a sample description in place between big-endian and machine
// order. Tables of offsets and widths say what to convert; Swap applies the common head, then the
// table of the media type, and SwapField turns a single field. Bytes that no table lists stay as
// they are, and so does all after the head for a media type without a table.
struct CField {
  UInt16 offset;
  UInt8 width;  // 2, 4 or 8 bytes
};

// The 16 bytes that all descriptions begin with. The data format is swapped as a number too, so
// that it can be compared with OSType constants.
const CField kHead[] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 2}};

// The gap from 50 to 81 is the 32-byte compressor name, a Pascal string that has no byte order.
const CField kImage[] = {{16, 2}, {18, 2}, {20, 4}, {24, 4}, {28, 4}, {32, 2}, {34, 2},
                         {36, 4}, {40, 4}, {44, 4}, {48, 2}, {82, 2}, {84, 2}};

const CField kSoundV0[] = {{16, 2}, {18, 2}, {20, 4}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 4}};
const CField kSoundV1[] = {{36, 4}, {40, 4}, {44, 4}, {48, 4}};
// Its first eight entries repeat kSoundV0, so it is used in place of that table; applying both
// would swap those fields twice and undo the work.
const CField kSoundV2[] = {{16, 2}, {18, 2}, {20, 4}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 4},
                           {36, 4}, {40, 8}, {48, 4}, {52, 4}, {56, 4}, {60, 4}, {64, 4}, {68, 4}};

// The default style starts at 38. Its face is a single byte at 38 + 10 = 48, hence the gap before
// the size at 50.
const CField kText[] = {{16, 4}, {20, 4}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 2}, {34, 2}, {36, 2},
                        {38, 4}, {42, 2}, {44, 2}, {46, 2}, {50, 2}, {52, 2}, {54, 2}, {56, 2}};

// The time-code description's flags and definition; the frames byte, its pad and the source
// reference's atoms (big-endian already) stay as they are.
const CField kTimeCode[] = {{16, 4}, {20, 4}, {24, 4}, {28, 4}};

// The tables follow the records of Movies.h and ImageCompression.h.
static_assert(offsetof(SampleDescription, dataRefIndex) == 14, "head");
static_assert(offsetof(ImageDescription, version) == 16 && offsetof(ImageDescription, frameCount) == 48 &&
                  offsetof(ImageDescription, depth) == 82 && offsetof(ImageDescription, clutID) == 84,
              "image");
static_assert(offsetof(SoundDescription, numChannels) == 24 && offsetof(SoundDescription, sampleRate) == 32 &&
                  offsetof(SoundDescriptionV1, samplesPerPacket) == 36 &&
                  offsetof(SoundDescriptionV1, bytesPerSample) == 48,
              "sound");
static_assert(offsetof(TextDescription, displayFlags) == 16 && offsetof(TextDescription, bgColor) == 24 &&
                  offsetof(TextDescription, defaultTextBox) == 30 && offsetof(TextDescription, defaultStyle) == 38 &&
                  offsetof(ScrpSTElement, scrpFace) == 10 && offsetof(ScrpSTElement, scrpSize) == 12,
              "text");

// One field: from big-endian to the machine's order, or back.
void SwapField(UInt8* p, UInt8 width, bool fromFile) {
  // The copies go through memcpy because fields may be unaligned, such as the four bytes at 38 in
  // a text description.
  if (width == 2) {
    UInt16 v;
    if (fromFile) {
      v = Get16(p);
      std::memcpy(p, &v, 2);
    } else {
      std::memcpy(&v, p, 2);
      Put16(p, v);
    }
  } else if (width == 4) {
    UInt32 v;
    if (fromFile) {
      v = Get32(p);
      std::memcpy(p, &v, 4);
    } else {
      std::memcpy(&v, p, 4);
      Put32(p, v);
    }
  } else {
    UInt64 v;
    if (fromFile) {
      v = Get64(p);
      std::memcpy(p, &v, 8);
    } else {
      std::memcpy(&v, p, 8);
      Put64(p, v);
    }
  }
}

template <size_t N>
void SwapFields(const CField (&fields)[N], UInt8* bytes, size_t size, bool fromFile) {
  // A field that does not fit whole is left alone: with 34 bytes of sound description, the rate at
  // 32 would need 36 and is skipped.
  for (const CField& f : fields)
    if (size_t(f.offset) + f.width <= size) SwapField(bytes + f.offset, f.width, fromFile);
}

void Swap(OSType mediaType, UInt8* bytes, size_t size, bool fromFile) {
  if (!bytes) return;
  // The sound version decides the layout; read it in the order the bytes are in now.
  SInt16 soundVersion = 0;
  // This must come before any swap, since the sound tables turn the version itself. Read in the
  // wrong order on a little-endian machine, version 1 would look like 256 and lose its extra
  // fields.
  if (mediaType == SoundMediaType && size >= 18) {
    if (fromFile) {
      soundVersion = SInt16(Get16(bytes + 16));
    } else {
      std::memcpy(&soundVersion, bytes + 16, 2);
    }
  }
  SwapFields(kHead, bytes, size, fromFile);
  switch (mediaType) {
    case VideoMediaType:
      SwapFields(kImage, bytes, size, fromFile);
      break;
    case SoundMediaType:
      if (soundVersion == 2) {
        SwapFields(kSoundV2, bytes, size, fromFile);
      } else {
        SwapFields(kSoundV0, bytes, size, fromFile);
        if (soundVersion == 1) SwapFields(kSoundV1, bytes, size, fromFile);
      }
      break;
    case TextMediaType:
      SwapFields(kText, bytes, size, fromFile);
      break;
    case TimeCodeMediaType:
      SwapFields(kTimeCode, bytes, size, fromFile);
      break;
    default:
      break;
  }
}

}  // namespace

void SwapDescriptionFromFile(OSType mediaType, UInt8* bytes, size_t size) { Swap(mediaType, bytes, size, true); }

void SwapDescriptionToFile(OSType mediaType, UInt8* bytes, size_t size) { Swap(mediaType, bytes, size, false); }

}  // namespace tlqt
