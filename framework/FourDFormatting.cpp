// The host's value formatting (selector 47): the value kind at +272, the value in its own field,
// the format at +310 where there is one; the formatted text comes back at +310.
#include <string.h>

#include "FourD.h"
#include "ValueBlock.h"

namespace {

enum { kFormatFieldLength = 81 };  // the 82-byte string field of the block

void PutFormat(ParameterBlock& block, ConstStr255Param format) {
  if (format == nullptr) return;
  unsigned char n = format[0] > kFormatFieldLength ? (unsigned char)kFormatFieldLength : format[0];
  block.fString2[0] = n;
  memcpy(block.fString2 + 1, format + 1, n);
}

// Sends the block; the result is copied out only when the host answers no error.
long Format(ParameterBlock& block, long kind, Str255 out) {
  if (out != nullptr) out[0] = 0;
  block.fLong1 = kind;
  FourD::CallFourD(kFDSel_FormatValue, block);
  if (block.fError == noErr && out != nullptr) {
    unsigned char n = block.fString2[0] > kFormatFieldLength ? (unsigned char)kFormatFieldLength : block.fString2[0];
    memcpy(out + 1, block.fString2 + 1, n);
    out[0] = n;
  }
  return block.fError;
}

}  // namespace

long FourD::Long2String(long value, ConstStr255Param format, Str255 out) {
  ParameterBlock block = {};
  block.fValue = value;
  PutFormat(block, format);
  return Format(block, kValueLongint, out);
}

long FourD::Boolean2String(bool value, ConstStr255Param format, Str255 out) {
  ParameterBlock block = {};
  block.fShort = value ? 1 : 0;
  PutFormat(block, format);
  return Format(block, kValueBoolean, out);
}

long FourD::REAL2String(REAL_U value, ConstStr255Param format, Str255 out) {
  ParameterBlock block = {};
  memcpy(block.fReal, &value, sizeof block.fReal);
  PutFormat(block, format);
  return Format(block, kValueReal, out);
}

long FourD::Date2String(const DateBlock* date, short style, Str255 out) {
  ParameterBlock block = {};
  // The date's six bytes fill the block's date field (+298 long, +302 short).
  if (date != nullptr) {
    unsigned char bytes[sizeof(DateBlock)];
    memcpy(bytes, date, sizeof bytes);
    memcpy(&block.fDateLong, bytes, sizeof block.fDateLong);
    memcpy(&block.fDateShort, bytes + sizeof block.fDateLong, sizeof block.fDateShort);
  }
  block.fLong2 = style;
  return Format(block, kValueDate, out);
}

long FourD::Time2String(long seconds, short style, Str255 out) {
  ParameterBlock block = {};
  block.fValue = seconds;
  block.fLong2 = style;
  return Format(block, kValueTime, out);
}

long FourD::String2String(ConstStr255Param value, ConstStr255Param format, Str255 out) {
  ParameterBlock block = {};
  if (value != nullptr) memcpy(block.fString1, value, (size_t)value[0] + 1);
  PutFormat(block, format);
  return Format(block, 0, out);
}
