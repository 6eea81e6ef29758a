// Alias Manager stand-in. An alias record is a handle in this stand-in's own format, all numbers
// big-endian so that it can be stored in files (movie data references of type 'alis'):
//   offset  0  userType      4 bytes   (free for the caller, 0 when made here)
//   offset  4  aliasSize     2 bytes   size of the whole record
//   offset  6  'TLal'        4 bytes   marker
//   offset 10  version       2 bytes   1
//   offset 12  flags         2 bytes   1 = minimal alias
//   offset 14  posixLength   2 bytes   bytes of the POSIX path, without its NUL
//   offset 16  hfsLength     2 bytes   bytes of the HFS path, without its NUL
//   offset 18  the target's full POSIX path (UTF-8), a NUL, then its HFS path (UTF-8), a NUL.
// Resolving looks for the POSIX path first, then for the HFS path (wasChanged is then true).
// An alias can name an item that does not exist yet: making it answers fnfErr (-43) and still
// gives the alias; resolving it answers fnfErr and still gives the FSSpec. A record that
// is not in this format, or whose sizes disagree with its handle, answers paramErr.
#pragma once

#include "Files.h"

typedef const unsigned char* ConstStr32Param;

#pragma pack(push, 2)
struct AliasRecord {
  OSType userType;
  unsigned short aliasSize;
};
#pragma pack(pop)
typedef struct AliasRecord AliasRecord;
typedef AliasRecord* AliasPtr;
typedef AliasPtr* AliasHandle;
static_assert(sizeof(AliasRecord) == 6, "AliasRecord");

enum { kTLAliasHeaderSize = 18, kTLAliasVersion = 1, kTLAliasMinimalFlag = 1 };

// fromFile is accepted and not used: aliases hold absolute paths only.
TL_API OSErr NewAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle* alias);
TL_API OSErr NewAliasMinimal(const FSSpec* target, AliasHandle* alias);
// fullPath is an HFS path in MacRoman; the item need not exist (0 is answered).
TL_API OSErr NewAliasMinimalFromFullPath(short fullPathLength, const void* fullPath, ConstStr32Param zoneName,
                                         ConstStr31Param serverName, AliasHandle* alias);
TL_API OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged);
// QuickTime's alias maker: NewAliasMinimal when minimal is set, else NewAlias.
TL_API OSErr QTNewAlias(const FSSpec* fss, AliasHandle* alias, Boolean minimal);
