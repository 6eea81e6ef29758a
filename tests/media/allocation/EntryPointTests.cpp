// The stand-ins' entry points (Mac OS, QuickTime, the kits) with C++ allocations failing, or with
// a callback of the caller throwing through them: no exception leaves a call. A call that fails
// answers as the platform answers an exhausted heap: memFullErr from the call, or from the
// manager's error when the call answers none.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "AllocationFailures.h"
#include "Files.h"
#include "GenericList.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"

namespace {

struct CEntryPoint {
  const char* name;
  std::function<OSErr()> call;  // the error a caller sees, 0 when the call succeeded
};

TEST(EntryPoints, FailedAllocationsAreAnsweredNeverThrown) {
  const CEntryPoint entries[] = {
      {"FSMakeFSSpec",
       [] {
         FSSpec theSpec;  // an absent file in an existing folder
         const OSErr err =
             FSMakeFSSpec(0, 0, reinterpret_cast<const unsigned char*>("\x1EMacintosh HD:tmp:no such file!"), &theSpec);
         return err == fnfErr ? OSErr(noErr) : err;
       }},
      {"GetCodecNameList",
       [] {
         CodecNameSpecListPtr list = nullptr;
         const OSErr err = GetCodecNameList(&list, 0);
         if (list) DisposeCodecNameList(list);
         return err;
       }},
      {"NewMovieTrack",
       [] {
         Movie movie = NewMovie(0);
         if (!movie) return GetMoviesError();
         Track track = NewMovieTrack(movie, 0, 0, 0);
         DisposeMovie(movie);
         return track ? OSErr(noErr) : GetMoviesError();
       }},
  };
  ASSERT_EQ(EnterMovies(), noErr);
  for (const CEntryPoint& entry : entries) {
    SCOPED_TRACE(entry.name);
    long failed = 0;
    for (long n = 1;; ++n) {
      tltest::FailCxxAllocation(n);
      OSErr answer = noErr;
      try {
        answer = entry.call();
      } catch (...) {
        ADD_FAILURE() << "an exception left the call with allocation " << n << " failing";
      }
      const bool reached = !tltest::CxxFailurePending();
      tltest::FailCxxAllocation(0);
      if (!reached) {
        EXPECT_EQ(answer, noErr) << "no failure reached the call";
        break;
      }
      if (answer != noErr) {
        ++failed;
        EXPECT_EQ(answer, memFullErr) << n;
      }
    }
    EXPECT_GT(failed, 0) << "some allocation of the call fails it";
  }
  ExitMovies();
}

TEST(EntryPoints, ACallbackThrowingThroughACallEndsThere) {
  generic_list* list = GenericListCreate();
  ASSERT_NE(list, nullptr);
  int item = 0;
  ASSERT_EQ(GenericListAdd(list, &item), noErr);
  LMSetMemErr(noErr);
  EXPECT_NO_THROW(GenericListForEach(list, [](void*, void*) { throw std::bad_alloc(); }, nullptr));
  EXPECT_EQ(MemError(), memFullErr);
  GenericListDestroy(list);
}

}  // namespace
