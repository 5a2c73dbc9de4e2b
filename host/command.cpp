/*
 * Keeps the linked list of sub-commands that static CommandRegistrar objects build as they are
 * constructed, and holds small helpers for the commands' arguments and errors.
 */
#include "host/command.h"

#include <cstdio>

#include "host/bundle.h"

namespace vexel::host {

namespace {
// Null before any constructor runs, so registrars in other files may run in any order.
CommandRegistrar* sFirstCommand = nullptr;
}

CommandRegistrar::CommandRegistrar(const char* v, const char* t, const char* s, CommandFunction r)
    : verb(v), topic(t), summary(s), run(r), next(sFirstCommand) {
  sFirstCommand = this;
}

const CommandRegistrar* FirstCommand() { return sFirstCommand; }

std::string TakeBundlePath(CommandArguments& arguments) {
  std::string path = DefaultBundlePath();
  // A trailing "--bundle" with no value is left in the arguments, and only the first complete pair
  // is removed.
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--bundle") {
      path = arguments[i + 1];
      arguments.erase(arguments.begin() + static_cast<long>(i), arguments.begin() + static_cast<long>(i) + 2);
      break;
    }
  }
  return path;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vexel: %s\n", message.c_str());
  return 2;
}

}  // namespace vexel::host
