// Writes the exception barrier of a stand-in library from the library's public headers.
//
// Every function a header declares with TL_API is an entry point of the library. The library's
// own sources are compiled with RENAMES force-included: it renames each entry point to
// TLImpl_<name> at the symbol level (#pragma redefine_extname), so the code and every call
// inside the library stay as written. BARRIER defines the exported <name>: it calls TLImpl_<name>
// and turns any exception into the failure the platform answers (see ApiBarrier.h). No exception
// leaves an entry point, and no body needs a try of its own.
//
// Usage: api-barrier RENAMES BARRIER TEMPLATE [--note HEADER STATEMENT]... -- HEADER...
//   --note: a statement run after a failure of each entry point declared in HEADER (a file name,
//   or * for every header), such as the call that records the manager's error.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CEntry {
  std::string name;
  bool answersError = false;  // the result is an error code: a failure answers memFullErr
  std::string header;         // the file name of the header that declares it
};

// The result types that are error codes.
const std::set<std::string> kErrorTypes = {"OSErr", "OSStatus", "ComponentResult", "QDErr"};

std::string FileName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text without comments and preprocessor lines (continued lines included).
std::string Declarations(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
      lineStart = true;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 1;
      out += ' ';
      continue;
    }
    if (lineStart && c == '#') {
      while (i < text.size() && !(text[i] == '\n' && text[i - 1] != '\\')) ++i;
      out += '\n';
      continue;
    }
    if (c == '\n') lineStart = true;
    else if (!isspace((unsigned char)c)) lineStart = false;
    out += c;
  }
  return out;
}

bool IsIdentifierChar(char c) { return isalnum((unsigned char)c) || c == '_'; }

// The entry points a header declares; false (with a message) for a declaration it cannot read.
bool ReadHeader(const std::string& path, std::vector<CEntry>* entries) {
  std::ifstream in(path);
  if (!in) {
    perror(path.c_str());
    return false;
  }
  const std::string text = Declarations(std::string(std::istreambuf_iterator<char>(in), {}));
  const std::string marker = "TL_API";
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    if ((at > 0 && IsIdentifierChar(text[at - 1])) || IsIdentifierChar(text[at + marker.size()])) continue;
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string declaration = text.substr(at + marker.size(), end - at - marker.size());
    const size_t paren = declaration.find('(');
    size_t nameEnd = paren;
    while (nameEnd > 0 && isspace((unsigned char)declaration[nameEnd - 1])) --nameEnd;
    size_t nameStart = nameEnd;
    while (nameStart > 0 && IsIdentifierChar(declaration[nameStart - 1])) --nameStart;
    if (paren == std::string::npos || nameStart == nameEnd || declaration.find('{') != std::string::npos ||
        declaration.find("...") != std::string::npos) {
      fprintf(stderr, "%s: cannot put a barrier on \"%s\"\n", path.c_str(), declaration.c_str());
      return false;
    }
    std::istringstream words(declaration.substr(0, nameStart));
    std::string word, result;
    while (words >> word) result += (result.empty() ? "" : " ") + word;
    entries->push_back({declaration.substr(nameStart, nameEnd - nameStart), kErrorTypes.count(result) > 0,
                        FileName(path)});
  }
  return true;
}

// Writes the file only when its contents change, so that nothing is rebuilt for nothing.
bool WriteIfChanged(const std::string& path, const std::string& contents) {
  std::ifstream old(path);
  if (old && std::string(std::istreambuf_iterator<char>(old), {}) == contents) return true;
  std::ofstream out(path, std::ios::trunc);
  out << contents;
  out.close();
  if (!out) {
    perror(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s RENAMES BARRIER TEMPLATE [--note HEADER STATEMENT]... -- HEADER...\n", argv[0]);
    return 2;
  }
  const std::string renamesPath = argv[1], barrierPath = argv[2], templatePath = argv[3];
  std::vector<std::pair<std::string, std::string>> notes;
  int i = 4;
  for (; i < argc && std::string(argv[i]) != "--"; i += 3) {
    if (std::string(argv[i]) != "--note" || i + 2 >= argc) {
      fprintf(stderr, "%s: expected --note HEADER STATEMENT or --\n", argv[0]);
      return 2;
    }
    notes.push_back({argv[i + 1], argv[i + 2]});
  }
  std::vector<std::string> headers(argv + (i < argc ? i + 1 : argc), argv + argc);
  std::vector<CEntry> entries;
  for (const std::string& header : headers)
    if (!ReadHeader(header, &entries)) return 1;

  std::string renames = "// Written by api-barrier: the entry points of the library renamed inside it.\n#pragma once\n";
  for (const CEntry& e : entries) renames += "#pragma redefine_extname " + e.name + " TLImpl_" + e.name + "\n";

  std::string barrier = "// Written by api-barrier: the exported entry points of the library.\n";
  for (const std::string& header : headers) barrier += "#include \"" + header + "\"\n";
  barrier += "#include \"" + templatePath + "\"\n\nnamespace {\n\n";
  // One failure note per header, made of the notes that apply to it.
  std::set<std::string> noted;
  for (const CEntry& e : entries) {
    if (!noted.insert(e.header).second) continue;
    std::string body;
    for (const auto& [header, statement] : notes)
      if (header == "*" || header == e.header) body += "  " + statement + ";\n";
    std::string id = e.header;
    for (char& c : id)
      if (!IsIdentifierChar(c)) c = '_';
    barrier += "void Note_" + id + "() {\n" + body + "}\n";
  }
  barrier += "\n}  // namespace\n\n";
  for (const CEntry& e : entries) {
    std::string id = e.header;
    for (char& c : id)
      if (!IsIdentifierChar(c)) c = '_';
    barrier += std::string("TL_BARRIER(") + e.name + ", " + (e.answersError ? "true" : "false") + ", Note_" + id + ")\n";
  }
  return WriteIfChanged(renamesPath, renames) && WriteIfChanged(barrierPath, barrier) ? 0 : 1;
}
