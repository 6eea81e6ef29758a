// The actions file: one action a line, a word and its arguments, "#" starting a comment.
//
//   choose PATH            the next open dialog chooses PATH
//   save PATH [replacing]  the next save dialog saves as PATH (replacing an existing file)
//   cancel                 the next file dialog is cancelled
//   type VARIABLE TEXT     the person types TEXT into a form's VARIABLE (done with the next click)
//   click OBJECT [cancel]  the person clicks OBJECT of the next form dialog, which ends it
//                          (accepted, or cancelled with "cancel")
//   confirm OK|Cancel      the next confirmation is answered so
//   alert N                the next standard alert is answered with its button N
//
// and in the form windows DIALOG opens (points in the window's content, one step after another):
//   click H V [shift|option|command]   the person presses the mouse there
//   drag H1 V1 H2 V2       presses at H1 V1, moves along the line to H2 V2 with the button
//                          down and lets go there (the slider follows the mouse)
//   wait N                 N ticks pass (1/60 s each), idling every area
//   key KEY                a key to the area clicked last: a character, space, return, left,
//                          right, up, down, or #CODE
//   scroll DH DV           the form scrolls: every area moves by DH DV
//   resize OBJECT W H      the area OBJECT gets that size
//   edit undo|cut|copy|paste|clear|all   an Edit menu item for the area clicked last
//   activate, deactivate   the window comes to the front or goes behind
//   snapshot PATH          the window's pixels go to a PNG file
//   close                  the person closes the window
#include "Actions.h"

#include <ctype.h>

#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "Dialogs.h"
#include "Navigation.h"
#include "TavlinHost.h"

namespace tlrunner {
namespace {

struct CLine {
  std::string word, rest;  // rest: the arguments, leading blanks removed
};

std::string Absolute(const std::string& path, const std::string& folder) {
  if (!path.empty() && path[0] == '/') return path;
  return folder + "/" + path;
}

struct CQueuer {
  tlhost::CHost& host;
  const std::string& folder;
  std::vector<std::pair<std::string, std::string>> typed;  // waits for the next click

  bool Run(const CLine& line, std::string* error) {
    using Action = std::function<bool(const std::string&, std::string*)>;
    const std::map<std::string, Action> actions = {
        {"choose", [&](const std::string& a, std::string* e) {
           if (a.empty()) return Fail(e, "choose needs a path");
           TLNav_QueueChoosePath(Absolute(a, folder).c_str());
           return true;
         }},
        {"save", [&](const std::string& a, std::string* e) {
           std::string path = a;
           bool replacing = false;
           const std::string flag = " replacing";
           if (path.size() > flag.size() && path.compare(path.size() - flag.size(), flag.size(), flag) == 0) {
             replacing = true;
             path.resize(path.size() - flag.size());
           }
           if (path.empty()) return Fail(e, "save needs a path");
           std::string full = Absolute(path, folder);
           size_t slash = full.find_last_of('/');
           std::string name = tlhost::UTF8ToMacRoman(full.substr(slash + 1));
           TLNav_QueueSaveAs(full.substr(0, slash).c_str(), name.c_str(), replacing);
           return true;
         }},
        {"cancel", [&](const std::string& a, std::string* e) {
           if (!a.empty()) return Fail(e, "cancel takes nothing");
           TLNav_QueueCancel();
           return true;
         }},
        {"type", [&](const std::string& a, std::string* e) {
           size_t space = a.find(' ');
           if (space == std::string::npos || space == 0) return Fail(e, "type needs a variable and a text");
           typed.emplace_back(a.substr(0, space), a.substr(space + 1));
           return true;
         }},
        {"click", [&](const std::string& a, std::string* e) {
           if (!a.empty() && (isdigit((unsigned char)a[0]) || a[0] == '-')) return FormStep("click", a, e);
           std::istringstream words(a);
           std::string object, how;
           words >> object >> how;
           if (object.empty() || !(how.empty() || how == "cancel")) return Fail(e, "click needs an object and at most \"cancel\"");
           tlhost::CDialogStep step;
           step.object = object;
           step.done = true;
           step.cancelled = how == "cancel";
           auto values = typed;
           typed.clear();
           step.action = [values](tlhost::CHostDialog& dialog) {
             for (const auto& [variable, text] : values)
               if (tlhost::CVar* v = dialog.Variable(variable)) v->Set(tlhost::CValue::Text(tlhost::UTF8ToMacRoman(text)));
           };
           tlhost::Forms(host).QueueStep(step);
           return true;
         }},
        {"confirm", [&](const std::string& a, std::string* e) {
           if (a != "OK" && a != "Cancel") return Fail(e, "confirm needs OK or Cancel");
           host.QueueConfirmAnswer(a == "OK");
           return true;
         }},
        {"alert", [&](const std::string& a, std::string* e) {
           char* end = nullptr;
           long item = strtol(a.c_str(), &end, 10);
           if (a.empty() || *end != 0 || item < 1 || item > 32767) return Fail(e, "alert needs a button number");
           TLAlert_QueueAnswer((SInt16)item);
           return true;
         }},
    };
    static const char* const kFormWords[] = {"drag", "wait", "key", "scroll", "resize", "edit",
                                            "activate", "deactivate", "snapshot", "close"};
    for (const char* w : kFormWords)
      if (line.word == w) return FormStep(line.word, line.rest, error);
    auto found = actions.find(line.word);
    if (found == actions.end()) return Fail(error, "unknown action \"" + line.word + "\"");
    return found->second(line.rest, error);
  }

  // A step of a person's use of a form window.
  bool FormStep(const std::string& word, const std::string& a, std::string* e) {
    tlhost::CFormAction step;
    std::istringstream words(a);
    auto numbers = [&](int n, long* out[]) {
      for (int i = 0; i < n; ++i)
        if (!(words >> *out[i])) return false;
      return true;
    };
    std::string extra;
    if (word == "click") {
      step.verb = tlhost::CFormAction::kClick;
      long* out[] = {&step.a, &step.b};
      if (!numbers(2, out)) return Fail(e, "click needs a point");
      if (words >> extra) {
        static const std::map<std::string, uint16_t> kModifiers = {{"shift", 0x0200}, {"option", 0x0800}, {"command", 0x0100}};
        auto m = kModifiers.find(extra);
        if (m == kModifiers.end()) return Fail(e, "click takes shift, option or command");
        step.modifiers = m->second;
      }
    } else if (word == "drag") {
      step.verb = tlhost::CFormAction::kDrag;
      long* out[] = {&step.a, &step.b, &step.c, &step.d};
      if (!numbers(4, out)) return Fail(e, "drag needs two points");
    } else if (word == "wait") {
      step.verb = tlhost::CFormAction::kWait;
      long* out[] = {&step.a};
      if (!numbers(1, out) || step.a < 0 || step.a > 36000) return Fail(e, "wait needs a number of ticks (0 to 36000)");
    } else if (word == "key") {
      step.verb = tlhost::CFormAction::kKey;
      static const std::map<std::string, long> kKeys = {{"space", ' '}, {"return", 13}, {"left", 28},
                                                        {"right", 29}, {"up", 30},      {"down", 31}};
      auto k = kKeys.find(a);
      if (k != kKeys.end())
        step.a = k->second;
      else if (a.size() > 1 && a[0] == '#')
        step.a = strtol(a.c_str() + 1, nullptr, 10) & 0xFF;
      else if (a.size() == 1)
        step.a = (unsigned char)a[0];
      else
        return Fail(e, "key needs a character, a key name or #CODE");
      words.str("");
    } else if (word == "scroll") {
      step.verb = tlhost::CFormAction::kScroll;
      long* out[] = {&step.a, &step.b};
      if (!numbers(2, out)) return Fail(e, "scroll needs an offset");
    } else if (word == "resize") {
      step.verb = tlhost::CFormAction::kResize;
      long* out[] = {&step.a, &step.b};
      if (!(words >> step.path) || !numbers(2, out) || step.a < 0 || step.b < 0) return Fail(e, "resize needs an object and a size");
    } else if (word == "edit") {
      step.verb = tlhost::CFormAction::kEdit;
      static const std::map<std::string, long> kItems = {{"undo", 30}, {"cut", 31},   {"copy", 32},
                                                         {"paste", 33}, {"clear", 34}, {"all", 35}};
      auto i = kItems.find(a);
      if (i == kItems.end()) return Fail(e, "edit needs undo, cut, copy, paste, clear or all");
      step.a = i->second;
      words.str("");
    } else if (word == "activate" || word == "deactivate" || word == "close") {
      step.verb = word == "activate" ? tlhost::CFormAction::kActivate
                  : word == "close"  ? tlhost::CFormAction::kClose
                                     : tlhost::CFormAction::kDeactivate;
    } else if (word == "snapshot") {
      step.verb = tlhost::CFormAction::kSnapshot;
      if (a.empty()) return Fail(e, "snapshot needs a path");
      step.path = Absolute(a, folder);
      words.str("");
    }
    if (words >> extra) return Fail(e, word + " takes no more arguments");
    tlhost::FormScript(host).steps.push_back(step);
    return true;
  }

  static bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
  }
};

}  // namespace

bool QueueActions(tlhost::CHost& host, const std::string& text, const std::string& databaseFolder,
                  std::string* error) {
  CQueuer queuer{host, databaseFolder, {}};
  std::istringstream lines(text);
  std::string raw;
  for (int number = 1; std::getline(lines, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') continue;
    CLine line;
    size_t space = raw.find_first_of(" \t", start);
    line.word = raw.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (space != std::string::npos) {
      size_t argument = raw.find_first_not_of(" \t", space);
      if (argument != std::string::npos) line.rest = raw.substr(argument);
    }
    while (!line.rest.empty() && (line.rest.back() == ' ' || line.rest.back() == '\t')) line.rest.pop_back();
    std::string why;
    if (!queuer.Run(line, &why)) {
      *error = std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace tlrunner
