// Annotations: the items of a movie's or a track's user data, addressed by a 4-character type
// given as a string (a string shorter than four characters addresses type 0).
//
// A type whose first character is the copyright sign (byte 0xA9) is a text annotation, kept as
// a QuickTime text item (index 1, language 0); any other type is kept as a plain item of the raw
// characters. Every command answers -2010 when the movie reference is not a live movie and, for
// the track commands, the Movie Toolbox's error of the track lookup (-2009 for an id the movie
// does not have). A missing annotation is no error: it reads as an empty text and deleting it
// answers 0.
#pragma once

#include "MacTypes.h"
#include "Movies.h"

class CArray;
class CTextBlock;

// ---- on a user data list ----
// The types that hold a readable text item, as 4-character strings (texts for a text array):
// -50 for no array or one that is neither a string nor a text array.
short AnnTypesToArray(UserData data, CArray* types);
// The first item of the type as text (at most 32000 characters; an item over 32767 bytes reads
// as an empty text).
short GetAnnotation(UserData data, OSType type, CTextBlock* text);
// Replaces every item of the type by one holding the text.
short SetAnnotation(UserData data, OSType type, const CTextBlock* text);
short DelAnnotation(UserData data, OSType type);

// ---- the commands ----
long TL_GetMovieAnnTypes(long movie, CArray* types);
long TL_GetMovieAnnotation(long movie, unsigned char* type, CTextBlock* text);
long TL_SetMovieAnnotation(long movie, unsigned char* type, CTextBlock* text);
long TL_DeleteMovieAnnotation(long movie, unsigned char* type);
long TL_GetTrackAnnTypes(long movie, long track, CArray* types);
long TL_SetTrackAnnotation(long movie, long track, unsigned char* type, CTextBlock* text);
long TL_GetTrackAnnotation(long movie, long track, unsigned char* type, CTextBlock* text);
long TL_DeleteTrackAnnotation(long movie, long track, unsigned char* type);
