// The sequence grabber and its two channels: synthetic sources, the modes on the tick clock, the
// preview into the grabber's port, and recording into movie files through the Movie Toolbox.
#include "SequenceGrabber.h"

#include <math.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "Aliases.h"
#include "ComponentRegistry.h"
#include "Events.h"
#include "ImageCompression.h"
#include "ImageDrawing.h"
#include "MacMemory.h"
#include "QuickTimeTesting.h"

namespace tlqt {

namespace {

// Default maximum offset of an output, and the limit used for a channel without one, so the
// comparison in Write then refuses nothing on that account.
const SInt64 kLargestOffset = 0x7FFFFFFFFFFFFFFFLL;

// What tests set: the sources, the failures, the disk, the settings dialog's answers.
struct CGrabberWorld {
  short width = 640, height = 480;
  Fixed frameRate = 15 << 16;
  OSErr openError = noErr, initError = noErr;
  long idleFailureIn = 0;  // the n-th SGIdle from now fails; 0: none
  OSErr idleError = noErr;
  SInt64 diskFree = -1;    // bytes recordings may still write; -1: no limit
  bool maxOffsetSet = false;  // the last maximum offset an output got, for tests
  SInt64 lastMaxOffset = 0;
  struct CAnswer {
    bool cancel;
    std::vector<char> settings;  // flattened user data; empty: the settings shown
  };
  // Consumed from the front, one answer per SGSettingsDialog call that gets as far as asking; an
  // empty queue counts as a cancel.
  std::deque<CAnswer> answers;
};

CGrabberWorld& World() {
  static CGrabberWorld world;
  return world;
}

// Settings items hold their numbers big-endian whatever the host's byte order. Each byte goes
// through UInt8 first, because a negative char would otherwise sign-extend over the higher bytes.
UInt32 Get32(const char* p) {
  return (UInt32(UInt8(p[0])) << 24) | (UInt32(UInt8(p[1])) << 16) | (UInt32(UInt8(p[2])) << 8) | UInt8(p[3]);
}
void Put32(char* p, UInt32 v) {
  p[0] = char(v >> 24);
  p[1] = char(v >> 16);
  p[2] = char(v >> 8);
  p[3] = char(v);
}

bool EmptyRect(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The test pattern at a time (ticks): eight colour bars, a white bar sweeping across once every
// two seconds, into 32-bit A R G B pixels.
void DrawPattern(UInt8* base, long rowBytes, short width, short height, double ticks) {
  // Red, green, blue for each bar, from left to right.
  static const UInt8 kBars[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                    {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {16, 16, 16}};
  // The phase runs from 0 up to but not including 1 over 120 ticks. At tick 60 and width 640 it is
  // 0.5, so the white bar covers x from 320 to 359 (640 / 16 = 40 wide); max keeps it at least one
  // pixel wide in tiny frames.
  const double phase = fmod(ticks, 120.0) / 120.0;
  const long sweep = long(phase * width), sweepWidth = std::max(1, width / 16);
  for (short y = 0; y < height; y++) {
    UInt8* p = base + long(y) * rowBytes;
    for (short x = 0; x < width; x++, p += 4) {
      // Widened to long before the multiplication. At width 640, x = 80 gives bar 1 and x = 639
      // gives 5112 / 640 = 7, so the index stays inside the table for any positive width.
      const UInt8* c = kBars[(long(x) * 8) / width];
      const bool white = x >= sweep && x < sweep + sweepWidth;
      p[0] = 0xFF;
      p[1] = white ? 255 : c[0];
      p[2] = white ? 255 : c[1];
      p[3] = white ? 255 : c[2];
    }
  }
}

struct CGrabber;

// State of one channel, shared between its component state and the grabber's channel list. The
// pointer back to the grabber is weak, so the two don't keep each other alive, and an expired one
// marks a channel whose grabber is gone.
struct CChannel {
  // The channel's component instance, which callers hold as SGChannel and Find compares against.
  SGChannel token = nullptr;
  OSType type = 0;
  std::weak_ptr<CGrabber> grabber;
  long refCon = 0;
  long usage = seqGrabPreview | seqGrabRecord;
  // Where the preview is drawn in the port, and the size of recorded frames. While empty, the
  // channel isn't previewed and records at the source's size.
  Rect bounds{};
  Boolean useScreenBuffer = true;
  CodecType codec = 'jpeg';
  CodecQ quality = codecNormalQuality;
  Fixed frameRate = 0;  // video; 0: the source's
  // 16.16 fixed point, unsigned because rates from 32768 Hz up would turn negative in a signed
  // Fixed: 44100 << 16 is 2890137600.
  UnsignedFixed soundRate = UnsignedFixed(22050) << 16;
  short soundChannels = 1;
  // Token of an output owned by the grabber; null sends the samples into the movie file itself.
  SGOutput output = nullptr;
  // while recording
  Track track = nullptr;
  // Set only between StartRecord and Finish. Grab skips channels where it is null, which is how
  // those without the record usage are left out.
  Media media = nullptr;
  // Owned by the channel and disposed in Finish. Sound gets it once in StartRecord; video gets a
  // fresh one from the compressor with each frame.
  Handle description = nullptr;
  // Also the channel's position in time: Grab derives the next frame's or sample's moment from
  // this count and the rate, so rounding errors don't add up.
  SInt64 grabbed = 0;  // frames (video) or sample frames (sound) recorded

  bool Video() const { return type == VideoMediaType; }
  // Resolved on each call, so a channel left at 0 follows later changes of the source's rate.
  Fixed Rate() const { return frameRate != 0 ? frameRate : World().frameRate; }
};
using CChannelRef = std::shared_ptr<CChannel>;

struct COutput {
  FSSpec file{};
  SInt64 maxOffset = kLargestOffset;
};

// One grabber's modes, clock and recording. SGIdle drives it: Tick advances elapsed, then
// DrawPreview or Grab works out from elapsed what to show or write. The movie pointer tells
// whether a recording has to be closed, and it is set before the recording flag.
struct CGrabber {
  bool initialised = false;
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  bool previewing = false, recording = false;
  // Kept as 0 or 1 by SGPause, and cleared by SGStop.
  Byte paused = 0;
  UInt32 lastTick = 0;
  SInt64 elapsed = 0;  // ticks of the current mode, pauses left out
  bool haveDataOutput = false;
  FSSpec dataFile{};
  long dataFlags = 0;
  // Held through pointers because an output's address is its SGOutput token, which has to stay the
  // same when the vector grows.
  std::vector<std::unique_ptr<COutput>> outputs;
  std::vector<CChannelRef> channels;
  // while recording
  Movie movie = nullptr;
  short movieRef = 0;
  // Sticky for the rest of the recording: once set, Grab writes nothing more and SGIdle keeps
  // returning it. StartRecord clears it.
  OSErr recordError = noErr;  // the failure that ended the writing
  long samplesAdded = 0;
  // Counts sample data only; Write adds its allowances for headers and the movie atom when it
  // compares this with the free space.
  SInt64 written = 0;  // bytes written to the disk by this recording

  // Completes a recording still open when the grabber goes away; Finish does nothing when there is
  // no movie. It runs before the members are destroyed, so the channels it walks still exist.
  ~CGrabber() { Finish(); }

  CChannelRef Find(SGChannel c) const {
    for (const CChannelRef& ch : channels)
      if (ch->token == c) return ch;
    return nullptr;
  }
  // Compares addresses without dereferencing the token, so an unknown or already disposed one just
  // yields null. The result stays owned by outputs.
  COutput* Output(SGOutput o) const {
    for (const auto& out : outputs)
      if (reinterpret_cast<SGOutput>(out.get()) == o) return out.get();
    return nullptr;
  }

  // Moves the mode's clock to now.
  void Tick() {
    const UInt32 now = TickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32. While paused only lastTick moves, so the paused stretch is never added later.
    if (!paused) elapsed += SInt64(UInt32(now - lastTick));
    lastTick = now;
  }

  void DrawPreview();
  OSErr StartRecord();
  OSErr Grab();
  OSErr Write(CChannel& ch, Handle data, long size, TimeValue duration, long count, short flags);
  OSErr Finish();
};

// The pixels of a video channel's frame at a time, at a size.
struct CFrame {
  GWorldPtr world = nullptr;
  Rect rect{};
  ~CFrame() {
    if (world != nullptr) DisposeGWorld(world);
  }
  OSErr Make(short width, short height, double ticks) {
    // Rect order is top, left, bottom, right, hence height before width.
    rect = {0, 0, height, width};
    OSErr err = NewGWorld(&world, 32, &rect, nullptr, nullptr, 0);
    if (err != noErr) return err;
    PixMapHandle pm = GetGWorldPixMap(world);
    // The pixels must be locked before their base address is taken, since an unlocked buffer may
    // move.
    LockPixels(pm);
    DrawPattern(reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm), width, height, ticks);
    return noErr;
  }
};

Rect SourceRect() { return Rect{0, 0, World().height, World().width}; }

// The size a video channel records and grabs: its bounds, else its source's.
Rect FrameRect(const CChannel& ch) {
  if (EmptyRect(ch.bounds)) return SourceRect();
  // Only the size counts here, and the result is moved to the origin: bounds with left 20, right
  // 180, top 10, bottom 130 give a frame 160 wide and 120 high.
  return Rect{0, 0, short(ch.bounds.bottom - ch.bounds.top), short(ch.bounds.right - ch.bounds.left)};
}

void CGrabber::DrawPreview() {
  if (port == nullptr) return;
  for (const CChannelRef& ch : channels) {
    // Previewing needs the channel's preview usage and non-empty bounds. A frame that can't be
    // made is skipped too, so one failure doesn't keep other channels from drawing.
    if (!ch->Video() || (ch->usage & seqGrabPreview) == 0 || EmptyRect(ch->bounds)) continue;
    CFrame frame;
    // Made at the source's size, not the bounds' size; CopyBits scales it into the bounds.
    if (frame.Make(World().width, World().height, double(elapsed)) != noErr) continue;
    // A named object, so that it lives through the CopyBits call and ends with this pass of the
    // loop.
    SGWorldSetter current(port, device);
    CopyBits(GetPortBitMapForCopyBits(frame.world), GetPortBitMapForCopyBits(port), &frame.rect, &ch->bounds,
             srcCopy, nullptr);
  }
}

// Answers 0 when the path can't be formed or nothing is there yet, so an output file not created
// so far counts as empty in Write.
SInt64 FileSize(const FSSpec& theSpec) {
  char path[1024];
  if (TLFS_PosixPathOfSpec(&theSpec, path, sizeof path) != noErr) return 0;
  struct stat st;
  return stat(path, &st) == 0 ? SInt64(st.st_size) : 0;
}

// Creates the movie file, then a track and a media open for editing for each channel with the
// record usage. The mode switches to recording only after everything succeeded; on a failure
// Finish closes what was opened and the error is returned.
OSErr CGrabber::StartRecord() {
  if (!haveDataOutput) return paramErr;
  Movie m = nullptr;
  short ref = 0;
  // An existing file of that name is replaced.
  OSErr err = CreateMovieFile(&dataFile, 'TVOD', 0, createMovieFileDeleteCurFile, &ref, &m);
  if (err != noErr) return err;
  // Stored before any track is made, because Finish returns at once without a movie and the error
  // path below relies on it to clean up.
  movie = m;
  movieRef = ref;
  recordError = noErr;
  samplesAdded = 0;
  written = 0;
  for (const CChannelRef& ch : channels) {
    // Reset for channels that don't record as well, so no count from an earlier recording
    // survives.
    ch->grabbed = 0;
    if ((ch->usage & seqGrabRecord) == 0) continue;
    const Rect r = FrameRect(*ch);
    // Track dimensions are 16.16 fixed point: a width of 320 is passed as 320 << 16. Sound tracks
    // have no size but a volume.
    ch->track = ch->Video() ? NewMovieTrack(movie, Fixed(r.right) << 16, Fixed(r.bottom) << 16, 0)
                            : NewMovieTrack(movie, 0, 0, kFullVolume);
    Handle dataRef = nullptr;
    OSType dataRefType = 0;
    if (COutput* out = Output(ch->output)) {
      AliasHandle alias = nullptr;
      // Samples for an output go to its file, which the movie refers to by alias. Without an
      // output dataRef stays null and the media's data lands in the movie file.
      err = QTNewAlias(&out->file, &alias, true);
      if (err != noErr) break;
      dataRef = reinterpret_cast<Handle>(alias);
      dataRefType = 'alis';
    }
    // Video counts in 600ths of a second, so a frame at 15 per second lasts 40 units. Sound uses
    // its whole-number sample rate, which makes one sample frame last exactly one unit.
    const TimeScale scale = ch->Video() ? 600 : TimeScale(ch->soundRate >> 16);
    ch->media = NewTrackMedia(ch->track, ch->type, scale, dataRef, dataRefType);
    // The alias was made here, so it is released here, before the error checks that can leave the
    // loop.
    if (dataRef != nullptr) DisposeHandle(dataRef);
    // NewTrackMedia reports failure through the Movie Toolbox's error rather than its result;
    // NewMovieTrack has no check of its own.
    err = GetMoviesError();
    if (err == noErr) err = BeginMediaEdits(ch->media);
    if (err != noErr) break;
    if (!ch->Video()) {
      ch->description = NewHandleClear(sizeof(SoundDescription));
      if (ch->description == nullptr) {
        err = memFullErr;
        break;
      }
      auto* d = reinterpret_cast<SoundDescription*>(*ch->description);
      d->descSize = sizeof(SoundDescription);
      // Signed 16-bit big-endian samples, matching the byte order in which Grab writes them.
      d->dataFormat = 'twos';
      d->numChannels = ch->soundChannels;
      d->sampleSize = 16;
      d->sampleRate = ch->soundRate;
    }
  }
  if (err != noErr) {
    recordError = err;
    // Its own result is dropped so that the caller sees the error that stopped the start.
    Finish();
    return err;
  }
  recording = true;
  // The clock starts only now, so time spent creating files and tracks isn't counted as time to be
  // recorded.
  elapsed = 0;
  lastTick = TickCount();
  return noErr;
}

// Writes samples into a channel's media when they fit: the output's maximum offset and the
// disk's free space must leave room for the movie atom still to come.
OSErr CGrabber::Write(CChannel& ch, Handle data, long size, TimeValue duration, long count, short flags) {
  const COutput* out = Output(ch.output);
  const FSSpec& file = out != nullptr ? out->file : dataFile;
  const SInt64 limit = out != nullptr ? out->maxOffset : kLargestOffset;
  // Room kept for the movie atom, growing by 32 bytes with each sample. For the first sample it is
  // 4096 + 32 = 4128, so 1000 bytes into an empty file need a maximum offset of at least 0 + 16 +
  // 1000 + 4128 = 5144.
  const SInt64 reserve = 4096 + 32 * SInt64(samplesAdded + 1);
  const SInt64 end = FileSize(file) + 16 + size;
  if (end + reserve > limit) return dskFulErr;
  // A negative diskFree means no limit. This check spans the whole recording, unlike the offset
  // check, which looks at the one file the channel writes to.
  if (World().diskFree >= 0 && written + 16 + size + reserve > World().diskFree) return dskFulErr;
  const OSErr err =
      AddMediaSample(ch.media, data, 0, (unsigned long)size, duration, reinterpret_cast<SampleDescriptionHandle>(ch.description),
                     count, flags, nullptr);
  if (err != noErr) return err;
  samplesAdded++;
  written += size;
  return noErr;
}

// Grabs what the clock says is due: each video frame once the time it shows has passed, the
// sound up to each frame's end before it, then the rest of the sound.
OSErr CGrabber::Grab() {
  if (recordError != noErr) return recordError;
  auto soundUpTo = [&](double ticks) -> OSErr {
    for (const CChannelRef& ch : channels) {
      if (ch->Video() || ch->media == nullptr) continue;
      const double rate = double(ch->soundRate) / 65536.0;
      // Sample frames that should exist by this time: at 22050 Hz, tick 4 gives 4 * 22050 / 60 =
      // 1470. The small addend keeps a product just below a whole number from being floored one
      // too low.
      const SInt64 due = SInt64(floor(ticks * rate / 60.0 + 1e-9));
      if (due <= ch->grabbed) continue;
      const long frames = long(due - ch->grabbed);
      // Two bytes per sample per channel: 1470 mono frames take 2940 bytes.
      const long bytes = frames * 2 * ch->soundChannels;
      Handle h = NewHandle(bytes);
      if (h == nullptr) return memFullErr;
      // The handle isn't locked, so nothing that may move memory can be called while p is in use;
      // the loop does only arithmetic.
      char* p = *h;
      for (long i = 0; i < frames; i++) {
        // Time is counted from the start of the recording, not of this block, so the 440 Hz tone
        // continues without a jump from one block to the next.
        const double t = double(ch->grabbed + i) / rate;
        const SInt16 v = SInt16(lrint(8000.0 * sin(2.0 * M_PI * 440.0 * t)));
        for (short c = 0; c < ch->soundChannels; c++) {
          *p++ = char(UInt16(v) >> 8);
          *p++ = char(v & 0xFF);
        }
      }
      // One Write carries the whole block: a duration of 1 unit per sample frame, and the number
      // of frames as the count.
      const OSErr err = Write(*ch, h, bytes, 1, frames, 0);
      DisposeHandle(h);
      if (err != noErr) return err;
      ch->grabbed = due;
    }
    return noErr;
  };
  for (;;) {
    CChannel* next = nullptr;
    double nextEnd = 0;
    for (const CChannelRef& ch : channels) {
      if (!ch->Video() || ch->media == nullptr) continue;
      // End of the channel's next frame in ticks. With frame 0 pending at 15 per second it is 60 /
      // 15 = 4; the 65536 undoes the fixed point of the rate.
      const double end = double(ch->grabbed + 1) * 60.0 * 65536.0 / double(ch->Rate());
      // Picks the due frame that ends first among the video channels, so their frames interleave
      // by time. Equal ends go to the channel added earlier.
      if (end <= double(elapsed) + 1e-9 && (next == nullptr || end < nextEnd)) {
        next = ch.get();
        nextEnd = end;
      }
    }
    if (next == nullptr) break;
    // Sound goes in ahead of the frame it accompanies, which keeps the two close together in the
    // file.
    OSErr err = soundUpTo(nextEnd);
    if (err != noErr) return err;
    const Rect r = FrameRect(*next);
    CFrame frame;
    // The picture shows the moment the frame begins, not its end: frame 1 at 15 per second is
    // drawn for tick 4.
    err = frame.Make(r.right, r.bottom, double(next->grabbed) * 60.0 * 65536.0 / double(next->Rate()));
    if (err != noErr) return err;
    PixMapHandle pm = GetGWorldPixMap(frame.world);
    long max = 0;
    // An upper bound for the compressed data; the size really used comes back in the description's
    // dataSize and is what gets written.
    err = GetMaxCompressionSize(pm, &frame.rect, 0, next->quality, next->codec, nullptr, &max);
    if (err != noErr) return err;
    Handle data = NewHandle(max);
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(sizeof(ImageDescription)));
    if (data == nullptr || desc == nullptr) err = memFullErr;
    if (err == noErr) {
      // CompressImage receives a plain pointer into the handle, so the block must not move during
      // the call.
      HLock(data);
      err = CompressImage(pm, &frame.rect, next->quality, next->codec, desc, *data);
      HUnlock(data);
    }
    if (err == noErr) {
      if (next->description != nullptr) DisposeHandle(next->description);
      next->description = reinterpret_cast<Handle>(desc);
      // Ownership has passed to the channel; clearing the local keeps the cleanup below from
      // disposing a description still in use.
      desc = nullptr;
      // In the media's 600ths of a second, rounded: 600 / 15 = 40. Above 1200 frames per second
      // this would round to 0, hence the minimum of 1 passed to Write.
      const TimeValue duration = TimeValue(lround(600.0 * 65536.0 / double(next->Rate())));
      err = Write(*next, data, (**reinterpret_cast<ImageDescriptionHandle>(next->description)).dataSize,
                  std::max<TimeValue>(1, duration), 1, 0);
    }
    if (data != nullptr) DisposeHandle(data);
    if (desc != nullptr) DisposeHandle(reinterpret_cast<Handle>(desc));
    if (err != noErr) return err;
    next->grabbed++;
  }
  // Sound isn't tied to frame ends, so it runs on to the present even when no frame was due.
  return soundUpTo(double(elapsed));
}

// Ends a recording: the media closed and put into their tracks, the movie atom written.
OSErr CGrabber::Finish() {
  if (movie == nullptr) return noErr;
  OSErr result = noErr;
  for (const CChannelRef& ch : channels) {
    if (ch->media != nullptr) {
      // Editing has to end before the media's duration is read and its samples are placed in the
      // track.
      EndMediaEdits(ch->media);
      const TimeValue duration = GetMediaDuration(ch->media);
      if (duration > 0) {
        OSErr err = InsertMediaIntoTrack(ch->track, 0, 0, duration, fixed1);
        if (result == noErr) result = err;
      } else {
        // A track that received no samples is removed rather than left empty in the movie.
        DisposeMovieTrack(ch->track);
      }
    }
    // The media and track belong to the movie, so the pointers are only cleared; the description
    // is the channel's own and is disposed.
    ch->media = nullptr;
    ch->track = nullptr;
    if (ch->description != nullptr) DisposeHandle(ch->description);
    ch->description = nullptr;
  }
  // Puts the movie atom into the file's data fork instead of a resource.
  short resId = movieInDataForkResID;
  OSErr err = AddMovieResource(movie, movieRef, &resId, nullptr);
  if (result == noErr) result = err;
  err = CloseMovieFile(movieRef);
  if (result == noErr) result = err;
  DisposeMovie(movie);
  movie = nullptr;
  movieRef = 0;
  recording = false;
  return result;
}

// The component states.
class CSeqGrabState : public CComponentState {
 public:
  using CComponentState::CComponentState;
  OSErr Opened() override { return World().openError; }
  // Closing the grabber ends its recording (the movie written) and closes its channels.
  void Closing() override {
    // Must come before the channels are taken out, because Finish walks the grabber's list to
    // close their media.
    fGrabber->Finish();
    std::vector<CChannelRef> channels;
    // Emptied before the closing starts, so the grabber no longer lists channels that are going
    // away, while the local copies keep their state alive through the loop.
    channels.swap(fGrabber->channels);
    for (const CChannelRef& ch : channels) {
      ch->grabber.reset();
      CloseComponent(ch->token);
    }
  }
  std::shared_ptr<CGrabber> fGrabber = std::make_shared<CGrabber>();
};

class CSGChannelState : public CComponentState {
 public:
  using CComponentState::CComponentState;
  CChannelRef fChannel = std::make_shared<CChannel>();
};

// The pointer is borrowed from the component's state. On null the callers return *err, which they
// rely on StateAs to have set.
CGrabber* GrabberOf(SeqGrabComponent s, ComponentResult* err) {
  CSeqGrabState* state = StateAs<CSeqGrabState>(s, err);
  return state != nullptr ? state->fGrabber.get() : nullptr;
}

// A channel of the grabber (badSGChannel for anything else).
CChannelRef ChannelOf(CGrabber* g, SGChannel c, ComponentResult* err) {
  CChannelRef ch = g != nullptr ? g->Find(c) : nullptr;
  if (g != nullptr && ch == nullptr) *err = badSGChannel;
  return ch;
}

// A channel by itself; badSGChannel when its grabber is gone.
CChannelRef Channel(SGChannel c, ComponentResult* err) {
  CSGChannelState* state = StateAs<CSGChannelState>(c, err);
  if (state == nullptr) return nullptr;
  // A closed or disposed link to the grabber shows here, since both SGDisposeChannel and the
  // grabber's closing reset it.
  if (state->fChannel->grabber.expired()) {
    *err = badSGChannel;
    return nullptr;
  }
  return state->fChannel;
}

std::vector<char> Bytes(Handle h) { return h ? std::vector<char>(*h, *h + GetHandleSize(h)) : std::vector<char>(); }

}  // namespace

std::unique_ptr<CComponentState> NewSequenceGrabberState(Component component, TraitsPtr traits) {
  // The component type picks the state: channel components get a channel, anything else a grabber.
  // The type is read before traits is moved from.
  if (traits->desc.componentType == SeqGrabChannelType)
    return std::make_unique<CSGChannelState>(component, std::move(traits));
  return std::make_unique<CSeqGrabState>(component, std::move(traits));
}

}  // namespace tlqt

using namespace tlqt;

ComponentResult SGInitialize(SeqGrabComponent s) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  // Returned before initialised is set, so new channels, previews and recordings are still refused
  // afterwards.
  if (World().initError != noErr) return World().initError;
  // The port current at this call becomes the preview's target until SGSetGWorld names another.
  GetGWorld(&g->port, &g->device);
  g->initialised = true;
  return noErr;
}

ComponentResult SGSetGWorld(SeqGrabComponent s, CGrafPtr gp, GDHandle gd) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (g->recording) return cantDoThatInCurrentMode;
  // A null port stands for the current one, and the device passed in is then replaced along with
  // it.
  if (gp == nullptr) GetGWorld(&gp, &gd);
  g->port = gp;
  g->device = gd;
  return noErr;
}

ComponentResult SGGetGWorld(SeqGrabComponent s, CGrafPtr* gp, GDHandle* gd) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (gp) *gp = g->port;
  if (gd) *gd = g->device;
  return noErr;
}

ComponentResult SGNewChannel(SeqGrabComponent s, OSType channelType, SGChannel* ref) {
  if (ref == nullptr) return paramErr;
  *ref = nullptr;
  ComponentResult err = noErr;
  CSeqGrabState* state = StateAs<CSeqGrabState>(s, &err);
  if (state == nullptr) return err;
  if (!state->fGrabber->initialised) return paramErr;
  if (state->fGrabber->previewing || state->fGrabber->recording) return cantDoThatInCurrentMode;
  ComponentDescription looking = {SeqGrabChannelType, channelType, 0, 0, 0};
  // Type 0 would act as a wildcard in the component search and match any channel, so it is refused
  // without searching.
  Component c = channelType != 0 ? FindNextComponent(nullptr, &looking) : nullptr;
  if (c == nullptr) return noDeviceForChannel;
  ComponentInstance ci = nullptr;
  const OSErr opened = OpenAComponent(c, &ci);
  if (opened != noErr) return opened;
  CSGChannelState* channel = StateAs<CSGChannelState>(ci, &err);
  if (channel == nullptr) {
    // An instance whose state isn't one of these channels can't be driven here, so it is closed
    // again rather than leaked.
    CloseComponent(ci);
    return noDeviceForChannel;
  }
  CChannelRef ch = channel->fChannel;
  ch->token = ci;
  ch->type = channelType;
  // Turns the weak link on; until then calls on the channel by itself answer badSGChannel.
  ch->grabber = state->fGrabber;
  if (!ch->Video()) ch->useScreenBuffer = false;
  state->fGrabber->channels.push_back(ch);
  *ref = ci;
  return noErr;
}

ComponentResult SGDisposeChannel(SeqGrabComponent s, SGChannel c) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  CChannelRef ch = ChannelOf(g, c, &err);
  if (ch == nullptr) return err;
  if (g->recording) return cantDoThatInCurrentMode;
  g->channels.erase(std::find(g->channels.begin(), g->channels.end(), ch));
  // The local reference keeps the channel's state alive after it has left the list and while its
  // component closes.
  ch->grabber.reset();
  CloseComponent(c);
  return noErr;
}

ComponentResult SGGetMode(SeqGrabComponent s, Boolean* previewMode, Boolean* recordMode) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (previewMode) *previewMode = g->previewing;
  if (recordMode) *recordMode = g->recording;
  return noErr;
}

ComponentResult SGStartPreview(SeqGrabComponent s) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (!g->initialised) return paramErr;
  if (g->recording) return cantDoThatInCurrentMode;
  // A preview already running keeps its clock, so calling again only redraws the frame.
  if (!g->previewing) {
    g->previewing = true;
    g->elapsed = 0;
    g->lastTick = TickCount();
  }
  g->DrawPreview();
  return noErr;
}

ComponentResult SGStartRecord(SeqGrabComponent s) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (!g->initialised) return paramErr;
  if (g->recording) return cantDoThatInCurrentMode;
  const OSErr started = g->StartRecord();
  // A failed start leaves a running preview as it was, clock included. While recording, SGIdle
  // draws no preview.
  if (started == noErr) g->previewing = false;
  return started;
}

ComponentResult SGStop(SeqGrabComponent s) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  OSErr result = noErr;
  if (g->recording) {
    // Brings the clock up to the moment of stopping, so that Grab can add the frames and sound due
    // since the last idle before Finish closes the movie.
    g->Tick();
    if (g->recordError == noErr) {
      const OSErr grabbed = g->Grab();
      if (grabbed != noErr) g->recordError = grabbed;
    }
    result = g->Finish();
  }
  g->previewing = false;
  g->recording = false;
  g->paused = 0;
  return result;
}

ComponentResult SGIdle(SeqGrabComponent s) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (!g->previewing && !g->recording) return noErr;
  CGrabberWorld& w = World();
  // Counts only idles made during a mode: with 3, the third one fails, and the counter then rests
  // at 0. The clock isn't moved by the failing call, so the next idle catches up on the time.
  if (w.idleFailureIn > 0 && --w.idleFailureIn == 0) return w.idleError;
  g->Tick();
  if (g->paused) return noErr;
  if (g->previewing) {
    g->DrawPreview();
    return noErr;
  }
  if (g->recordError != noErr) return g->recordError;
  const OSErr grabbed = g->Grab();
  // Remembered so that later idles return the same error without trying to write again.
  if (grabbed != noErr) g->recordError = grabbed;
  return grabbed;
}

ComponentResult SGPause(SeqGrabComponent s, Byte pause) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  // Charges the time up to now to the old state before it changes. When pausing, that stretch is
  // still counted; when resuming, the paused stretch is dropped.
  if (g->previewing || g->recording) g->Tick();
  g->paused = pause != 0;
  return noErr;
}

ComponentResult SGGetPause(SeqGrabComponent s, Byte* paused) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (paused == nullptr) return paramErr;
  *paused = g->paused;
  return noErr;
}

ComponentResult SGUpdate(SeqGrabComponent s, RgnHandle) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  // The region is ignored and the whole preview redrawn. The clock doesn't move, so the same
  // moment appears again.
  if (g->previewing) g->DrawPreview();
  return noErr;
}

ComponentResult SGGrabPict(SeqGrabComponent s, PicHandle* p, const Rect* bounds, short, long) {
  if (p == nullptr) return paramErr;
  *p = nullptr;
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  CChannelRef video;
  for (const CChannelRef& ch : g->channels)
    if (ch->Video()) {
      video = ch;
      break;
    }
  if (video == nullptr) return noDeviceForChannel;
  // Only the size of the box matters; the picture itself starts at 0, 0. Null or empty bounds fall
  // back to the channel's frame size.
  Rect box = bounds != nullptr && !EmptyRect(*bounds) ? *bounds : FrameRect(*video);
  const Rect size = {0, 0, short(box.bottom - box.top), short(box.right - box.left)};
  CFrame frame;
  // Uses the mode's clock as it last stood, so a grab during a preview shows the frame last drawn.
  OSErr made = frame.Make(size.right, size.bottom, double(g->elapsed));
  if (made != noErr) return made;
  SGWorldSetter current(frame.world, nullptr);
  // Set before the picture is opened, so that the recorded clip is the frame itself and not the
  // port's much larger default.
  ClipRect(&size);
  // 0x00480000 is 72 in 16.16 fixed point, the resolution in dots per inch; -2 marks the extended
  // header.
  const OpenCPicParams header = {size, 0x00480000, 0x00480000, -2, 0, 0};
  PicHandle picture = OpenCPicture(&header);
  if (picture == nullptr) return QDError() != noErr ? QDError() : OSErr(memFullErr);
  const BitMap* bits = GetPortBitMapForCopyBits(frame.world);
  // Copying the world onto itself changes no pixels; with a picture open, the call records them
  // into it.
  CopyBits(bits, bits, &size, &size, srcCopy, nullptr);
  OSErr drawn = QDError();
  ClosePicture();
  if (drawn == noErr) drawn = QDError();
  if (drawn != noErr) {
    KillPicture(picture);
    return drawn;
  }
  *p = picture;
  return noErr;
}

ComponentResult SGSetDataOutput(SeqGrabComponent s, const FSSpec* movieFile, long whereFlags) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (movieFile == nullptr) return paramErr;
  if (g->recording) return cantDoThatInCurrentMode;
  // Only remembered here; the file is created when recording starts.
  g->dataFile = *movieFile;
  g->dataFlags = whereFlags;
  g->haveDataOutput = true;
  return noErr;
}

ComponentResult SGGetDataOutput(SeqGrabComponent s, FSSpec* movieFile, long* whereFlags) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (movieFile) *movieFile = g->dataFile;
  if (whereFlags) *whereFlags = g->dataFlags;
  return noErr;
}

ComponentResult SGNewOutput(SeqGrabComponent s, Handle dataRef, OSType dataRefType, long, SGOutput* sgOut) {
  if (sgOut == nullptr) return paramErr;
  *sgOut = nullptr;
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (dataRef == nullptr) return paramErr;
  if (dataRefType != 'alis') return noDataHandler;
  auto out = std::make_unique<COutput>();
  Boolean changed = false;
  const OSErr resolved = ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(dataRef), &out->file, &changed);
  // A file that doesn't exist yet is accepted, since ResolveAlias still fills in the spec when
  // only the last element is missing, and the recording may create the file.
  if (resolved != noErr && resolved != fnfErr) return resolved;
  *sgOut = reinterpret_cast<SGOutput>(out.get());
  g->outputs.push_back(std::move(out));
  return noErr;
}

ComponentResult SGDisposeOutput(SeqGrabComponent s, SGOutput sgOut) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  if (g->Output(sgOut) == nullptr) return paramErr;
  if (g->recording) return cantDoThatInCurrentMode;
  // Channels using the output fall back to the movie file, so none keeps a token to an object
  // about to be freed.
  for (const CChannelRef& ch : g->channels)
    if (ch->output == sgOut) ch->output = nullptr;
  g->outputs.erase(std::find_if(g->outputs.begin(), g->outputs.end(),
                                [&](const std::unique_ptr<COutput>& o) { return reinterpret_cast<SGOutput>(o.get()) == sgOut; }));
  return noErr;
}

ComponentResult SGSetOutputMaximumOffset(SeqGrabComponent s, SGOutput sgOut, const wide* maxOffset) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  COutput* out = g->Output(sgOut);
  if (out == nullptr || maxOffset == nullptr) return paramErr;
  // The high half is shifted and the unsigned low half added beneath it: hi 1 and lo 0 give
  // 4294967296.
  out->maxOffset = (SInt64(maxOffset->hi) << 32) | maxOffset->lo;
  World().maxOffsetSet = true;
  World().lastMaxOffset = out->maxOffset;
  return noErr;
}

ComponentResult SGGetOutputMaximumOffset(SeqGrabComponent s, SGOutput sgOut, wide* maxOffset) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  if (g == nullptr) return err;
  COutput* out = g->Output(sgOut);
  if (out == nullptr || maxOffset == nullptr) return paramErr;
  maxOffset->hi = SInt32(out->maxOffset >> 32);
  maxOffset->lo = UInt32(out->maxOffset & 0xFFFFFFFF);
  return noErr;
}

ComponentResult SGSetChannelOutput(SeqGrabComponent s, SGChannel c, SGOutput sgOut) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  CChannelRef ch = ChannelOf(g, c, &err);
  if (ch == nullptr) return err;
  // Null is allowed and returns the channel to the movie file; any other token must be one of this
  // grabber's outputs.
  if (sgOut != nullptr && g->Output(sgOut) == nullptr) return paramErr;
  if (g->recording) return cantDoThatInCurrentMode;
  ch->output = sgOut;
  return noErr;
}

namespace {

// Reads the first item of the channel's kind. A missing item leaves the channel as it is and
// counts as success. Values are checked before the first assignment, so a refused item doesn't
// leave the channel half changed.
OSErr ApplySettings(CChannel& ch, UserData ud) {
  Handle item = NewHandle(0);
  if (item == nullptr) return memFullErr;
  const OSType kind = ch.Video() ? 'vset' : 'sset';
  OSErr err = noErr;
  if (GetUserData(ud, item, kind, 1) == noErr) {
    const long size = GetHandleSize(item);
    if (ch.Video()) {
      // Three 32-bit values: codec at 0, quality at 4, frame rate at 8. Longer items are accepted
      // and the rest ignored.
      if (size < 12) {
        err = paramErr;
      } else {
        const CodecType codec = Get32(*item);
        const Fixed rate = Fixed(Get32(*item + 8));
        CodecInfo info;
        // The codec must be known to the Image Compression Manager. The rate is read as signed, so
        // a value with the top bit set is refused along with 0.
        if (GetCodecInfo(&info, codec, nullptr) != noErr || rate <= 0) {
          err = paramErr;
        } else {
          ch.codec = codec;
          ch.quality = Get32(*item + 4);
          ch.frameRate = rate;
        }
      }
    } else if (size < 8) {
      err = paramErr;
    } else {
      const UnsignedFixed rate = Get32(*item);
      const UInt32 channels = Get32(*item + 4);
      if ((rate >> 16) < 1000 || (rate >> 16) > 192000 || channels < 1 || channels > 2) {
        err = paramErr;
      } else {
        // The fraction is dropped so that the rate Grab counts with equals the media's time scale,
        // which is the whole part: 22254.5 becomes 22254.
        ch.soundRate = rate & 0xFFFF0000;
        ch.soundChannels = short(channels);
      }
    }
  }
  DisposeHandle(item);
  return err;
}

// Writes the layout ApplySettings reads. On success the user data belongs to the caller.
OSErr CopySettings(const CChannel& ch, UserData* ud) {
  OSErr err = NewUserData(ud);
  if (err != noErr) return err;
  Handle item = NewHandle(ch.Video() ? 12 : 8);
  if (item == nullptr) return memFullErr;
  if (ch.Video()) {
    Put32(*item, ch.codec);
    Put32(*item + 4, ch.quality);
    // The rate in effect, not the stored 0, so applying these settings later fixes a channel that
    // followed the source at that rate.
    Put32(*item + 8, UInt32(ch.Rate()));
  } else {
    Put32(*item, ch.soundRate);
    Put32(*item + 4, UInt32(ch.soundChannels));
  }
  err = AddUserData(*ud, item, ch.Video() ? 'vset' : 'sset');
  DisposeHandle(item);
  if (err != noErr) {
    DisposeUserData(*ud);
    *ud = nullptr;
  }
  return err;
}

}  // namespace

ComponentResult SGGetChannelSettings(SeqGrabComponent s, SGChannel c, UserData* ud, long) {
  if (ud == nullptr) return paramErr;
  *ud = nullptr;
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  CChannelRef ch = ChannelOf(g, c, &err);
  if (ch == nullptr) return err;
  return CopySettings(*ch, ud);
}

ComponentResult SGSetChannelSettings(SeqGrabComponent s, SGChannel c, UserData ud, long) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  CChannelRef ch = ChannelOf(g, c, &err);
  if (ch == nullptr) return err;
  if (ud == nullptr) return paramErr;
  if (g->recording) return cantDoThatInCurrentMode;
  return ApplySettings(*ch, ud);
}

ComponentResult SGSettingsDialog(SeqGrabComponent s, SGChannel c, short, Component*, long, SGModalFilterUPP, long) {
  ComponentResult err = noErr;
  CGrabber* g = GrabberOf(s, &err);
  CChannelRef ch = ChannelOf(g, c, &err);
  if (ch == nullptr) return err;
  if (g->recording) return cantDoThatInCurrentMode;
  CGrabberWorld& w = World();
  if (w.answers.empty()) return userCanceledErr;
  // Copied, since pop_front destroys the queued one.
  const CGrabberWorld::CAnswer answer = w.answers.front();
  w.answers.pop_front();
  if (answer.cancel) return userCanceledErr;
  // Accepted with the settings shown, so the channel stays as it is.
  if (answer.settings.empty()) return noErr;
  Handle h = NewHandle(long(answer.settings.size()));
  if (h == nullptr) return memFullErr;
  memcpy(*h, answer.settings.data(), answer.settings.size());
  UserData ud = nullptr;
  OSErr made = NewUserDataFromHandle(h, &ud);
  DisposeHandle(h);
  if (made != noErr) return made;
  // The same path as SGSetChannelSettings, so a queued answer is checked just as strictly and can
  // be refused with paramErr.
  made = ApplySettings(*ch, ud);
  DisposeUserData(ud);
  return made;
}

namespace {

// A call on a channel by itself: the channel's error, or what the body answers.
template <class F>
ComponentResult OnChannel(SGChannel c, F body) {
  ComponentResult err = noErr;
  CChannelRef ch = Channel(c, &err);
  return ch == nullptr ? err : body(*ch);
}

// Reads a value of a channel into *out (paramErr for a null out); video only when asked.
template <class T, class F>
ComponentResult ReadChannel(SGChannel c, T* out, bool videoOnly, F value) {
  return OnChannel(c, [&](CChannel& ch) -> ComponentResult {
    if (videoOnly && !ch.Video()) return badSGChannel;
    if (out == nullptr) return paramErr;
    *out = value(ch);
    return noErr;
  });
}

}  // namespace

ComponentResult SGSetChannelRefCon(SGChannel c, long refCon) {
  return OnChannel(c, [&](CChannel& ch) -> ComponentResult {
    ch.refCon = refCon;
    return noErr;
  });
}

ComponentResult SGGetChannelRefCon(SGChannel c, long* refCon) {
  return ReadChannel(c, refCon, false, [](const CChannel& ch) { return ch.refCon; });
}

ComponentResult SGSetChannelUsage(SGChannel c, long usage) {
  return OnChannel(c, [&](CChannel& ch) -> ComponentResult {
    ch.usage = usage;
    return noErr;
  });
}

ComponentResult SGGetChannelUsage(SGChannel c, long* usage) {
  return ReadChannel(c, usage, false, [](const CChannel& ch) { return ch.usage; });
}

ComponentResult SGSetChannelBounds(SGChannel c, const Rect* bounds) {
  return OnChannel(c, [&](CChannel& ch) -> ComponentResult {
    if (bounds == nullptr) return paramErr;
    // Sound channels accept the call and ignore the bounds.
    if (ch.Video()) ch.bounds = *bounds;
    return noErr;
  });
}

ComponentResult SGGetChannelBounds(SGChannel c, Rect* bounds) {
  return ReadChannel(c, bounds, false, [](const CChannel& ch) { return ch.bounds; });
}

ComponentResult SGGetSrcVideoBounds(SGChannel c, Rect* r) {
  return ReadChannel(c, r, true, [](const CChannel&) { return SourceRect(); });
}

ComponentResult SGGetUseScreenBuffer(SGChannel c, Boolean* useScreenBuffer) {
  return ReadChannel(c, useScreenBuffer, false, [](const CChannel& ch) { return ch.useScreenBuffer; });
}

ComponentResult SGSetUseScreenBuffer(SGChannel c, Boolean useScreenBuffer) {
  return OnChannel(c, [&](CChannel& ch) -> ComponentResult {
    if (!ch.Video()) return badSGChannel;
    ch.useScreenBuffer = useScreenBuffer;
    return noErr;
  });
}

ComponentResult SGSetFrameRate(SGChannel c, Fixed frameRate) {
  return OnChannel(c, [&](CChannel& ch) -> ComponentResult {
    if (!ch.Video()) return badSGChannel;
    if (frameRate < 0) return paramErr;
    // 0 is allowed and makes the channel follow the source's rate again.
    ch.frameRate = frameRate;
    return noErr;
  });
}

ComponentResult SGGetFrameRate(SGChannel c, Fixed* frameRate) {
  return ReadChannel(c, frameRate, true, [](const CChannel& ch) { return ch.Rate(); });
}

ComponentResult SGSetSoundInputRate(SGChannel c, Fixed rate) {
  return OnChannel(c, [&](CChannel& ch) -> ComponentResult {
    if (ch.Video()) return badSGChannel;
    if ((UnsignedFixed(rate) >> 16) < 1000 || (UnsignedFixed(rate) >> 16) > 192000) return paramErr;
    ch.soundRate = UnsignedFixed(rate) & 0xFFFF0000;
    return noErr;
  });
}

Fixed SGGetSoundInputRate(SGChannel c) {
  ComponentResult err = noErr;
  CChannelRef ch = Channel(c, &err);
  // The result carries no error code, so 0 stands for a bad channel or one that isn't sound. Rates
  // from 32768 Hz up come back negative as a Fixed; convert to UnsignedFixed to read them.
  return ch != nullptr && !ch->Video() ? Fixed(ch->soundRate) : 0;
}

// ---- test controls ----
void TLQT_SetGrabberVideoSource(short width, short height, Fixed frameRate) {
  // Taken together or not at all: one value that isn't positive leaves the source unchanged.
  // DrawPattern and Grab divide by these.
  if (width > 0 && height > 0 && frameRate > 0) {
    World().width = width;
    World().height = height;
    World().frameRate = frameRate;
  }
}

void TLQT_SetGrabberFailures(OSErr openError, OSErr initializeError) {
  World().openError = openError;
  World().initError = initializeError;
}

void TLQT_FailGrabberIdle(long n, OSErr err) {
  // 1 makes the very next idle of a running mode fail; 0 cancels a failure still pending.
  World().idleFailureIn = n;
  World().idleError = err;
}

void TLQT_SetGrabberDiskSpace(SInt64 bytes) { World().diskFree = bytes; }

Boolean TLQT_GetLastGrabberMaximumOffset(SInt64* offset) {
  // The offset is 0 when none was set since the last reset; the result tells that apart from a
  // real 0.
  if (offset != nullptr) *offset = World().lastMaxOffset;
  return World().maxOffsetSet;
}

void TLQT_QueueGrabberSettingsAnswer(Boolean cancel, UserData settings) {
  CGrabberWorld::CAnswer answer{cancel != 0, {}};
  if (settings != nullptr) {
    Handle h = NewHandle(0);
    // Flattened at once, so the answer doesn't depend on the caller's user data afterwards. If
    // flattening fails, the answer stays empty and means the settings shown.
    if (h != nullptr && PutUserDataIntoHandle(settings, h) == noErr) answer.settings = Bytes(h);
    if (h != nullptr) DisposeHandle(h);
  }
  World().answers.push_back(std::move(answer));
}

// Also drops queued answers and pending failures. Open grabbers keep their own state, but their
// source's size and rate return to the defaults.
void TLQT_ResetGrabber(void) { World() = CGrabberWorld(); }
