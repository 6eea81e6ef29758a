// What a person does while a method runs: the runner reads it from an actions file beside the
// method and queues each answer before the method starts, so that dialogs the method opens are
// answered as a person would answer them.
#pragma once
#include <string>

namespace tlhost {
class CHost;
}

namespace tlrunner {

// Queues the actions of `text` (one per line, see the runner's README) on `host`. Paths in it are
// taken relative to `databaseFolder` (a POSIX folder). On a line it cannot read it returns false
// with `error` set to "LINE: what is wrong", having queued the lines before it.
bool QueueActions(tlhost::CHost& host, const std::string& text, const std::string& databaseFolder,
                  std::string* error);

}  // namespace tlrunner
