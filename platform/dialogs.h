// Our stand-ins for the resource, dialog, window, drawing and event calls the
// about box makes. The dialog is drawn as a framed box on standard output;
// events come from a script (tests), from $VEXEL_ABOUT_EVENTS, or from the
// terminal (Return, Enter, Escape, Alt+. for command-period, a mouse click).
#pragma once

#include <cstdint>
#include <vector>

#include "vexel/dialog.h"

namespace vexel {

// ---- resources
using Handle = char**;
Handle GetResource(uint32_t type, int16_t id);
void HLock(Handle handle);
void HUnlock(Handle handle);
void ReleaseResource(Handle handle);

// ---- events
constexpr uint16_t kNullEvent = 0;
constexpr uint16_t kMouseDown = 1;
constexpr uint16_t kMouseUp = 2;
constexpr uint16_t kKeyDown = 3;
constexpr uint16_t kKeyUp = 4;
constexpr uint16_t kAutoKey = 5;
constexpr uint16_t kCommandKey = 0x100;

struct EventRecord {
  uint16_t what;
  uint32_t message;  // key events: the character in the low byte
  uint32_t when;
  int16_t whereV, whereH;
  uint16_t modifiers;
};

// Events for the next modal loops, in order (tests). Once a script or the
// environment's list runs out, the box is dismissed as if cancelled, so a
// loop without a person at it never hangs.
void SetScriptedEvents(const std::vector<EventRecord>& events);
// Parses "mouse-up", "return", "enter", "escape", "command-period",
// "period", "key:N" separated by commas or blanks.
std::vector<EventRecord> ParseEventScript(const char* text);

// ---- dialogs, windows, ports
using DialogPtr = VexelDialog*;
using WindowPtr = VexelDialog*;
using GrafPtr = void*;
using ModalFilterProcPtr = bool (*)(DialogPtr dialog, EventRecord* event, int16_t* itemHit);
using ModalFilterUPP = ModalFilterProcPtr;

ModalFilterUPP NewModalFilterUPP(ModalFilterProcPtr routine);
void DisposeModalFilterUPP(ModalFilterUPP filter);
WindowPtr GetDialogWindow(DialogPtr dialog);
void ShowWindow(WindowPtr window);
void SelectWindow(WindowPtr window);
void DrawDialog(DialogPtr dialog);
void InitCursor();
void ModalDialog(ModalFilterUPP filter, int16_t* itemHit);
void DisposeDialog(DialogPtr dialog);
void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
GrafPtr GetDialogPort(DialogPtr dialog);

// What the stand-ins saw, for tests.
struct DialogActivity {
  int shown = 0, drawn = 0, disposed = 0, cursorResets = 0, modalCalls = 0;
  GrafPtr port = nullptr;
};
DialogActivity& Activity();

}  // namespace vexel
