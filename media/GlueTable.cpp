/*
 * Builds the host's command table at compile time by including CommandList.h twice, with
 * TL_COMMAND first filling in records and then checking the list. A badly ordered or oversized
 * list therefore stops the build.
 */
#include "GlueTable.h"

#include <stdint.h>

#include <utility>

#include "Commands.h"

namespace {

// Turns (0x89, 0x49) into ", 0x89, 0x49" and () into nothing, so a command without parameters
// still forms a valid integer_sequence.
#define TL_TABLE_COMMA_CODES(...) __VA_OPT__(, ) __VA_ARGS__
#define TL_TABLE_CODES(...) {__VA_ARGS__}

constexpr std::array<GlueTableEntry, kTavlinCommandCount> BuildTable() {
  // Zero-filled first, so a slot the list skips keeps an empty record with a null function.
  std::array<GlueTableEntry, kTavlinCommandCount> table{};
#define TL_COMMAND(slot, name, flags, codes, result)                                        \
  table[(slot)-1] = GlueTableEntry{#name,                                                   \
                                   (flags),                                                 \
                                   0,                                                       \
                                   std::integer_sequence<uint8_t TL_TABLE_COMMA_CODES codes>::size(), \
                                   TL_TABLE_CODES codes,                                    \
                                   (result),                                                \
                                   &name##_Glue};
#include "CommandList.h"
  return table;
}

// The list is in slot order, each slot within the table, named once, with at most 25 parameters.
constexpr bool ListIsWellFormed() {
  // Starting from 0 rejects slot 0, and the strict comparison rejects duplicates: 3 followed by 3
  // fails.
  long previous = 0;
  bool ok = true;
#define TL_COMMAND(slot, name, flags, codes, result)                                            \
  ok = ok && (slot) > previous && (slot) <= kTavlinCommandCount &&                             \
       std::integer_sequence<uint8_t TL_TABLE_COMMA_CODES codes>::size() <= 25;                 \
  previous = (slot);
#include "CommandList.h"
  return ok;
}
static_assert(ListIsWellFormed(), "CommandList.h: slots ascending, inside the table, at most 25 codes");

}  // namespace

static_assert(sizeof(gTavlin_GlueTable) == kTavlinCommandCount * sizeof(GlueTableEntry),
              "the table is the records back to back");

// constinit guarantees the table is filled before any dynamic initialization runs.
constinit std::array<GlueTableEntry, kTavlinCommandCount> gTavlin_GlueTable = BuildTable();
