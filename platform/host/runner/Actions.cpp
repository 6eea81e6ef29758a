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
#include "Actions.h"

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
    auto found = actions.find(line.word);
    if (found == actions.end()) return Fail(error, "unknown action \"" + line.word + "\"");
    return found->second(line.rest, error);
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
