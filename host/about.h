// The host's basic suite (acquire and release other suites by name) and its
// dialog view suite, which the about box uses.
#pragma once

#include <cstdint>

#include "vexel/vexel.h"

namespace vexel::host {

struct AboutServices {
  bool viewSuiteAvailable = true;
  int acquisitions = 0, releases = 0, dialogsMade = 0, dialogsDisposed = 0;
};
AboutServices& About();

// An about record whose basic suite is the host's.
AboutRecord* HostAboutRecord();

}  // namespace vexel::host
