// The exit status of std::system: on Windows it is the program's exit code itself (-1 when the
// command could not be run).
#pragma once
#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) (status)
