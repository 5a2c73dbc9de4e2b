// The bundle's entry point. Kept apart from the rest of the frame: test
// programs link the frame in-process and have a `main` of their own.
#include "frame/frame.h"

extern "C" __attribute__((visibility("default"))) void vexelEntry(int16_t selector, void* record, void* data,
                                                                  int16_t* result) __asm__("main");
extern "C" void vexelEntry(int16_t selector, void* record, void* data, int16_t* result) {
  vexel::MainDispatch(selector, record, data, result);
}
