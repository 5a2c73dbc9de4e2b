// The command's progress line on a terminal: once an operation passes a
// second, "vexel: OP: pass N of M, P%" ("pass N" where the operation does not
// state its passes), or the note of the moment, on stderr, redrawn five
// times a second and cleared at the end.
#pragma once

#include <memory>
#include <string>

#include "host/ops/progress.h"

namespace vexel::host {

class ProgressLine {
 public:
  // Shows nothing unless `enabled` and stderr is a terminal.
  ProgressLine(std::string operation, bool enabled);
  ~ProgressLine();
  // What the sessions update; null when no line is shown.
  ops::Progress* progress();
  void note(const std::string& text);
  // Clears the line for good (before the closing report).
  void stop();

 private:
  struct Reporter;
  std::unique_ptr<Reporter> reporter_;
};

}  // namespace vexel::host
