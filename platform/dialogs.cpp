/*
 * Runs a modal box on a text terminal and hands out bundle data through a small table of handles.
 * DrawDialog prints the box and records it as the front dialog; a ModalDialog call then takes one
 * event from nextEvent and offers it, with that dialog, to the filter, so drawing has to come
 * before the modal loop. nextEvent prefers a script to the terminal and falls back to Escape. The
 * script, the counters, the port and the front dialog are file-level state without locking, so
 * calls belong on one thread.
 */
#include "platform/dialogs.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/resources.h"

namespace vexel {

// ---- resources

namespace {

// A Handle is the address of `data`, and HLock and HUnlock cast it back to the whole slot, so
// `data` must stay the first member. A null `data` marks the slot as free.
struct LoadedResource {
  char* data;  // what the handle points at
  int locks;
};
LoadedResource sLoaded[4];

}  // namespace

// A successful call takes a fresh slot even for a resource already loaded, so a fifth handle with
// none released gets null, just as an unknown type or id does.
Handle GetResource(uint32_t type, int16_t id) {
  for (const BundleResource* r = kBundleResources; r->data != nullptr; ++r) {
    if (r->type != type || r->id != id) continue;
    for (LoadedResource& slot : sLoaded) {
      if (slot.data == nullptr) {
        slot.data = const_cast<char*>(r->data);
        slot.locks = 0;
        return &slot.data;
      }
    }
    return nullptr;
  }
  return nullptr;
}

void HLock(Handle handle) {
  if (handle != nullptr) ++reinterpret_cast<LoadedResource*>(handle)->locks;
}
void HUnlock(Handle handle) {
  if (handle != nullptr) --reinterpret_cast<LoadedResource*>(handle)->locks;
}
void ReleaseResource(Handle handle) {
  // Nulling `data` through the handle frees the slot whatever its lock count; GetResource zeroes
  // the count on reuse.
  if (handle != nullptr) *handle = nullptr;
}

// ---- events

namespace {

std::vector<EventRecord> sScript;
size_t sScriptNext = 0;
bool sScripted = false;

EventRecord key(uint8_t character, uint16_t modifiers = 0) { return {kKeyDown, character, 0, 0, 0, modifiers}; }

// Reads one event from the terminal in raw mode: keys as themselves, Alt+.
// (Escape then '.') as command-period, an xterm mouse release as mouse-up.
bool terminalEvent(EventRecord* event) {
  int in = STDIN_FILENO;
  if (!::isatty(in)) return false;
  termios saved;
  if (::tcgetattr(in, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With ICRNL left on, the terminal driver would turn Return's 13 into 10.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(in, TCSANOW, &raw);
  std::fputs("\033[?1000h", stdout);  // report mouse buttons
  // The request must leave the stdio buffer before the read below blocks, or clicks would not be
  // reported.
  std::fflush(stdout);
  unsigned char c = 0;
  bool got = ::read(in, &c, 1) == 1;
  if (got && c == 27) {
    // An escape sequence follows within a moment, or it was the Escape key.
    raw.c_cc[VMIN] = 0;
    // VTIME counts tenths of a second: with VMIN at 0 the next read gives up after 0.1 s and
    // returns 0, which falls through to the plain Escape key.
    raw.c_cc[VTIME] = 1;
    ::tcsetattr(in, TCSANOW, &raw);
    // A mouse report fills this with '[', 'M', button, column, row. Column and row count from 1
    // with 32 added, so 33 is subtracted: a column byte of 43 becomes 10.
    unsigned char next[5] = {};
    ssize_t n = ::read(in, next, 1);
    if (n == 1 && next[0] == '.') {
      *event = key('.', kCommandKey);
    } else if (n == 1 && next[0] == '[' && ::read(in, next + 1, 1) == 1 && next[1] == 'M' &&
               ::read(in, next + 2, 3) == 3) {
      // Button byte 3 (after the 32 offset) is a release.
      *event = {static_cast<uint16_t>((next[2] & 3) == 3 ? kMouseUp : kMouseDown),
                0,
                0,
                static_cast<int16_t>(next[4] - 33),
                static_cast<int16_t>(next[3] - 33),
                0};
    } else if (n == 1 && next[0] == 'O' && ::read(in, next + 1, 1) == 1 && next[1] == 'M') {
      *event = key(3);  // keypad Enter
    } else {
      *event = key(27);
    }
  } else if (got) {
    *event = key(c == '\n' ? 13 : c);
  }
  std::fputs("\033[?1000l", stdout);
  std::fflush(stdout);
  ::tcsetattr(in, TCSANOW, &saved);
  return got;
}

// sScripted stays set once set, so the environment is parsed at most once, and a list given
// earlier to SetScriptedEvents wins over it.
void nextEvent(EventRecord* event) {
  if (!sScripted) {
    if (const char* text = std::getenv("VEXEL_ABOUT_EVENTS")) {
      sScript = ParseEventScript(text);
      sScriptNext = 0;
      sScripted = true;
    }
  }
  if (sScripted) {
    // A finished script closes the box as a cancel would.
    *event = sScriptNext < sScript.size() ? sScript[sScriptNext++] : key(27);
    return;
  }
  if (!terminalEvent(event)) *event = key(27);
}

}  // namespace

void SetScriptedEvents(const std::vector<EventRecord>& events) {
  sScript = events;
  sScriptNext = 0;
  sScripted = true;
}

std::vector<EventRecord> ParseEventScript(const char* text) {
  std::vector<EventRecord> events;
  std::string word;
  // An unknown word still yields a null event, and so uses up one ModalDialog call. key:N keeps
  // the low 8 bits: key:65 is 'A', key:300 becomes 44.
  auto flush = [&] {
    if (word.empty()) return;
    if (word == "mouse-up")
      events.push_back({kMouseUp, 0, 0, 0, 0, 0});
    else if (word == "mouse-down")
      events.push_back({kMouseDown, 0, 0, 0, 0, 0});
    else if (word == "return")
      events.push_back(key(13));
    else if (word == "enter")
      events.push_back(key(3));
    else if (word == "escape")
      events.push_back(key(27));
    else if (word == "command-period")
      events.push_back(key('.', kCommandKey));
    else if (word == "period")
      events.push_back(key('.'));
    else if (word.rfind("key:", 0) == 0)
      events.push_back(key(static_cast<uint8_t>(std::atoi(word.c_str() + 4))));
    else
      events.push_back({kNullEvent, 0, 0, 0, 0, 0});
    word.clear();
  };
  for (const char* p = text; *p; ++p) {
    if (*p == ',' || *p == ' ')
      flush();
    else
      word += *p;
  }
  // The last word has no separator after it to trigger the flush.
  flush();
  return events;
}

// ---- dialogs

namespace {
DialogActivity sActivity;
}

DialogActivity& Activity() { return sActivity; }

ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr routine) { return routine; }
void DisposeModalFilterUPP(ModalFilterUPP) {}
WindowPtr GetDialogWindow(DialogPtr dialog) { return dialog; }
void ShowWindow(WindowPtr) { ++sActivity.shown; }
void SelectWindow(WindowPtr) {}
void InitCursor() { ++sActivity.cursorResets; }
void GetPort(GrafPtr* port) { *port = sActivity.port; }
void SetPort(GrafPtr port) { sActivity.port = port; }
GrafPtr GetDialogPort(DialogPtr dialog) { return dialog; }

namespace sModal {
DialogPtr front = nullptr;
}

void DrawDialog(DialogPtr dialog) {
  ++sActivity.drawn;
  sModal::front = dialog;
  size_t width = std::strlen(dialog->title);
  for (int32_t i = 0; i < dialog->lineCount; ++i) width = std::max(width, std::strlen(dialog->lines[i]));
  // Two more dashes than the text width cover the blanks inside the bars: a longest line of 12
  // bytes gives 14 dashes.
  std::string rule(width + 2, '-');
  std::printf("+%s+\n| %-*s |\n+%s+\n", rule.c_str(), static_cast<int>(width), dialog->title, rule.c_str());
  for (int32_t i = 0; i < dialog->lineCount; ++i) std::printf("| %-*s |\n", static_cast<int>(width), dialog->lines[i]);
  std::printf("+%s+\n", rule.c_str());
  std::fflush(stdout);
}

// Handles one event per call and leaves *itemHit at 0 unless the filter sets it, so the caller
// loops until it sees a nonzero item.
void ModalDialog(ModalFilterUPP filter, int16_t* itemHit) {
  ++sActivity.modalCalls;
  *itemHit = 0;
  EventRecord event;
  nextEvent(&event);
  if (filter != nullptr && filter(sModal::front, &event, itemHit)) return;
  // Standard handling: nothing in the box reacts to other events.
}

void DisposeDialog(DialogPtr dialog) {
  ++sActivity.disposed;
  // Forgotten before the dialog's own callback runs, so a later ModalDialog cannot pass the filter
  // a disposed dialog.
  if (sModal::front == dialog) sModal::front = nullptr;
  if (dialog != nullptr && dialog->dispose != nullptr) dialog->dispose(dialog);
}

}  // namespace vexel
