// Tween samples: a tween track ('twen' media) whose samples are tween containers, driving another
// track (for example its volume) through that track's media input map.
#pragma once

#include "AtomContainers.h"
#include "Movies.h"

// Adds the tween container (a BLOB of at least 32 bytes whose first root 'twen' atom's ID names
// the tween) as one sample of the tween track at *time (-1: the end of the track, written back),
// and makes the driven track take that tween as an input of the given type: its 'ssrc'
// reference to the tween track (reused when it has one), and the reference's 'in' atom holding
// 'ty' (the input type) and 'subi' (the tween's ID), both replaced for a further sample.
long TL_AddTweenSample(long movie, long tweenTrackID, long* time, long duration, long drivenTrackID,
                       OSType inputType, Handle tween);

// A root 'twen' atom of that ID with 'twnt' (the tween type) and 'data' (the bytes).
long QTSndTween_AddTweenEntryToSample(QTAtomContainer container, QTAtomID tweenID, OSType tweenType,
                                      const void* data, long dataSize);
// The 'in' atom of the reference index (found or inserted) with 'ty', 'subi' and, for a name
// (null: none; 16-bit units in the machine's order ending with a zero unit, at most 255 units
// before it, else -50), 'name': the units big-endian with the zero unit. The caller's name is not
// changed.
long QTSndTween_AddTweenEntryToInputMap(QTAtomContainer inputMap, long refIndex, QTAtomID tweenID, OSType inputType,
                                        const UniChar* name);
