// "base64:" texts: the input, cut at its first zero byte, is a text that DecodeText may replace
// by the UTF-8 it encodes. A text left alone must be unchanged; a decoded one must be shorter,
// well-formed UTF-8 without control characters other than tab, line feed and carriage return,
// and encode back to the Base64 it came from (up to its first zero byte).
#include <stdlib.h>
#include <string.h>

#include <string>

#include "FuzzSupport.h"
#include "TextCommands.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Encode(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16;
    if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) v |= (unsigned char)bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (i + 1 < bytes.size()) out += kAlphabet[(v >> 6) & 63];
    if (i + 2 < bytes.size()) out += kAlphabet[v & 63];
  }
  return out;
}

bool WellFormed(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    size_t follow = 0;
    unsigned cp = 0;
    if (c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0x7E)) {
      i++;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      follow = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      follow = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      follow = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= follow; k++) {
      if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    const unsigned least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[follow] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += follow + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  const std::string input(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  std::string buffer = input;
  const long answer = DecodeText(&buffer[0]);
  const size_t length = strlen(buffer.c_str());
  if (answer == 0) {
    if (buffer != input) abort();
    return 0;
  }
  if (answer != kTextEncodingUTF8) abort();
  if (input.compare(0, 7, "base64:") != 0 || length >= input.size()) abort();
  if (!WellFormed(reinterpret_cast<const unsigned char*>(buffer.c_str()), length)) abort();
  // The decoded bytes before the first zero encode the front of the Base64 body.
  const std::string again = Encode(buffer.substr(0, length));
  const std::string body = input.substr(7);
  const size_t whole = (length / 3) * 4;  // the groups that hold decoded bytes only
  if (body.compare(0, whole, again, 0, whole) != 0) abort();
  return 0;
}
