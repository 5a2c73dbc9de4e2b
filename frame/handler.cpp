// The fault handler: turns a stray 16-byte vector load that starts in the
// first 16 bytes of an unmapped page into filler instead of a crash.
#include <cstring>

#include "frame/frame.h"

namespace vexel {

namespace {

// Both made from a null routine, so they compare equal until a handler of
// ours replaces one that was there before.
ExceptionHandlerUPP sOldHandler = NewExceptionHandlerUPP(nullptr);
ExceptionHandlerUPP sNULLHandler = NewExceptionHandlerUPP(nullptr);
bool sInstalled = false;

constexpr uint32_t kIndexedVectorLoadMask = 0xFC0007FF;
constexpr uint32_t kIndexedVectorLoad = 0x7C0000CE;
constexpr uint32_t kFiller = 0x7FFFDEAD;

int32_t decline(ExceptionInformation* info) {
  if (sOldHandler == sNULLHandler) return -1;
  return InvokeExceptionHandlerUPP(info, sOldHandler);
}

}  // namespace

int32_t aHandler(ExceptionInformation* info) {
  ExceptionMachineState* state = info->machineState;
  // Only a fault within the first 16 bytes of a 4096-byte page.
  if ((static_cast<uint32_t>(state->dataAddress) & 0xFF0) != 0) return decline(info);
  if (info->kind != kAccessException) return decline(info);
  // The program counter is a native address here.
  uint32_t instruction;
  std::memcpy(&instruction, reinterpret_cast<const void*>(static_cast<uintptr_t>(state->programCounter)), 4);
  if ((instruction & kIndexedVectorLoadMask) != kIndexedVectorLoad) return decline(info);
  uint32_t target = (instruction >> 21) & 31;
  for (int word = 0; word < 4; ++word) std::memcpy(&info->vectorImage->registers[target][4 * word], &kFiller, 4);
  state->programCounter += 4;
  return 0;
}

void InstallFaultHandler() {
  ExceptionHandlerUPP previous = InstallExceptionHandler(NewExceptionHandlerUPP(aHandler));
  // A second initialise must not chain our handler to itself.
  if (!sInstalled) sOldHandler = previous;
  sInstalled = true;
}

void RemoveFaultHandler() {
  ExceptionHandlerUPP handler = NewExceptionHandlerUPP(aHandler);
  DisposeExceptionHandlerUPP(handler);
  // Put back what was there before, so nothing of ours stays registered once
  // the bundle is unloaded; leave a handler installed since then alone.
  if (sInstalled && InstalledExceptionHandler() == handler) InstallExceptionHandler(sOldHandler);
  sInstalled = false;
}

}  // namespace vexel
