// tavlin-rez: compiles a text description of resources into a classic resource file (the data
// fork of the output holds the resource file, as the plug-in's Tavlin.rsrc does).
//
//   tavlin-rez [-o OUTPUT] [--depfile DEPFILE] INPUT.r
//
// OUTPUT defaults to INPUT with the extension .rsrc. DEPFILE, when given, receives a make rule
// "OUTPUT: INPUT FILES..." naming every file the input includes. Errors are printed as
// "INPUT:LINE: message", the exit status is 1 and no output is written.
//
// The text format. Comments run from '#' to the end of the line. The file is a list of blocks,
// one resource each:
//
//   resource 'TYPE' ID ["NAME"] [ATTRIBUTE...] {
//     FIELD...
//   }
//
// TYPE is four characters in single quotes; ID an integer from -32768 to 32767; NAME the
// resource's name; ATTRIBUTEs are sysheap, purgeable, locked, protected, preload, or "attrs N".
// A type and id may appear only once. The resource's data are its fields, one after the other:
//
//   int8 N, int16 N, int32 N    big-endian integers
//   int16le N, int32le N        little-endian integers (records that code copies as they lie in
//                               memory on this little-endian machine)
//   string "TEXT"               the characters alone
//   pstring "TEXT"              a length byte, then the characters (at most 255)
//   cstring "TEXT"              the characters, then a zero byte
//   hex "0A 1b FF"              bytes in hexadecimal; blanks are ignored
//   file "PATH"                 the bytes of a file (a relative path starts at the input's folder)
//   rect TOP LEFT BOTTOM RIGHT  four int16
//   fill COUNT [BYTE]           COUNT bytes of BYTE (0 by default)
//   align N                     zero bytes up to a multiple of N from the start of the resource
//   strings { "TEXT" ... }      a string list ('STR#'): an int16 count, then each text as a pstring
//   items { ITEM... }           a dialog item list ('DITL'), see below
//
// Numbers are decimal, hexadecimal after 0x, negative with '-', or a character constant in
// single quotes ('jpeg' is 0x6A706567, the first character in the high byte). An integer must
// fit its field as a signed or an unsigned value.
//
// Texts are in double quotes, in UTF-8, and are stored in MacRoman (a character MacRoman lacks is
// an error). Escapes: \" \\ \n (10) \r (13) \t (9) \xHH (one byte, stored as it is). Several
// quoted texts in a row make one text, except inside strings { }, where each is one item.
//
// Dialog items, each: KIND [disabled] TOP LEFT BOTTOM RIGHT [VALUE]
//   button, checkbox, radio, static, edit   VALUE is the item's text
//   control, icon, picture                  VALUE is the id of its 'CNTL', 'ICON'/'cicn' or 'PICT'
//   user                                    no VALUE
// An item is written as: 4 zero bytes, its rectangle, its kind byte (button 4, checkbox 5,
// radio 6, control 7, static 8, edit 16, icon 32, picture 64, user 0; plus 128 when disabled),
// a length byte and the value, padded to an even length; the list starts with the number of
// items minus one.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MacRoman.h"
#include "ResourceFormat.h"

namespace {

struct CError {
  int fLine;
  std::string fMessage;
};

enum class ETok { kEnd, kWord, kNumber, kString, kChar, kOpen, kClose };

struct CToken {
  ETok fKind = ETok::kEnd;
  std::string fText;  // words; the bytes of strings and character constants
  long long fValue = 0;
  int fLine = 0;
};

class CLexer {
 public:
  explicit CLexer(std::string text) : fText(std::move(text)) {}

  CToken Next() {
    SkipBlanks();
    CToken t;
    t.fLine = fLine;
    if (fAt >= fText.size()) return t;
    const char c = fText[fAt];
    if (c == '{' || c == '}') {
      ++fAt;
      t.fKind = c == '{' ? ETok::kOpen : ETok::kClose;
      return t;
    }
    if (c == '"') {
      t.fKind = ETok::kString;
      t.fText = Quoted('"');
      return t;
    }
    if (c == '\'') {
      t.fKind = ETok::kChar;
      t.fText = Quoted('\'');
      if (t.fText.empty() || t.fText.size() > 4) throw CError{fLine, "a character constant holds 1 to 4 bytes"};
      for (unsigned char b : t.fText) t.fValue = (t.fValue << 8) | b;
      return t;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      t.fKind = ETok::kNumber;
      const size_t start = fAt;
      if (c == '-') ++fAt;
      while (fAt < fText.size() && std::isalnum(static_cast<unsigned char>(fText[fAt]))) ++fAt;
      const std::string s = fText.substr(start, fAt - start);
      errno = 0;
      char* end = nullptr;
      t.fValue = std::strtoll(s.c_str(), &end, 0);
      if (errno != 0 || !end || *end || s == "-") throw CError{fLine, "bad number \"" + s + "\""};
      return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.fKind = ETok::kWord;
      const size_t start = fAt;
      while (fAt < fText.size() && (std::isalnum(static_cast<unsigned char>(fText[fAt])) || fText[fAt] == '_')) ++fAt;
      t.fText = fText.substr(start, fAt - start);
      return t;
    }
    throw CError{fLine, std::string("unexpected character '") + c + "'"};
  }

 private:
  void SkipBlanks() {
    while (fAt < fText.size()) {
      const char c = fText[fAt];
      if (c == '\n') {
        ++fLine;
        ++fAt;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++fAt;
      } else if (c == '#') {
        while (fAt < fText.size() && fText[fAt] != '\n') ++fAt;
      } else {
        break;
      }
    }
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The bytes of a quoted text: UTF-8 converted to MacRoman, escapes as they are.
  std::string Quoted(char quote) {
    ++fAt;
    std::string out, pending;  // pending: UTF-8 not yet converted
    auto flush = [&]() {
      std::u16string utf16;
      if (!macroman::DecodeUTF8(pending.data(), pending.size(), &utf16)) throw CError{fLine, "text is not UTF-8"};
      for (char16_t u : utf16) {
        unsigned char b = 0;
        if (!macroman::FromUnicode(u, &b)) throw CError{fLine, "a character of the text has no MacRoman form"};
        out += static_cast<char>(b);
      }
      pending.clear();
    };
    while (true) {
      if (fAt >= fText.size() || fText[fAt] == '\n') throw CError{fLine, "text without its closing quote"};
      const char c = fText[fAt++];
      if (c == quote) break;
      if (c != '\\') {
        pending += c;
        continue;
      }
      if (fAt >= fText.size()) throw CError{fLine, "text without its closing quote"};
      const char e = fText[fAt++];
      flush();
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case 'x': {
          const int hi = fAt < fText.size() ? HexDigit(fText[fAt]) : -1;
          const int lo = fAt + 1 < fText.size() ? HexDigit(fText[fAt + 1]) : -1;
          if (hi < 0 || lo < 0) throw CError{fLine, "\\x needs two hexadecimal digits"};
          out += static_cast<char>(hi * 16 + lo);
          fAt += 2;
          break;
        }
        default: throw CError{fLine, std::string("unknown escape \\") + e};
      }
    }
    flush();
    return out;
  }

  std::string fText;
  size_t fAt = 0;
  int fLine = 1;
};

class CCompiler {
 public:
  CCompiler(std::string text, std::string folder) : fLexer(std::move(text)), fFolder(std::move(folder)) {
    Advance();
  }

  void Compile(tlres::CImage* image) {
    std::set<std::pair<uint32_t, int>> seen;
    while (fTok.fKind != ETok::kEnd) {
      ExpectWord("resource");
      if (fTok.fKind != ETok::kChar || fTok.fText.size() != 4) throw Error("the type must be four characters");
      const uint32_t type = static_cast<uint32_t>(fTok.fValue);
      Advance();
      tlres::CEntry entry;
      entry.fID = static_cast<int16_t>(Integer(-32768, 32767, "the id"));
      if (!seen.insert({type, entry.fID}).second) throw Error("this type and id are given twice");
      if (fTok.fKind == ETok::kString) {
        entry.fName = Text();
        if (entry.fName.size() > 255) throw Error("a name has at most 255 bytes");
        entry.fHasName = true;
      }
      while (fTok.fKind == ETok::kWord) entry.fAttrs = static_cast<uint8_t>(entry.fAttrs | Attribute());
      Expect(ETok::kOpen, "'{'");
      while (fTok.fKind != ETok::kClose) {
        if (fTok.fKind == ETok::kEnd) throw Error("the resource has no closing '}'");
        Field(&entry.fData);
      }
      Advance();
      image->TypeFor(type).fEntries.push_back(std::move(entry));
    }
  }

  const std::vector<std::string>& Includes() const { return fIncludes; }

 private:
  CError Error(const std::string& message) const { return CError{fTok.fLine, message}; }

  void Advance() { fTok = fLexer.Next(); }

  void Expect(ETok kind, const char* what) {
    if (fTok.fKind != kind) throw Error(std::string("expected ") + what);
    Advance();
  }

  void ExpectWord(const char* word) {
    if (fTok.fKind != ETok::kWord || fTok.fText != word) throw Error(std::string("expected \"") + word + "\"");
    Advance();
  }

  long long Integer(long long min, long long max, const char* what) {
    if (fTok.fKind != ETok::kNumber && fTok.fKind != ETok::kChar) throw Error(std::string("expected a number for ") + what);
    const long long v = fTok.fValue;
    if (v < min || v > max) throw Error(std::string(what) + " is out of range");
    Advance();
    return v;
  }

  // One or more quoted texts in a row, joined.
  std::string Text() {
    if (fTok.fKind != ETok::kString) throw Error("expected a quoted text");
    std::string s;
    while (fTok.fKind == ETok::kString) {
      s += fTok.fText;
      Advance();
    }
    return s;
  }

  uint8_t Attribute() {
    const std::string w = fTok.fText;
    Advance();
    if (w == "sysheap") return tlres::kAttrSysHeap;
    if (w == "purgeable") return tlres::kAttrPurgeable;
    if (w == "locked") return tlres::kAttrLocked;
    if (w == "protected") return tlres::kAttrProtected;
    if (w == "preload") return tlres::kAttrPreload;
    if (w == "attrs") return static_cast<uint8_t>(Integer(0, 255, "attrs") & ~tlres::kAttrChanged);
    throw CError{fTok.fLine, "unknown attribute \"" + w + "\""};
  }

  static void PutBE(std::vector<uint8_t>* d, long long v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) d->push_back(static_cast<uint8_t>(static_cast<unsigned long long>(v) >> (8 * i)));
  }
  static void PutLE(std::vector<uint8_t>* d, long long v, int bytes) {
    for (int i = 0; i < bytes; ++i) d->push_back(static_cast<uint8_t>(static_cast<unsigned long long>(v) >> (8 * i)));
  }

  void PString(std::vector<uint8_t>* d, const std::string& s) {
    if (s.size() > 255) throw Error("a pstring has at most 255 bytes");
    d->push_back(static_cast<uint8_t>(s.size()));
    d->insert(d->end(), s.begin(), s.end());
  }

  void Field(std::vector<uint8_t>* d) {
    if (fTok.fKind != ETok::kWord) throw Error("expected a field");
    const std::string f = fTok.fText;
    Advance();
    if (f == "int8") return PutBE(d, Integer(-128, 255, "int8"), 1);
    if (f == "int16") return PutBE(d, Integer(-32768, 65535, "int16"), 2);
    if (f == "int32") return PutBE(d, Integer(-2147483648LL, 4294967295LL, "int32"), 4);
    if (f == "int16le") return PutLE(d, Integer(-32768, 65535, "int16le"), 2);
    if (f == "int32le") return PutLE(d, Integer(-2147483648LL, 4294967295LL, "int32le"), 4);
    if (f == "string") {
      const std::string s = Text();
      d->insert(d->end(), s.begin(), s.end());
      return;
    }
    if (f == "pstring") return PString(d, Text());
    if (f == "cstring") {
      const std::string s = Text();
      d->insert(d->end(), s.begin(), s.end());
      d->push_back(0);
      return;
    }
    if (f == "hex") return Hex(d, Text());
    if (f == "file") return File(d, Text());
    if (f == "rect") {
      for (int i = 0; i < 4; ++i) PutBE(d, Integer(-32768, 32767, "a rectangle side"), 2);
      return;
    }
    if (f == "fill") {
      const long long count = Integer(0, 1 << 24, "the fill count");
      long long value = 0;
      if (fTok.fKind == ETok::kNumber || fTok.fKind == ETok::kChar) value = Integer(-128, 255, "the fill byte");
      d->insert(d->end(), static_cast<size_t>(count), static_cast<uint8_t>(value));
      return;
    }
    if (f == "align") {
      const long long n = Integer(1, 65536, "align");
      while (d->size() % static_cast<size_t>(n)) d->push_back(0);
      return;
    }
    if (f == "strings") return Strings(d);
    if (f == "items") return Items(d);
    throw CError{fTok.fLine, "unknown field \"" + f + "\""};
  }

  void Hex(std::vector<uint8_t>* d, const std::string& s) {
    int pending = -1;
    for (char c : s) {
      if (c == ' ' || c == '\t') continue;
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) throw Error("hex takes hexadecimal digits and blanks");
      if (pending < 0) {
        pending = v;
      } else {
        d->push_back(static_cast<uint8_t>(pending * 16 + v));
        pending = -1;
      }
    }
    if (pending >= 0) throw Error("hex needs an even number of digits");
  }

  void File(std::vector<uint8_t>* d, const std::string& name) {
    const std::string path = (!name.empty() && name[0] == '/') || fFolder.empty() ? name : fFolder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read \"" + path + "\"");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string s = bytes.str();
    d->insert(d->end(), s.begin(), s.end());
    fIncludes.push_back(path);
  }

  void Strings(std::vector<uint8_t>* d) {
    Expect(ETok::kOpen, "'{'");
    std::vector<uint8_t> items;
    long count = 0;
    while (fTok.fKind == ETok::kString) {
      PString(&items, fTok.fText);
      Advance();
      ++count;
    }
    Expect(ETok::kClose, "a quoted text or '}'");
    if (count > 32767) throw Error("a string list has at most 32767 items");
    PutBE(d, count, 2);
    d->insert(d->end(), items.begin(), items.end());
  }

  void Items(std::vector<uint8_t>* d) {
    Expect(ETok::kOpen, "'{'");
    std::vector<uint8_t> items;
    long count = 0;
    while (fTok.fKind == ETok::kWord) {
      const std::string kind = fTok.fText;
      Advance();
      struct CKind {
        const char* fName;
        uint8_t fCode;
        int fValue;  // 0 none, 1 text, 2 resource id
      };
      static const CKind kKinds[] = {{"user", 0, 0},     {"button", 4, 1}, {"checkbox", 5, 1}, {"radio", 6, 1},
                                     {"control", 7, 2},  {"static", 8, 1}, {"edit", 16, 1},    {"icon", 32, 2},
                                     {"picture", 64, 2}};
      const CKind* k = nullptr;
      for (const CKind& x : kKinds)
        if (kind == x.fName) k = &x;
      if (!k) throw Error("unknown dialog item kind \"" + kind + "\"");
      uint8_t code = k->fCode;
      if (fTok.fKind == ETok::kWord && fTok.fText == "disabled") {
        code = static_cast<uint8_t>(code | 0x80);
        Advance();
      }
      PutBE(&items, 0, 4);
      for (int i = 0; i < 4; ++i) PutBE(&items, Integer(-32768, 32767, "a rectangle side"), 2);
      items.push_back(code);
      if (k->fValue == 1) {
        PString(&items, Text());
      } else if (k->fValue == 2) {
        items.push_back(2);
        PutBE(&items, Integer(-32768, 32767, "a resource id"), 2);
      } else {
        items.push_back(0);
      }
      if (items.size() % 2) items.push_back(0);
      ++count;
    }
    Expect(ETok::kClose, "a dialog item or '}'");
    if (count == 0) throw Error("a dialog item list needs an item");
    PutBE(d, count - 1, 2);
    d->insert(d->end(), items.begin(), items.end());
  }

  CLexer fLexer;
  std::string fFolder;
  CToken fTok;
  std::vector<std::string> fIncludes;
};

int Usage() {
  std::fprintf(stderr, "usage: tavlin-rez [-o OUTPUT] [--depfile DEPFILE] INPUT.r\n");
  return 2;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output, depfile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--depfile" && i + 1 < argc) {
      depfile = argv[++i];
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      return Usage();
    }
  }
  if (input.empty()) return Usage();
  if (output.empty()) {
    const size_t dot = input.find_last_of('.');
    const size_t slash = input.find_last_of('/');
    output = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? input.substr(0, dot) : input) +
             ".rsrc";
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read the file\n", input.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const size_t slash = input.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : input.substr(0, slash);

  tlres::CImage image;
  std::vector<std::string> includes;
  try {
    CCompiler compiler(text.str(), folder);
    compiler.Compile(&image);
    includes = compiler.Includes();
  } catch (const CError& e) {
    std::fprintf(stderr, "%s:%d: %s\n", input.c_str(), e.fLine, e.fMessage.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  if (!tlres::Serialize(image, &bytes)) {
    std::fprintf(stderr, "%s: the resources do not fit a resource file\n", input.c_str());
    return 1;
  }
  if (!WriteAll(output, std::string(bytes.begin(), bytes.end()))) {
    std::fprintf(stderr, "%s: cannot write the file\n", output.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    std::string rule = output + ": " + input;
    for (const std::string& f : includes) rule += " " + f;
    if (!WriteAll(depfile, rule + "\n")) {
      std::fprintf(stderr, "%s: cannot write the file\n", depfile.c_str());
      return 1;
    }
  }
  return 0;
}
