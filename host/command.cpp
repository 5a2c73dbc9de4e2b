#include "host/command.h"

#include <cstdio>

namespace vexel::host {

namespace {
CommandRegistrar* sFirstCommand = nullptr;
}

CommandRegistrar::CommandRegistrar(const char* v, const char* t, const char* s, CommandFunction r)
    : verb(v), topic(t), summary(s), run(r), next(sFirstCommand) {
  sFirstCommand = this;
}

const CommandRegistrar* FirstCommand() { return sFirstCommand; }

int Fail(const std::string& message) {
  std::fprintf(stderr, "vexel: %s\n", message.c_str());
  return 2;
}

}  // namespace vexel::host
