// The editing commands: cut, copy, paste and clear the selection of a movie (through the
// controller of the movie area that shows it, when there is one), insert, delete and scale
// segments of movies and tracks, and copy movie and track settings.
//
// Every parameter is a longint; every command answers -2010 when a movie reference is not a
// live movie, the Movie Toolbox's error of a track lookup (-2009 for an id the movie does not
// have), and otherwise the error of its Movie Toolbox or controller call. Times are in each
// movie's own time scale. A cancelled progress dialog (-2019) is answered as -128 by cut, copy,
// paste, and the insertions of movie segments, empty movie segments and track segments. A
// successful change tells the controller of the area showing the edited movie that it changed.
#pragma once

// The selection goes to the movie clipboard (the scrap's 'moov'). A cut whose clipboard cannot
// be written leaves the movie as it was.
long TL_Cut(long movie);
long TL_Copy(long movie);
// The clipboard's movie replaces the selection.
long TL_Paste(long movie);
long TL_Clear(long movie);
long TL_InsertMovieSegment(long srcMovie, long dstMovie, long srcStart, long srcDuration, long dstStart);
long TL_InsertEmptyMovieSegment(long movie, long start, long duration);
long TL_DeleteMovieSegment(long movie, long start, long duration);
// The destination media first takes the source media's time scale when that is finer; with
// noEditSession 0 the insertion runs inside a media edit session of the destination media.
long TL_InsertTrackSegment(long srcMovie, long srcTrack, long dstMovie, long dstTrack, long srcStart,
                           long srcDuration, long dstStart, long noEditSession);
long TL_InsertEmptyTrackSegment(long movie, long track, long start, long duration);
long TL_DeleteTrackSegment(long movie, long track, long start, long duration);
long TL_ScaleMovieSegment(long movie, long start, long oldDuration, long newDuration);
long TL_ScaleTrackSegment(long movie, long track, long start, long oldDuration, long newDuration);
long TL_CopyMovieSettings(long srcMovie, long dstMovie);
long TL_CopyTrackSettings(long srcMovie, long srcTrack, long dstMovie, long dstTrack);
