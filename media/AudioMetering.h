// Audio metering: volume and frequency metering sessions of a movie and a mix, whose levels the
// commands read into real arrays. A session reference is the session's address, valid while the
// session is listed.
#pragma once

#include "MacTypes.h"
#include "Movies.h"

class CArray;
class CMovie;

struct VolumeMeteringSession {
  CMovie* movie;
  OSType mix;
};

struct FreqMeteringSession {
  CMovie* movie;
  OSType mix;
  UInt32 bandsRequested;
  UInt32 bandsGranted;
};

// Creates the session lists (at the big start-up); ends every session and frees the lists.
void InitAudioMetering();
void DeinitAudioMetering();

// Ends every session of the movie (before the movie is destroyed).
void EndVolumeMeteringSessionsForMovie(CMovie* movie);
void EndFreqMeteringSessionsForMovie(CMovie* movie);
bool VolumeMeteringSessionForMovieExists(CMovie* movie);
bool FreqMeteringSessionForMovieExists(CMovie* movie);

bool IsAVolumeMeteringSession(const void* session);
bool IsAFreqMeteringSession(const void* session);
// The channel count of a mix ('momx', 'stmx', 'dcly'); paramErr for another mix.
OSErr GetNumChannelsInMix(CMovie* movie, OSType mix, long* count);
// The number of channel descriptions of the movie's audio device layout.
OSErr GetMovieAudioDeviceNumChannels(Movie movie, long* count);

long TL_GetAudioChannelLayout(long movie, long track, CArray* labels);
long TL_GetAudioSampleInfo(long movie, long track, double* rate, long* channels, long* bits);
long TL_StartVolumeMeteringSession(long* session, long movie, unsigned char* mix);
long TL_EndVolumeMeteringSession(long* session);
long TL_GetVolumeLevels(long session, CArray* levels, CArray* peaks);
long TL_StartFreqMeteringSession(long* session, long movie, unsigned char* mix, long bands);
long TL_EndFreqMeteringSession(long* session);
long TL_GetFreqMeteringBands(long session, CArray* frequencies);
long TL_GetFrequencyLevels(long session, CArray* levels);
