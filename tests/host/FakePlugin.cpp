// A tiny plug-in for the host's own tests: it binds the host like the real one does at start-up,
// and its commands call back selectors of either entry, change host values in place and start a
// cooperative process, so the host is tested without the real bundle.
#include <string.h>

#include "HostBlocks.h"
#include "MacMemory.h"

namespace {

FourDCallBackProc gCallBack = nullptr;
FourDCallBack11Proc gCallBack11 = nullptr;
long gStarts = 0, gEnds = 0, gLastEnded = 0, gShutdowns = 0;
long gCounter = 0;

#pragma pack(push, 2)
struct Text {
  short length;
  Handle text;
};
struct Array {
  unsigned char kind, unused;
  long count;
  Handle data;
  short current;
};
#pragma pack(pop)

long Classic(long selector, ParameterBlock& b) {
  gCallBack(selector, &b);
  return b.fError;
}

long Current() {
  ParameterBlock b;
  memset(&b, 0, sizeof b);
  Classic(91, b);
  return b.fLong1;
}

// The background process: counts while it yields; freezes itself after five turns; ends when
// the host asks it to.
void Worker() {
  for (;;) {
    ParameterBlock b;
    memset(&b, 0, sizeof b);
    Classic(93, b);
    memset(&b, 0, sizeof b);
    Classic(-414, b);
    if (b.fFlag1) break;
    if (++gCounter % 5 == 0) {
      memset(&b, 0, sizeof b);
      b.fLong1 = Current();
      Classic(-87, b);
    }
  }
  ParameterBlock b;
  memset(&b, 0, sizeof b);
  Classic(86, b);
}

void CopyBlock(Handle in, void* block, size_t size) {
  memset(block, 0, size);
  if (in && *in) {
    size_t n = (size_t)GetHandleSize(in);
    memcpy(block, *in, n < size ? n : size);
  }
}

void ReturnBlock(const void* block, size_t size, Handle* out) {
  if (*out) DisposeHandle(*out);
  PtrToHand(block, out, (long)size);
}

long ElementCount(const Array* a) { return a->count; }

void Init(PackInitBlock* init) {
  uint32_t version = init->fVersion;
  if ((version & 0xFFFF) > 0x05FF) init->fVersionBack = version;
  gCallBack = init->fCallBack;
  gCallBack11 = (version & 0xFFFF) > 0x10FF ? init->fCallBack11 : nullptr;
  ParameterBlock b;
  memset(&b, 0, sizeof b);
  Classic(23, b);
  memset(&b, 0, sizeof b);
  Classic(56, b);
  long flags = b.fLong1;
  if (!(flags & kFDProgram_Client)) {
    memset(&b, 0, sizeof b);
    Classic(-411, b);
  }
  char prefs[255];
  memset(&b, 0, sizeof b);
  b.fLong2 = 'PATH';
  b.fLong3 = (long)prefs;
  b.fLong4 = sizeof prefs;
  Classic(115, b);
  Current();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void FourDPack(long selector, void* params, void* data, void* result) {
  (void)data;
  void** slot = (void**)params;
  long* cell = (long*)result;
  switch (selector) {
    case -1:
    case -200: Init((PackInitBlock*)params); return;
    case -2:
    case -220: ++gShutdowns; return;
    case -3: ++gStarts; return;
    case -4:
      ++gEnds;
      gLastEnded = (long)params;
      return;
    case 3: {  // Fake_Add (long a; real b; long* sum; real* exact)
      long a = *(long*)slot[0];
      double b = *(double*)slot[1];
      *(long*)slot[2] = a + (long)b;
      *(double*)slot[3] = a + b;
      *cell = 7;
      return;
    }
    case 4: {  // Fake_Text (text in; text* out; string in; string* out): out = in + "!", upper case
      Text* in = (Text*)slot[0];
      Text* out = (Text*)slot[1];
      short n = in->length;
      if (out->text) DisposeHandle(out->text);
      out->text = NewHandle(n + 1);
      memcpy(*out->text, in->text ? *in->text : "", (size_t)n);
      (*out->text)[n] = '!';
      out->length = (short)(n + 1);
      unsigned char* s = (unsigned char*)slot[2];
      unsigned char* t = (unsigned char*)slot[3];
      t[0] = s[0];
      for (int i = 1; i <= s[0]; ++i) t[i] = (unsigned char)(s[i] >= 'a' && s[i] <= 'z' ? s[i] - 32 : s[i]);
      *cell = 0;
      return;
    }
    case 5: {  // Fake_Arrays (longint array in; longint array* doubled; matrix* times two)
      Array* in = (Array*)slot[0];
      Array* out = (Array*)slot[1];
      Array* m = (Array*)slot[2];
      if (in->kind != 16 || out->kind != 16 || m->kind != 13) {
        *cell = -50;
        return;
      }
      long n = ElementCount(in);
      SetHandleSize(out->data, (n + 1) * 4);
      out->count = n;
      for (long i = 0; i <= n; ++i) ((long*)*out->data)[i] = 2 * ((long*)*in->data)[i];
      for (long r = 1; r <= m->count; ++r) {
        Array* row = (Array*)(*m->data + 12 * r);
        for (long c = 1; c <= row->count; ++c) ((double*)*row->data)[c] *= 2;
      }
      *cell = 0;
      return;
    }
    case 6:    // Fake_Call (selector; block in; block* out): one call of the classic entry
    case 7: {  // Fake_CallEngine: the same through the second entry
      long sel = *(long*)slot[0];
      Handle in = *(Handle*)slot[1];
      if (selector == 6) {
        ParameterBlock b;
        CopyBlock(in, &b, sizeof b);
        *cell = Classic(sel, b);
        ReturnBlock(&b, sizeof b, (Handle*)slot[2]);
      } else {
        FDEngineBlock b;
        CopyBlock(in, &b, sizeof b);
        if (!gCallBack11) {
          *cell = -9999;
          return;
        }
        gCallBack11(sel, &b);
        *cell = b.fError;
        ReturnBlock(&b, sizeof b, (Handle*)slot[2]);
      }
      return;
    }
    case 8: {  // Fake_StartProcess (string name; long* number)
      ParameterBlock b;
      memset(&b, 0, sizeof b);
      b.fHandle = (void*)&Worker;
      unsigned char* name = (unsigned char*)slot[0];
      memcpy(b.fString2, name, (size_t)(name[0] < 81 ? name[0] : 81) + 1);
      b.fLong3 = 32768;
      b.fLong1 = kFDCodeType_Native;
      *cell = Classic(158, b);
      *(long*)slot[1] = *cell == 0 ? b.fLong1 : 0;
      return;
    }
    case 9:  // Fake_State (long* starts; long* ends; long* last ended; long* counter)
      *(long*)slot[0] = gStarts;
      *(long*)slot[1] = gEnds;
      *(long*)slot[2] = gLastEnded;
      *(long*)slot[3] = gCounter;
      *cell = gShutdowns;
      return;
    default: return;
  }
}
