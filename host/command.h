// Sub-commands of the `vexel` program register themselves here, so each area
// adds its own (`vexel bench blend`, `vexel run blur`) in a file of its own.
#pragma once

#include <string>
#include <vector>

namespace vexel::host {

using CommandArguments = std::vector<std::string>;
// Returns the process exit status; prints its own messages.
using CommandFunction = int (*)(const CommandArguments& arguments);

struct CommandRegistrar {
  CommandRegistrar(const char* verb, const char* topic, const char* summary, CommandFunction run);
  const char* verb;   // "bench", "run", ...
  const char* topic;  // "blend" for `vexel bench blend`; "" for a verb on its own
  const char* summary;
  CommandFunction run;
  CommandRegistrar* next;
};
const CommandRegistrar* FirstCommand();

// Removes "--bundle PATH" from the arguments and returns PATH, or the
// default bundle path when the option is not there.
std::string TakeBundlePath(CommandArguments& arguments);

// A one-line error on stderr: "vexel: message".
int Fail(const std::string& message);

}  // namespace vexel::host
