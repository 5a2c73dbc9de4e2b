// The fixed 3x3 filters: blur, blur more, sharpen, sharpen more.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

// Shared with the edge operation, hence outside the unnamed namespace. It sets no filter
// parameters: a caller whose slot reads them must set them before calling, as runEdges does.
Image RunFixed(Session& session, const OperationInputs& inputs, int slot) {
  // The filter call below passes the width in samples as its row length, which equals the byte
  // count only at 8 bits.
  RequireEightBit(session, inputs.in);
  auto filter = session.routine<VexelRectRoutine>(kFilter, slot);
  // A 3x3 kernel reads one pixel beyond each side, so a margin of 1 lets edge pixels be filtered
  // like the rest. Bands may read source rows that belong to their neighbours; this is harmless
  // because results go to a separate plane and no band sees filtered rows.
  return EachPlane(session, inputs.in, 1, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    filter(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride);
  });
}

namespace {

// The four runners differ only in the slot they pass; depth check, border and banding all come
// from RunFixed.
Image runBlur(Session& s, const OperationInputs& in, const OptionValues&) {
  return RunFixed(s, in, kVexelFilterSlotBlurRect);
}
Image runBlurMore(Session& s, const OperationInputs& in, const OptionValues&) {
  return RunFixed(s, in, kVexelFilterSlotBlurMoreRect);
}
Image runSharpen(Session& s, const OperationInputs& in, const OptionValues&) {
  return RunFixed(s, in, kVexelFilterSlotSharpenRect);
}
Image runSharpenMore(Session& s, const OperationInputs& in, const OptionValues&) {
  return RunFixed(s, in, kVexelFilterSlotSharpenMoreRect);
}

}  // namespace

// A blur mixes neighbouring pixels, so the entry asks for premultiplied alpha. With plain colours,
// the hidden colour of fully transparent pixels would bleed into the visible ones beside them.
const Operation& BlurOperation() {
  static const Operation operation = {"blur",
                                      "3x3 blur (filter slot 5)",
                                      {},
                                      nullptr,
                                      false,
                                      false,
                                      runBlur,
                                      false,
                                      AlphaRule::kPremultiplied,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

// The reach is still 3x3, so the one-pixel border in RunFixed is enough for the stronger version
// too. A slot with a larger kernel could not be added this way without a wider margin.
const Operation& BlurMoreOperation() {
  static const Operation operation = {"blur-more",
                                      "stronger 3x3 blur (filter slot 6)",
                                      {},
                                      nullptr,
                                      false,
                                      false,
                                      runBlurMore,
                                      false,
                                      AlphaRule::kPremultiplied,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

// Sharpening also weighs each pixel against its neighbours, so it needs premultiplied colours for
// the same reason as the blurs.
const Operation& SharpenOperation() {
  static const Operation operation = {"sharpen",
                                      "3x3 sharpen (filter slot 7)",
                                      {},
                                      nullptr,
                                      false,
                                      false,
                                      runSharpen,
                                      false,
                                      AlphaRule::kPremultiplied,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

// The runner stored here must match the slot named in the summary text; nothing ties the two
// together.
const Operation& SharpenMoreOperation() {
  static const Operation operation = {"sharpen-more",
                                      "stronger 3x3 sharpen (filter slot 8)",
                                      {},
                                      nullptr,
                                      false,
                                      false,
                                      runSharpenMore,
                                      false,
                                      AlphaRule::kPremultiplied,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
