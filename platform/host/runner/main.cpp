// tavlin-host: runs a method written in 4D syntax on the host stand-in, with the plug-in loaded.
//
//   tavlin-host run [--bundle DIR] [--root DIR] [--methods DIR] [--actions FILE] [--version HEX] FILE
//
// --bundle   the plug-in bundle (default: Tavlin.bundle beside the runner's bin folder, or
//            $TAVLIN_BUILD/Tavlin.bundle)
// --root     the run's root folder: structure, preferences and system folders live under it
//            (default: a fresh temporary folder, removed at the end)
// --methods  a folder of project methods, one NAME.4dm file per method
// --actions  what the person does (answers to dialogs, see Actions.cpp); default: NAME.actions
//            beside the method file, when there is one
// --version  the host version word (default 1130)
//
// As in 4D, relative paths are taken from the database folder: the root folder when --root is
// given, else the folder of the method file.
//
// What ALERT would show is printed on standard output; alerts and confirmations the plug-in
// shows are printed with "[alert]" and "[confirm]". Errors go to standard error; the exit status
// is 0 on success, 1 when the method fails, 2 for a usage or loading problem.
#include <dirent.h>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "Actions.h"
#include "QuickTimeTesting.h"
#include "TavlinHost.h"

namespace {

// Echo stream: the host speaks MacRoman, the terminal UTF-8.
class CUTF8Out : public std::streambuf {
 public:
  explicit CUTF8Out(std::ostream& out) : fOut(out) {}

 protected:
  int overflow(int c) override {
    if (c == EOF) return 0;
    fOut << tlhost::MacRomanToUTF8(std::string(1, (char)c));
    return c;
  }
  int sync() override {
    fOut.flush();
    return 0;
  }

 private:
  std::ostream& fOut;
};

int Usage() {
  std::cerr << "usage: tavlin-host run [--bundle DIR] [--root DIR] [--methods DIR] [--actions FILE] [--version HEX] FILE\n";
  return 2;
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

std::string DefaultBundle(const char* argv0) {
  if (const char* build = getenv("TAVLIN_BUILD")) return std::string(build) + "/Tavlin.bundle";
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string exe = n > 0 ? std::string(self, (size_t)n) : argv0;
  std::string dir = exe.substr(0, exe.find_last_of('/'));
  return dir.substr(0, dir.find_last_of('/')) + "/Tavlin.bundle";
}

// The absolute form of a path given on the command line (the runner changes its folder later).
std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

bool LoadMethods(tlhost::CHost& host, const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".4dm") != 0) continue;
    std::string source;
    if (!ReadFile(folder + "/" + name, &source)) continue;
    host.DefineMethodText(tlhost::UTF8ToMacRoman(name.substr(0, name.size() - 4)), tlhost::UTF8ToMacRoman(source));
  }
  closedir(dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || strcmp(argv[1], "run") != 0) return Usage();
  std::string bundle, root, methods, actions, file;
  uint32_t version = 0x1130;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (a == "--bundle") {
      if (!value(&bundle)) return Usage();
    } else if (a == "--root") {
      if (!value(&root)) return Usage();
    } else if (a == "--methods") {
      if (!value(&methods)) return Usage();
    } else if (a == "--actions") {
      if (!value(&actions)) return Usage();
    } else if (a == "--version") {
      std::string v;
      if (!value(&v)) return Usage();
      version = (uint32_t)strtoul(v.c_str(), nullptr, 16);
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  if (bundle.empty()) bundle = DefaultBundle(argv[0]);
  file = AbsolutePath(file);
  bundle = AbsolutePath(bundle);
  methods = AbsolutePath(methods);
  root = AbsolutePath(root);
  if (actions.empty()) {
    std::string beside = file.size() > 4 && file.compare(file.size() - 4, 4, ".4dm") == 0 ? file.substr(0, file.size() - 4) : file;
    beside += ".actions";
    if (access(beside.c_str(), R_OK) == 0) actions = beside;
  }
  actions = AbsolutePath(actions);
  std::string actionText;
  if (!actions.empty() && !ReadFile(actions, &actionText)) {
    std::cerr << "tavlin-host: cannot read " << actions << "\n";
    return 2;
  }

  std::string source;
  if (!ReadFile(file, &source)) {
    std::cerr << "tavlin-host: cannot read " << file << "\n";
    return 2;
  }
  bool temporaryRoot = root.empty();
  if (temporaryRoot) {
    char pattern[] = "/tmp/tavlin-host-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::cerr << "tavlin-host: cannot make a temporary folder\n";
      return 2;
    }
    root = pattern;
  }
  const std::string database = temporaryRoot ? FolderOf(file) : root;

  int status = 0;
  {
    CUTF8Out buffer(std::cout);
    std::ostream echo(&buffer);
    tlhost::CHost host;
    host.SetVersion(version);
    host.SetEcho(&echo);
    host.SetLogging(false);  // nobody reads the call log of a run
    // Form windows move the media clock with the host's ticks.
    tlhost::FormScript(host).clock = [](long ticks) { TLQT_AdvanceClock(ticks); };
    if (!host.SetRoot(root)) {
      std::cerr << "tavlin-host: cannot use the root folder " << root << "\n";
      status = 2;
    } else if (!host.Load(bundle)) {
      std::cerr << "tavlin-host: " << host.LoadError() << "\n";
      status = 2;
    } else if (!methods.empty() && !LoadMethods(host, methods)) {
      std::cerr << "tavlin-host: cannot read the methods in " << methods << "\n";
      status = 2;
    } else if (chdir(database.c_str()) != 0) {
      std::cerr << "tavlin-host: cannot use the database folder " << database << "\n";
      status = 2;
    } else if (std::string why; !tlrunner::QueueActions(host, actionText, database, &why)) {
      std::cerr << "tavlin-host: " << actions << ":" << why << "\n";
      status = 2;
    } else {
      host.Init();
      std::string name = file.substr(file.find_last_of('/') + 1);
      if (host.Execute(tlhost::UTF8ToMacRoman(source), name) != 0) {
        echo.flush();
        std::cerr << "tavlin-host: " << tlhost::MacRomanToUTF8(host.StatementError()) << "\n";
        status = 1;
      }
      echo.flush();
      host.Shutdown();
      for (const std::string& problem : host.Problems())
        std::cerr << "tavlin-host: host noticed: " << tlhost::MacRomanToUTF8(problem) << "\n";
    }
    echo.flush();
  }
  if (temporaryRoot) nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return status;
}
