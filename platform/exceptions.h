// Our stand-in for the operating system's exception manager: a process-wide
// chain of handlers that a fault is offered to, and the record that describes
// the fault (machine state and vector register image).
#pragma once

#include <cstdint>

namespace vexel {

constexpr uint32_t kAccessException = 3;  // memory access fault

struct ExceptionMachineState {
  uint64_t programCounter;
  uint64_t dataAddress;
};

struct ExceptionVectorImage {
  uint8_t registers[32][16];  // register n at byte 16*n
};

struct ExceptionInformation {
  uint32_t kind;
  ExceptionMachineState* machineState;
  ExceptionVectorImage* vectorImage;
};

using ExceptionHandlerProcPtr = int32_t (*)(ExceptionInformation*);
using ExceptionHandlerUPP = ExceptionHandlerProcPtr;

ExceptionHandlerUPP NewExceptionHandlerUPP(ExceptionHandlerProcPtr routine);
void DisposeExceptionHandlerUPP(ExceptionHandlerUPP handler);
int32_t InvokeExceptionHandlerUPP(ExceptionInformation* info, ExceptionHandlerUPP handler);
// Installs `handler` and returns the one it replaces.
ExceptionHandlerUPP InstallExceptionHandler(ExceptionHandlerUPP handler);
// The handler now installed.
ExceptionHandlerUPP InstalledExceptionHandler();

// Offers a fault to the installed handler: 0 when it resumed the thread,
// its nonzero code (or -1 with no handler) when it declined.
int32_t RaiseException(ExceptionInformation* info);

}  // namespace vexel
