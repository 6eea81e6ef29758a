// Writes the plug-in's command manifest: one line per used slot of the command table, made from
// the same list as the table, so the host knows each command's name and parameter codes.
//
//   slot <TAB> name <TAB> flags (8 hex digits) <TAB> codes (2 hex digits joined by ",", or "-") <TAB> result (2 hex digits)
//
// Usage: make-manifest OUTPUT
#include <stdio.h>

namespace {

void WriteLine(FILE* out, int slot, const char* name, unsigned long flags, const int* codes, int count,
               int result) {
  fprintf(out, "%d\t%s\t%08lX\t", slot, name, flags);
  if (count == 0) fputs("-", out);
  for (int i = 0; i < count; ++i) fprintf(out, "%s%02X", i ? "," : "", codes[i]);
  fprintf(out, "\t%02X\n", result);
}

#define TL_MANIFEST_CODES(...) {__VA_ARGS__ __VA_OPT__(, ) - 1}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  FILE* out = fopen(argv[1], "w");
  if (!out) {
    perror(argv[1]);
    return 1;
  }
#define TL_COMMAND(slot, name, flags, codes, result)                          \
  {                                                                           \
    const int list[] = TL_MANIFEST_CODES codes;                               \
    WriteLine(out, slot, #name, flags, list, sizeof(list) / sizeof(list[0]) - 1, result); \
  }
#include "CommandList.h"
  if (fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
