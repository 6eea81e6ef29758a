// The codec settings dialog: the person chooses an image codec, a quality and a depth in
// QuickTime's standard image compression dialog.
#pragma once

#include "MacTypes.h"

class CArray;
struct Picture;
typedef Picture** PicHandle;

// The type string (its first four characters; codec type 0 when it is shorter), the quality and
// the depth start the dialog and receive the choice. The test picture (none when empty) is
// previewed, cropped. A string or text array with elements lists the codec types the dialog may
// offer; any other array offers every codec. Cancel answers -128; on any error the three values
// are left as they were.
long TL_DoCodecSettingsDialog(StringPtr type, long* quality, long* depth, PicHandle picture, CArray* types);
