// The function-patching kit over StackSpace.
#include <gtest/gtest.h>

#include "APEPatch.h"
#include "MacMemory.h"
#include "MacOSTesting.h"

namespace {

// Takes a patch on StackSpace through creation, retargeting, removal and re-creation, then checks
// the calls that must be refused. The reference from APEPatchCreate is itself callable as the
// original routine, so gOriginal has to be set from it before the patched StackSpace runs
// Replacement. A patch outlasts the call that made it, so the first test switches it off at its
// end and the second checks that StackSpace is unpatched.
typedef long (*StackSpaceProc)(void);
StackSpaceProc gOriginal = nullptr;

// Answers the original's value plus one, called through the patch reference.
long Replacement(void) { return gOriginal() + 1; }
long OtherReplacement(void) { return -1; }

TEST(APEPatch, PatchRunsTheReplacementAndTheReferenceTheOriginal) {
  TLMem_SetStackSpace(1000);
  void* ref = nullptr;
  ASSERT_EQ(APEPatchCreate(reinterpret_cast<const void*>(&StackSpace), reinterpret_cast<const void*>(&Replacement),
                           &ref),
            noErr);
  ASSERT_NE(ref, nullptr);
  gOriginal = reinterpret_cast<StackSpaceProc>(ref);
  EXPECT_EQ(StackSpace(), 1001);
  EXPECT_EQ(gOriginal(), 1000);

  // Starts out non-null, so the null check below shows that the refused call cleared it.
  void* second = &second;
  EXPECT_EQ(APEPatchCreate(reinterpret_cast<const void*>(&StackSpace), reinterpret_cast<const void*>(&Replacement),
                           &second),
            paramErr);  // already patched
  EXPECT_EQ(second, nullptr);

  EXPECT_EQ(APEPatchSetAddress(ref, reinterpret_cast<const void*>(&OtherReplacement)), noErr);
  EXPECT_EQ(StackSpace(), -1);
  EXPECT_EQ(APEPatchSetAddress(ref, nullptr), noErr);  // off
  EXPECT_EQ(StackSpace(), 1000);
  EXPECT_EQ(APEPatchSetAddress(ref, nullptr), paramErr);

  // A patch can be made again once the old one is off.
  EXPECT_EQ(APEPatchCreate(reinterpret_cast<const void*>(&StackSpace), reinterpret_cast<const void*>(&Replacement),
                           &ref),
            noErr);
  // Replacement still calls through gOriginal, which was set from the first reference, so 1001
  // also shows that this reference reaches the original after its patch was switched off.
  EXPECT_EQ(StackSpace(), 1001);
  EXPECT_EQ(APEPatchSetAddress(ref, nullptr), noErr);
  TLMem_SetStackSpace(512 * 1024);
}

TEST(APEPatch, Refusals) {
  void* ref = &ref;
  EXPECT_EQ(APEPatchCreate(reinterpret_cast<const void*>(&NewHandle), reinterpret_cast<const void*>(&Replacement),
                           &ref),
            paramErr);  // not a patchable routine
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(APEPatchCreate(reinterpret_cast<const void*>(&StackSpace), nullptr, &ref), paramErr);
  EXPECT_EQ(APEPatchCreate(reinterpret_cast<const void*>(&StackSpace), reinterpret_cast<const void*>(&Replacement),
                           nullptr),
            paramErr);
  // The address of a local is not a reference that APEPatchCreate gave out.
  EXPECT_EQ(APEPatchSetAddress(&ref, nullptr), paramErr);
  EXPECT_EQ(StackSpace(), TLMem_UnpatchedStackSpace());
}

}  // namespace
