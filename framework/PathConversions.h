// Full paths held in 4D texts <-> FSSpecs. A full path is HFS-style: the volume
// name, then the folders and the item, separated by ":" (a folder's path ends in ":").
#pragma once

#include "Files.h"
#include "MacTypes.h"

class CTextBlock;

// nsvErr (-35) for a null, empty or handle-less text; otherwise the path's FSSpec:
// 0 for an existing item, fnfErr (-43) for an absent item in an existing folder (the
// FSSpec is valid), dirNFErr (-120) when the folder is missing, bdNamErr (-37) for a last
// component longer than 31 bytes.
short CTextBlockToFSSpec(CTextBlock* text, FSSpec* out);
// The full path of the FSSpec into the text, also for an absent item (then fnfErr).
short FSSpecToCTextBlock(FSSpec* theSpec, CTextBlock* text);
// The FSSpec of length bytes of HFS path (system encoding): the answers as above, and
// memFullErr when the path cannot be made a URL.
short P_FSpLocationFromFullPath(short length, const void* path, FSSpec* out);
// The full path of an existing item in a new handle (no terminator); on error the handle is
// null and the length 0.
short P_FSpGetFullPath(const FSSpec* theSpec, short* length, Handle* path);
