// The plug-in's command list: one line per used slot of the command table, in slot order.
//
//   TL_COMMAND(slot, name, flags, (parameter codes...), result code)   a command
//   TL_AREA(slot, name, flags, (parameter codes...), result code)      a plug-in area entry
//
// Every slot of the table not named here is empty. The same list makes the command table
// (GlueTable.cpp), the declarations of the binding functions (Commands.h), the binding functions
// themselves (TL_GLUE in GlueBinding.h) and the manifest the host reads (tools/make-manifest.cpp).
//
// A parameter code is one byte: the host value kind in the low 6 bits, 0x80 when the command reads
// the caller's value, 0x40 when it writes a value back. Commands have flags 0 and return a longint
// status ('I', 0x49); area entries have flags 0x80000000, no parameter codes and no result.
//
// A file that includes this list defines TL_COMMAND, and TL_AREA when it needs areas apart from
// commands (by default an area line expands like a command line). Both are undefined at the end.
// The list has no include guard: it is meant to be expanded several times.

#ifndef TL_AREA
#define TL_AREA(slot, name, flags, codes, result) TL_COMMAND(slot, name, flags, codes, result)
#endif

// ---- versions and the observer ----
TL_COMMAND(6,   TLObs_Register,            0x00000000, (0x98, 0x98), 0x49)
TL_COMMAND(7,   TL_GetVersion,             0x00000000, (0x58, 0x58), 0x49)
TL_COMMAND(8,   TL_GetQuickTimeVersion,    0x00000000, (0x58), 0x49)
TL_COMMAND(9,   TL_GetQuickTimeVRVersion,  0x00000000, (0x58), 0x49)

// ---- making and freeing movies, movie information ----
TL_COMMAND(12,  TL_NewMovieFromFile,       0x00000000, (0x49, 0xC2), 0x49)
TL_COMMAND(13,  TL_NewMovieFromURL,        0x00000000, (0x49, 0xC2), 0x49)
TL_COMMAND(15,  TL_FreeMovie,              0x00000000, (0xC9), 0x49)
TL_COMMAND(56,  TL_IsVRMovie,              0x00000000, (0x89, 0x49), 0x49)
TL_COMMAND(57,  TL_GetMovieDimensions,     0x00000000, (0x89, 0x41, 0x41), 0x49)
TL_COMMAND(58,  TL_SetSoundVolume,         0x00000000, (0x89, 0x89), 0x49)
TL_COMMAND(59,  TL_GetSoundVolume,         0x00000000, (0x89, 0x49), 0x49)
TL_COMMAND(60,  TL_GetRate,                0x00000000, (0x89, 0x41), 0x49)
TL_COMMAND(61,  TL_SetSelection,           0x00000000, (0x89, 0x89, 0x89), 0x49)
TL_COMMAND(62,  TL_GetSelection,           0x00000000, (0x89, 0x49, 0x49), 0x49)
TL_COMMAND(65,  TL_SetActiveSegment,       0x00000000, (0x89, 0x89, 0x89), 0x49)
TL_COMMAND(66,  TL_GetActiveSegment,       0x00000000, (0x89, 0x49, 0x49), 0x49)
TL_COMMAND(67,  TL_GetMovieCreationTime,   0x00000000, (0x89, 0x44, 0x4B), 0x49)
TL_COMMAND(68,  TL_GetMovieModificationTime, 0x00000000, (0x89, 0x44, 0x4B), 0x49)
TL_COMMAND(70,  TL_GetTimeScale,           0x00000000, (0x89, 0x49), 0x49)
TL_COMMAND(71,  TL_GetDuration,            0x00000000, (0x89, 0x49), 0x49)
TL_COMMAND(72,  TL_SetCurrentTime,         0x00000000, (0x89, 0x89), 0x49)
TL_COMMAND(73,  TL_GetCurrentTime,         0x00000000, (0x89, 0x49), 0x49)
TL_COMMAND(74,  TL_SetPreferredVolume,     0x00000000, (0x89, 0x89), 0x49)
TL_COMMAND(75,  TL_GetPreferredVolume,     0x00000000, (0x89, 0x49), 0x49)
TL_COMMAND(76,  TL_SetPreferredRate,       0x00000000, (0x89, 0x81), 0x49)
TL_COMMAND(77,  TL_GetPreferredRate,       0x00000000, (0x89, 0x41), 0x49)
TL_COMMAND(78,  TL_SetPreviewTime,         0x00000000, (0x89, 0x89, 0x89), 0x49)
TL_COMMAND(79,  TL_GetPreviewTime,         0x00000000, (0x89, 0x49, 0x49), 0x49)
TL_COMMAND(82,  TL_SetPosterTime,          0x00000000, (0x89, 0x89), 0x49)
TL_COMMAND(83,  TL_GetPosterTime,          0x00000000, (0x89, 0x49), 0x49)
TL_COMMAND(86,  TL_GetPosterPict,          0x00000000, (0x89, 0x4A), 0x49)
TL_COMMAND(87,  TL_GetMoviePict,           0x00000000, (0x89, 0x89, 0x4A), 0x49)

// ---- tracks ----
TL_COMMAND(118, TL_SetTrackName,           0x00000000, (0x89, 0x89, 0x98), 0x49)
TL_COMMAND(119, TL_GetTrackName,           0x00000000, (0x89, 0x89, 0x58), 0x49)
TL_COMMAND(120, TL_GetTracks,              0x00000000, (0x89, 0x50, 0x55), 0x49)
TL_COMMAND(121, TL_AddTrack,               0x00000000, (0x89, 0x49, 0x98), 0x49)
TL_COMMAND(122, TL_DeleteTrack,            0x00000000, (0x89, 0x89), 0x49)
TL_COMMAND(123, TL_SetTrackOffset,         0x00000000, (0x89, 0x89, 0x89), 0x49)
TL_COMMAND(124, TL_GetTrackOffset,         0x00000000, (0x89, 0x89, 0x49), 0x49)
TL_COMMAND(125, TL_GetTrackDuration,       0x00000000, (0x89, 0x89, 0x49), 0x49)
TL_COMMAND(126, TL_SetTrackDimensions,     0x00000000, (0x89, 0x89, 0x81, 0x81), 0x49)
TL_COMMAND(127, TL_GetTrackDimensions,     0x00000000, (0x89, 0x89, 0x41, 0x41), 0x49)
TL_COMMAND(128, TL_SetTrackVolume,         0x00000000, (0x89, 0x89, 0x89), 0x49)
TL_COMMAND(129, TL_GetTrackVolume,         0x00000000, (0x89, 0x89, 0x49), 0x49)
TL_COMMAND(130, TL_SetTrackMatrix,         0x00000000, (0x89, 0x89, 0x8E), 0x49)
TL_COMMAND(131, TL_GetTrackMatrix,         0x00000000, (0x89, 0x89, 0x4E), 0x49)
TL_COMMAND(132, TL_SetTrackLayer,          0x00000000, (0x89, 0x89, 0x89), 0x49)
TL_COMMAND(133, TL_GetTrackLayer,          0x00000000, (0x89, 0x89, 0x49), 0x49)
TL_COMMAND(134, TL_SetTrackEnabled,        0x00000000, (0x89, 0x89, 0x89), 0x49)
TL_COMMAND(135, TL_GetTrackEnabled,        0x00000000, (0x89, 0x89, 0x49), 0x49)
TL_COMMAND(140, TL_SetTrackGraphicsMode,   0x00000000, (0x89, 0x89, 0x89, 0x89), 0x49)
TL_COMMAND(141, TL_GetTrackGraphicsMode,   0x00000000, (0x89, 0x89, 0x49, 0x49), 0x49)
TL_COMMAND(142, TL_SetTrackUsage,          0x00000000, (0x89, 0x89, 0x89), 0x49)
TL_COMMAND(143, TL_GetTrackUsage,          0x00000000, (0x89, 0x89, 0x49), 0x49)
TL_COMMAND(144, TL_GetTrackCreationTime,   0x00000000, (0x89, 0x89, 0x44, 0x4B), 0x49)
TL_COMMAND(145, TL_GetTrackModificationTime, 0x00000000, (0x89, 0x89, 0x44, 0x4B), 0x49)

// ---- movie files ----
TL_COMMAND(166, TL_SaveMovie,              0x00000000, (0x89), 0x49)
TL_COMMAND(167, TL_NewMovieFile,           0x00000000, (0xC2), 0x49)
TL_COMMAND(168, TL_DeleteMovieFile,        0x00000000, (0xC2), 0x49)
TL_COMMAND(171, TL_TestMovieFile,          0x00000000, (0xC2, 0x58, 0x49), 0x49)
TL_COMMAND(172, TL_FlattenMovie,           0x00000000, (0x89, 0x82, 0x89), 0x49)

// ---- matrices (a matrix is a two-dimensional array of 3 rows of 3 reals) ----
TL_COMMAND(199, TL_SetIdentityMatrix,      0x00000000, (0x4E), 0x49)
TL_COMMAND(200, TL_TranslateMatrix,        0x00000000, (0xCE, 0x81, 0x81), 0x49)
TL_COMMAND(201, TL_ScaleMatrix,            0x00000000, (0xCE, 0x81, 0x81, 0x81, 0x81), 0x49)
TL_COMMAND(202, TL_RotateMatrix,           0x00000000, (0xCE, 0x81, 0x81, 0x81), 0x49)
TL_COMMAND(203, TL_SkewMatrix,             0x00000000, (0xCE, 0x81, 0x81, 0x81, 0x81), 0x49)
TL_COMMAND(204, TL_ConcatMatrix,           0x00000000, (0x8E, 0xCE), 0x49)

// ---- annotations ----
TL_COMMAND(207, TL_GetMovieAnnTypes,       0x00000000, (0x89, 0x55), 0x49)
TL_COMMAND(208, TL_GetMovieAnnotation,     0x00000000, (0x89, 0x98, 0x42), 0x49)
TL_COMMAND(209, TL_SetMovieAnnotation,     0x00000000, (0x89, 0x98, 0x82), 0x49)
TL_COMMAND(210, TL_DeleteMovieAnnotation,  0x00000000, (0x89, 0x98), 0x49)
TL_COMMAND(211, TL_GetTrackAnnTypes,       0x00000000, (0x89, 0x89, 0x55), 0x49)
TL_COMMAND(212, TL_SetTrackAnnotation,     0x00000000, (0x89, 0x89, 0x98, 0x82), 0x49)
TL_COMMAND(213, TL_GetTrackAnnotation,     0x00000000, (0x89, 0x89, 0x98, 0x42), 0x49)
TL_COMMAND(214, TL_DeleteTrackAnnotation,  0x00000000, (0x89, 0x89, 0x98), 0x49)

// ---- installed movie importers, movie exporters and codecs ----
TL_COMMAND(215, TL_GetMovieImporters,      0x00000000, (0x50), 0x49)
TL_COMMAND(216, TL_GetMovieImporterInfo,   0x00000000, (0x89, 0x58, 0x58, 0x58, 0x55, 0x55), 0x49)
TL_COMMAND(217, TL_GetMovieExporters,      0x00000000, (0x50), 0x49)
TL_COMMAND(218, TL_GetMovieExporterInfo,   0x00000000, (0x89, 0x58, 0x58, 0x58, 0x58, 0x58), 0x49)
TL_COMMAND(219, TL_GetCodecs,              0x00000000, (0x55, 0x55), 0x49)

// ---- the codec settings dialog ----
TL_COMMAND(224, TL_DoCodecSettingsDialog,  0x00000000, (0xD8, 0xC9, 0xC9, 0x8A, 0x95), 0x49)

// ---- audio metering ----
TL_COMMAND(350, TL_GetAudioChannelLayout,  0x00000000, (0x89, 0x89, 0x50), 0x49)
TL_COMMAND(351, TL_GetAudioSampleInfo,     0x00000000, (0x89, 0x89, 0x41, 0x49, 0x49), 0x49)
TL_COMMAND(352, TL_StartVolumeMeteringSession, 0x00000000, (0x49, 0x89, 0x98), 0x49)
TL_COMMAND(353, TL_EndVolumeMeteringSession, 0x00000000, (0xC9), 0x49)
TL_COMMAND(354, TL_GetVolumeLevels,        0x00000000, (0x89, 0x4E, 0x4E), 0x49)
TL_COMMAND(357, TL_StartFreqMeteringSession, 0x00000000, (0x49, 0x89, 0x98, 0x89), 0x49)
TL_COMMAND(358, TL_EndFreqMeteringSession, 0x00000000, (0xC9), 0x49)
TL_COMMAND(359, TL_GetFreqMeteringBands,   0x00000000, (0x89, 0x4E), 0x49)
TL_COMMAND(360, TL_GetFrequencyLevels,     0x00000000, (0x89, 0x00), 0x49)

#undef TL_AREA
#undef TL_COMMAND
