// The `vexel` command: a host stand-in that loads build/vexel.so and drives it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/command.h"
#include "vexel/version.h"

namespace {

void printHelp() {
  std::printf(
      "usage: vexel COMMAND [ARGUMENTS]\n\n"
      "Loads the vexel bundle (vexel.so beside this program, or $VEXEL_BUNDLE) the way\n"
      "a host does and runs it.\n\ncommands:\n");
  // The commands register themselves in link order; list them by name.
  std::vector<std::pair<std::string, const char*>> commands;
  for (auto* c = vexel::host::FirstCommand(); c != nullptr; c = c->next)
    commands.emplace_back(std::string(c->verb) + (*c->topic ? std::string(" ") + c->topic : ""), c->summary);
  std::sort(commands.begin(), commands.end());
  for (const auto& [name, summary] : commands) std::printf("  %-16s %s\n", name.c_str(), summary);
  std::printf("  %-16s %s\n", "--help", "this text");
  std::printf("  %-16s %s\n", "--version", "the version of the command and the bundle");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexel::host;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    printHelp();
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("vexel %s\n", VEXEL_VERSION);
    return 0;
  }
  std::string verb = argv[1];
  std::string topic = argc > 2 ? argv[2] : "";
  // A verb with topics (`bench blend`) matches on both; a plain verb on its own.
  const CommandRegistrar* plain = nullptr;
  bool verbKnown = false;
  for (auto* c = FirstCommand(); c != nullptr; c = c->next) {
    if (verb != c->verb) continue;
    verbKnown = true;
    if (*c->topic && topic == c->topic) return c->run(CommandArguments(argv + 3, argv + argc));
    if (!*c->topic) plain = c;
  }
  if (plain) return plain->run(CommandArguments(argv + 2, argv + argc));
  if (verbKnown) return Fail(verb + ": unknown topic '" + topic + "' (try vexel --help)");
  return Fail("unknown command '" + verb + "' (try vexel --help)");
}
