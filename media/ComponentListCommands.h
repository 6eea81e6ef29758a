// The commands that list the installed movie importers, movie exporters and codecs, and read
// what an importer or exporter says about itself. Components are handed to 4D as the Component
// Manager's component identifiers in longints and taken back as they are.
#pragma once

#include "AtomContainers.h"
#include "MacTypes.h"

class CArray;

// The importers ('eat ') or exporters ('spit'), aliases included, in the Component Manager's
// search order. The array is emptied first; -50 unless it is a longint array.
long TL_GetMovieImporters(CArray* importers);
long TL_GetMovieExporters(CArray* exporters);

// What an importer says about itself. The three strings are emptied and each array that is a
// string or text array is emptied; an array of another kind answers -50 (an undefined variable
// receives nothing). The arrays get the importer's file-name extensions and MIME types, lower
// case, without a leading ".", each once. Answers GetComponentInfo's error.
long TL_GetMovieImporterInfo(long component, unsigned char* subtype, unsigned char* name, unsigned char* info,
                             CArray* extensions, CArray* mimeTypes);
// What an exporter says about itself, with the extension of the files it writes and the media
// type it exports (empty when it cannot be opened). Answers GetComponentInfo's error.
long TL_GetMovieExporterInfo(long component, unsigned char* subtype, unsigned char* name, unsigned char* info,
                             unsigned char* extension, unsigned char* mediaType);

// The codec types (four characters) and their names, one element per compression type. Both
// arrays must be string or text arrays (-50 otherwise, after emptying every array given).
long TL_GetCodecs(CArray* types, CArray* names);

// A component's name or information handle as a string. A handle of 1 to 4 bytes holds bare
// characters unless it reads as a Pascal string (first byte 2 or 3, or the handle's size less
// one); any other holds a Pascal string, of which no more is read than the handle holds.
void ComponentNameInQTMLHandleToString(Handle handle, Str255 string);
// The atom's data as a string (at most 255 bytes); the copy's error.
OSErr QTUtils_AtomToString(QTAtomContainer container, QTAtom atom, Str255 string);
// Appends to a string or text array the items of a comma-separated list that it lacks: the list
// is lower-cased in place, empty items vanish, one leading "." of an item is dropped, the
// comparison is exact.
void CheckAppendCommaSeparatedItemsToArray(CArray* array, Str255 list);
// Merges the items of `more` that `list` lacks (exact comparison) after those of `list`, joined
// by ","; empty items vanish. At most 31 items are kept and at most 53 of `more` are read.
void CheckAppendCommaSeparatedItems(Str255 list, ConstStr255Param more);
// Lower-cases the letters A to Z of a Pascal string in place.
void tolowerp(Str255 string);
