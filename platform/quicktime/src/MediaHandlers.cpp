// The Movie Toolbox's media handlers: one per media, holding the media's graphics mode and
// operation colour.
#include "MovieModel.h"

using namespace tlqt;

namespace {

// A handler's reference is its media's token moved by 2: media tokens are multiples of 4, so no
// other reference (of a movie, track, media or user data list) is ever a handler's.
constexpr uintptr_t kHandlerTag = 2;

bool HasGraphicsMode(const CQTMedia& media) { return media.fType != SoundMediaType; }

}  // namespace

CQTMedia* tlqt::MediaOfHandler(MediaHandler mh) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(mh);
  if ((value & 3) != kHandlerTag) return nullptr;
  return AsMedia(reinterpret_cast<Media>(value - kHandlerTag));
}

MediaHandler GetMediaHandler(Media theMedia) {
  CQTMedia* media = AsMedia(theMedia);
  Result(media ? OSErr(noErr) : OSErr(invalidMedia));
  return media ? reinterpret_cast<MediaHandler>(media->fToken + kHandlerTag) : nullptr;
}

ComponentResult MediaSetGraphicsMode(MediaHandler mh, long mode, const RGBColor* opColor) {
  CQTMedia* media = MediaOfHandler(mh);
  if (!media) return badComponentInstance;
  if (!HasGraphicsMode(*media)) return badComponentSelector;
  media->fGraphicsMode = short(mode);
  if (opColor) media->fOpColor = *opColor;
  return noErr;
}

ComponentResult MediaGetGraphicsMode(MediaHandler mh, long* mode, RGBColor* opColor) {
  CQTMedia* media = MediaOfHandler(mh);
  if (!media) return badComponentInstance;
  if (!HasGraphicsMode(*media)) return badComponentSelector;
  if (mode) *mode = media->fGraphicsMode;
  if (opColor) *opColor = media->fOpColor;
  return noErr;
}
