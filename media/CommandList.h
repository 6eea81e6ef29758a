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

// ---- matrices (a matrix is a two-dimensional array of 3 rows of 3 reals) ----
TL_COMMAND(199, TL_SetIdentityMatrix,      0x00000000, (0x4E), 0x49)
TL_COMMAND(200, TL_TranslateMatrix,        0x00000000, (0xCE, 0x81, 0x81), 0x49)
TL_COMMAND(201, TL_ScaleMatrix,            0x00000000, (0xCE, 0x81, 0x81, 0x81, 0x81), 0x49)
TL_COMMAND(202, TL_RotateMatrix,           0x00000000, (0xCE, 0x81, 0x81, 0x81), 0x49)
TL_COMMAND(203, TL_SkewMatrix,             0x00000000, (0xCE, 0x81, 0x81, 0x81, 0x81), 0x49)
TL_COMMAND(204, TL_ConcatMatrix,           0x00000000, (0x8E, 0xCE), 0x49)

#undef TL_AREA
#undef TL_COMMAND
