// Memory Manager stand-in: relocatable blocks behind master pointers, one heap shared by the
// host stand-in and the plug-in (both link libTavlinMacOS.so).
//
// Modelled for real: sizes, lock and purge bits, HGetState/HSetState, MemError, the live-handle
// count. New and grown bytes are filled with 0xA5 (never zero), and an unlocked block moves to a
// new address every time it grows, so code that keeps a pointer across a resize fails under the
// sanitizers. A test can make the n-th allocation from now fail.
#pragma once
#include "MacTypes.h"

enum {
  // HGetState bits
  kHandleIsResourceBit = 5,
  kHandlePurgeableBit = 6,
  kHandleLockedBit = 7,
  kHandleIsResourceMask = 0x20,
  kHandlePurgeableMask = 0x40,
  kHandleLockedMask = 0x80,
};

enum {
  memPurErr = -112,  // EmptyHandle/ReallocateHandle on a locked block
};

// Handles
TL_API Handle NewHandle(Size size);
TL_API Handle NewHandleClear(Size size);
TL_API Handle NewEmptyHandle(void);
TL_API void DisposeHandle(Handle h);
TL_API Size GetHandleSize(Handle h);
TL_API void SetHandleSize(Handle h, Size newSize);
TL_API void HLock(Handle h);
TL_API void HUnlock(Handle h);
TL_API void HLockHi(Handle h);
TL_API void HPurge(Handle h);
TL_API void HNoPurge(Handle h);
TL_API SInt8 HGetState(Handle h);
TL_API void HSetState(Handle h, SInt8 flags);
TL_API void EmptyHandle(Handle h);
TL_API void ReallocateHandle(Handle h, Size size);
TL_API void MoveHHi(Handle h);
TL_API OSErr HandToHand(Handle* theHandle);
TL_API OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size);
TL_API OSErr PtrToXHand(const void* srcPtr, Handle dstHndl, long size);
TL_API OSErr HandAndHand(Handle hand1, Handle hand2);
TL_API OSErr PtrAndHand(const void* ptr1, Handle hand2, long size);
TL_API long Munger(Handle h, long offset, const void* ptr1, long len1, const void* ptr2, long len2);
TL_API Handle RecoverHandle(Ptr p);

// Temporary memory: the same heap here.
TL_API Handle TempNewHandle(Size logicalSize, OSErr* resultCode);
TL_API long TempFreeMem(void);

// Resource bit of a handle (the Resource Manager marks its handles).
TL_API void HSetRBit(Handle h);
TL_API void HClrRBit(Handle h);

// Non-relocatable blocks
TL_API Ptr NewPtr(Size size);
TL_API Ptr NewPtrClear(Size size);
TL_API void DisposePtr(Ptr p);
TL_API Size GetPtrSize(Ptr p);
TL_API void SetPtrSize(Ptr p, Size newSize);

// Status
TL_API OSErr MemError(void);
// The low-memory accessor of the error MemError answers.
TL_API void LMSetMemErr(OSErr value);
TL_API long FreeMem(void);
TL_API long MaxBlock(void);
TL_API long StackSpace(void);
// Room making: there is always room here unless every allocation is set to fail; then PurgeMem
// purges every purgeable unlocked handle and answers memFullErr through MemError.
TL_API void PurgeMem(Size cbNeeded);
TL_API Size CompactMem(Size cbNeeded);
TL_API Size MaxMem(Size* grow);

// Block moves
TL_API void BlockMove(const void* src, void* dst, Size count);
TL_API void BlockMoveData(const void* src, void* dst, Size count);
TL_API void BlockZero(void* dst, Size count);

// For the other stand-ins (not part of the Toolbox).
// True when h is a live handle of this heap.
TL_API Boolean TLMem_IsHandle(Handle h);

// Installs (or, with null, removes) a replacement that StackSpace runs instead of its own body.
// Used by the function-patching kit; TLMem_UnpatchedStackSpace is the original behaviour.
typedef long (*TLMemStackSpaceProc)(void);
TL_API void TLMem_SetStackSpacePatch(TLMemStackSpaceProc replacement);
TL_API long TLMem_UnpatchedStackSpace(void);
