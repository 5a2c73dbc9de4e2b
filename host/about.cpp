/*
 * Plays the host's side of the about box. A bundle called with the about record finds the basic
 * suite there, acquires the view suite by name and version, and has slot 9 turn resource text into
 * a dialog that it later disposes of through the dialog's own callback. Each step bumps a counter
 * in one shared record.
 */
#include "host/about.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/bundle.h"
#include "host/command.h"
#include "vexel/dialog.h"

namespace vexel::host {

namespace {

AboutServices sAbout;
constexpr const char* kViewSuiteName = "OS Direct Tessera Suite";
constexpr int32_t kViewSuiteVersion = 3;

// Owns the strings that the embedded dialog points at, so the two must live and die together.
struct HostDialog {
  VexelDialog dialog;
  std::string title;
  std::vector<std::string> lineText;
  std::vector<const char*> lines;
};

// Frees the whole HostDialog through hostData, so the dialog and its strings are invalid
// afterwards.
void disposeDialog(VexelDialog* dialog) {
  ++sAbout.dialogsDisposed;
  delete static_cast<HostDialog*>(dialog->hostData);
}

// View suite slot 9: the resource's text, title first, then one line per item.
VexelDialog* newDialogFromResource(char** locked) {
  if (locked == nullptr || *locked == nullptr) return nullptr;
  auto* d = new HostDialog;
  std::string text(*locked);
  size_t start = 0;
  bool first = true;
  // Using <= keeps an empty last line: "A\n" gives title A and one empty item, and empty text
  // gives just an empty title.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (first)
      d->title = line;
    else
      d->lineText.push_back(line);
    first = false;
    start = end + 1;
  }
  // Pointers are taken only once lineText is complete, as growing the vector could move the
  // strings.
  for (const std::string& line : d->lineText) d->lines.push_back(line.c_str());
  d->dialog = {kVexelDialogSignature, d->title.c_str(), static_cast<int32_t>(d->lines.size()),
               d->lines.data(),       &disposeDialog,   d};
  ++sAbout.dialogsMade;
  return &d->dialog;
}

void* sViewSuite[16] = {};

// A refusal returns -1 and leaves *suite untouched; the version must match exactly.
int32_t acquireSuite(const char* name, int32_t version, void** suite) {
  if (!sAbout.viewSuiteAvailable || std::strcmp(name, kViewSuiteName) != 0 || version != kViewSuiteVersion) return -1;
  sViewSuite[9] = reinterpret_cast<void*>(&newDialogFromResource);
  *suite = sViewSuite;
  ++sAbout.acquisitions;
  return 0;
}

int32_t releaseSuite(const char*, int32_t) {
  ++sAbout.releases;
  return 0;
}

void* sBasicSuite[8] = {reinterpret_cast<void*>(&acquireSuite), reinterpret_cast<void*>(&releaseSuite)};
AboutRecord sAboutRecord = {0, sBasicSuite};

int runAbout(const CommandArguments& arguments) {
  // The arguments are const, so the bundle option is taken out of a copy; anything left over is an
  // error.
  CommandArguments rest = arguments;
  std::string path = TakeBundlePath(rest);
  if (!rest.empty()) return Fail("about: unknown option '" + rest[0] + "'");
  std::string error;
  auto bundle = Bundle::Open(path, false, &error);
  if (!bundle) return Fail(error);
  int16_t result = bundle->call(kVexelSelectorAbout, HostAboutRecord());
  if (result != 0) return Fail("about: the bundle answered " + std::to_string(result));
  return 0;
}

CommandRegistrar sAboutCommand("about", "",
                               "show the about box (click, Return or Enter: OK; Escape or Alt+.: cancel; "
                               "$VEXEL_ABOUT_EVENTS scripts it)",
                               runAbout);

}  // namespace

AboutServices& About() { return sAbout; }
AboutRecord* HostAboutRecord() { return &sAboutRecord; }

}  // namespace vexel::host
