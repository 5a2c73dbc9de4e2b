// Sobel edge magnitude.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

Image runEdges(Session& session, const OperationInputs& inputs, const OptionValues&) {
  RequireEightBit(session, inputs.in);
  // The Sobel filter maps its magnitudes through a table (filter parameter 1)
  // with the memory suite's lookup.
  session.require({{kFilter, kVexelFilterSlotSetFilterParameters},
                   {kFilter, kVexelFilterSlotSobelRect},
                   {kMemory, kVexelMemorySlotMapRect8bit}});
  static uint8_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
  SetFilterParameters(session, reinterpret_cast<intptr_t>(identity), 0, 0);
  return RunFixed(session, inputs, kVexelFilterSlotSobelRect);
}

}  // namespace

// Alpha is kept: the edges of a coverage plane would make the result
// transparent everywhere but along the outlines.
const Operation& EdgesOperation() {
  static const Operation operation = {"edges",
                                      "Sobel edge magnitude (filter slots 0, 9)",
                                      {},
                                      nullptr,
                                      false,
                                      false,
                                      runEdges,
                                      true,
                                      AlphaRule::kUntouched,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
