/*
 * Keeps one process-wide fault handler in an atomic slot and passes raised faults to it; a
 * replaced handler is called only if its successor does so.
 */
#include "platform/exceptions.h"

#include <atomic>

namespace vexel {

namespace {
std::atomic<ExceptionHandlerUPP> sInstalledHandler{nullptr};
}

ExceptionHandlerUPP NewExceptionHandlerUPP(ExceptionHandlerProcPtr routine) { return routine; }

void DisposeExceptionHandlerUPP(ExceptionHandlerUPP) {}

int32_t InvokeExceptionHandlerUPP(ExceptionInformation* info, ExceptionHandlerUPP handler) {
  return handler != nullptr ? handler(info) : -1;
}

// Swapping in one step gives two threads installing at once the handler each really replaced.
ExceptionHandlerUPP InstallExceptionHandler(ExceptionHandlerUPP handler) { return sInstalledHandler.exchange(handler); }

ExceptionHandlerUPP InstalledExceptionHandler() { return sInstalledHandler.load(); }

int32_t RaiseException(ExceptionInformation* info) { return InvokeExceptionHandlerUPP(info, sInstalledHandler.load()); }

}  // namespace vexel
