// The about box: a modal dialog built by the host's dialog view suite from
// our "Tsra" 16000 resource.
#include "frame/frame.h"
#include "platform/dialogs.h"

namespace vexel {

// Name and version identify a suite both when it is acquired and when it is released; receiver is
// the address of the global that gets the suite pointer.
struct PrivateSuiteEntry {
  const char* name;
  int16_t version;
  void*** receiver;
};

void** sOSDTesseras = nullptr;
// Set once the acquire succeeds. While it is 0, no dialog is created and nothing is released.
uint8_t gZSuitesAcquired = 0;

const PrivateSuiteEntry gPrivateSuiteList[] = {
    {"OS Direct Tessera Suite", 3, &sOSDTesseras},
};

namespace {

constexpr uint32_t kDialogResourceType = FourChars("Tsra");
constexpr int16_t kOkItem = 1;
constexpr int16_t kCancelItem = 2;

using AcquireSuite = int32_t(const char* name, int32_t version, void** suite);
using ReleaseSuite = int32_t(const char* name, int32_t version);
using NewDialogFromResource = VexelDialog*(char** lockedResource);

}  // namespace

// Must succeed before PIDMNewResDialog can build anything. The caller treats any nonzero result as
// an unavailable suite, including the -1 for a null basic suite.
int16_t InitializePITesseraDialogs(void** basicSuite) {
  sOSDTesseras = nullptr;
  if (basicSuite == nullptr) return -1;
  const PrivateSuiteEntry& entry = gPrivateSuiteList[0];
  auto* acquire = SuiteRoutine<AcquireSuite>(basicSuite, 0);
  int16_t result = acquire(entry.name, entry.version, reinterpret_cast<void**>(entry.receiver)) != 0
                       ? kVexelDialogSuiteUnavailable
                       : kVexelNoError;
  if (result == kVexelNoError) gZSuitesAcquired = 1;
  return result;
}

void DeinitializePITesseraDialogs(void** basicSuite) {
  if (!gZSuitesAcquired || basicSuite == nullptr) return;
  auto* release = SuiteRoutine<ReleaseSuite>(basicSuite, 1);
  for (const PrivateSuiteEntry& entry : gPrivateSuiteList)
    if (*entry.receiver != nullptr) release(entry.name, entry.version);
}

// Returns null when the suite was not acquired or the resource is not found. The handle stays
// locked while the suite routine works from it, so the block cannot move, and it is released on
// success and failure alike.
DialogPtr PIDMNewResDialog(int16_t resourceNumber) {
  if (!gZSuitesAcquired) return nullptr;
  Handle resource = GetResource(kDialogResourceType, resourceNumber);
  if (resource == nullptr) return nullptr;
  HLock(resource);
  DialogPtr dialog = sOSDTesseras != nullptr ? SuiteRoutine<NewDialogFromResource>(sOSDTesseras, 9)(resource) : nullptr;
  HUnlock(resource);
  ReleaseResource(resource);
  return dialog;
}

// Returning true ends the current ModalDialog call with itemHit; returning false leaves the event
// to the dialog's normal handling. A mouse-up anywhere counts as OK, since its position is not
// tested.
bool AboutDlgFilterProc(DialogPtr dialog, EventRecord* event, int16_t* itemHit) {
  GrafPtr saved;
  GetPort(&saved);
  SetPort(GetDialogPort(dialog));
  int16_t hit = 0;
  if (event->what == kMouseUp) {
    hit = kOkItem;
  } else if (event->what == kKeyDown || event->what == kAutoKey) {
    // The low byte of the message is the character code: 3 is Enter, 13 Return and 27 Escape. A
    // full stop cancels only with the Command key held.
    uint8_t character = static_cast<uint8_t>(event->message & 0xFF);
    if (character == 3 || character == 13)
      hit = kOkItem;
    else if (character == 27 || (character == '.' && (event->modifiers & kCommandKey)))
      hit = kCancelItem;
  }
  if (hit != 0) {
    *itemHit = hit;
    // Both return paths must restore the port saved at the top, or later drawing would go to the
    // dialog's port.
    SetPort(saved);
    event->what = kNullEvent;
    return true;
  }
  InitCursor();
  SetPort(saved);
  return false;
}

void DoAboutBox(int16_t resourceNumber) {
  ModalFilterUPP filter = NewModalFilterUPP(AboutDlgFilterProc);
  if (DialogPtr dialog = PIDMNewResDialog(resourceNumber)) {
    ShowWindow(GetDialogWindow(dialog));
    SelectWindow(GetDialogWindow(dialog));
    DrawDialog(dialog);
    InitCursor();
    int16_t itemHit = 0;
    // Other items, such as a click on plain text, keep the dialog open; only items 1 and 2 leave
    // the loop.
    do {
      ModalDialog(filter, &itemHit);
    } while (itemHit != kOkItem && itemHit != kCancelItem);
    DisposeDialog(dialog);
  }
  DisposeModalFilterUPP(filter);
}

}  // namespace vexel
