/* The operations library on a buffer in memory: a median of radius 2 and a
 * resize to half the width, on a synthetic RGB picture.
 * Build: cc ops-example.c $(pkg-config --cflags --libs vexel-ops) \
 *          -Wl,-rpath,$(pkg-config --variable=libdir vexel-ops)
 * Run:   ./a.out */
#include <stdio.h>
#include <stdlib.h>
#include <vexel/ops.h>

int main(void) {
  enum { W = 320, H = 200, C = 3 };
  static uint8_t pixels[H][W][C];
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < C; ++c) pixels[y][x][c] = (uint8_t)((x * 3 + y * 5 + c * 80) ^ (x * y % 7));
  vexel_image in = {W, H, C, 8, W * C, pixels};

  vexel_ops* ops;
  if (vexel_ops_open(NULL, 0, &ops) != VEXEL_OPS_OK) {
    fprintf(stderr, "vexel_ops_open: %s\n", vexel_ops_error(ops));
    vexel_ops_close(ops);
    return 1;
  }
  vexel_ops_median_params median = VEXEL_OPS_MEDIAN_DEFAULTS;
  median.radius = 2;
  vexel_image quiet = {0};
  if (vexel_ops_median(ops, &in, &median, &quiet) != VEXEL_OPS_OK) {
    fprintf(stderr, "median: %s\n", vexel_ops_error(ops));
    return 1;
  }
  vexel_ops_resize_params resize = VEXEL_OPS_RESIZE_DEFAULTS;
  resize.width = W / 2; /* the height follows the aspect */
  resize.filter = "lanczos";
  vexel_image small = {0};
  if (vexel_ops_resize(ops, &quiet, &resize, &small) != VEXEL_OPS_OK) {
    fprintf(stderr, "resize: %s\n", vexel_ops_error(ops));
    return 1;
  }
  unsigned long sum = 0;
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width * small.channels; ++x) sum += ((const uint8_t*)small.data)[y * small.stride + x];
  printf("median %dx%d, resized to %dx%d, %d channels, %d threads, mean %.2f\n", quiet.width, quiet.height, small.width,
         small.height, small.channels, vexel_ops_threads(ops),
         (double)sum / ((double)small.width * small.height * small.channels));
  vexel_ops_image_free(&quiet);
  vexel_ops_image_free(&small);
  vexel_ops_close(ops);
  return 0;
}
