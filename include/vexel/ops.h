/* vexel operations: the operations of `vexel run` on images in memory.
 *
 * A context loads the vexel bundle, initialises it on a host of its own and
 * runs every operation through the suite slots, exactly as the `vexel run`
 * command does: the same options, limits, defaults and messages, and the
 * same bytes out for the same image in.
 *
 *   vexel_ops* ops;
 *   if (vexel_ops_open(NULL, 0, &ops) != VEXEL_OPS_OK) { puts(vexel_ops_error(ops)); ... }
 *   vexel_ops_median_params median = VEXEL_OPS_MEDIAN_DEFAULTS;
 *   median.radius = 3;
 *   vexel_image out = {0};
 *   if (vexel_ops_median(ops, &in, &median, &out) != VEXEL_OPS_OK) puts(vexel_ops_error(ops));
 *   ...
 *   vexel_ops_image_free(&out);
 *   vexel_ops_close(ops);
 *
 * Images. A vexel_image views interleaved samples the way NumPy lays out an
 * array of shape (height, width, channels): each row holds width pixels of
 * `channels` samples, rows `stride` bytes apart (stride >= width * channels *
 * depth / 8; any stride, any alignment). 16-bit samples are native-endian
 * uint16_t in 0..65535, as in a file: the library maps them to the host's
 * range and back as the command does, so an operation on a decoded file gives
 * exactly the samples `vexel run` writes. Images above VEXEL_OPS_MAX_SIDE
 * pixels a side or VEXEL_OPS_MAX_PIXELS pixels are refused before anything
 * is allocated.
 *
 * Outputs. Every operation fills `out` with a new image the library
 * allocates (packed rows: stride = width * channels * depth / 8), to be
 * released with vexel_ops_image_free (and nothing else: the library keeps
 * freed blocks for the next call of the same size). Its size is the result's: resize,
 * rotate by 90 or 270 and half change it, transparency gives one channel.
 * `out` is written only on success; the input is never changed, and `out`
 * may not alias it.
 *
 * Errors. Every call returns VEXEL_OPS_OK or one of the codes below, never
 * exits or throws; vexel_ops_error gives the one-line message of the
 * calling thread's last call on the context when it failed ("box: --radius:
 * 2000 is out of range (1 to 1023)"; "" after a success), and
 * vexel_ops_error_option the parameter it names ("radius"), or "". The text
 * stays valid until that thread's next call on the context.
 *
 * Threads. Each call cuts its passes into bands of rows and runs them on the
 * context's threads. Several threads may call the library at once, on one
 * context or on several: calls of the operations that use the bundle's
 * set-up state (filter parameters, Gaussian weights, resampling tables:
 * gaussian, median, minimum, maximum, bilateral, edges and resize) run one at
 * a time in a process, since the bundle and the host keep that state once
 * (the bundle's set-up routines hand it on to the host's); the others run
 * side by side. vexel_ops_set_* must not be called
 * while another thread runs an operation on the same context.
 */
#ifndef VEXEL_OPS_H
#define VEXEL_OPS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXEL_OPS_MAX_SIDE 65535
#define VEXEL_OPS_MAX_PIXELS 100000000

/* Result codes. */
enum {
  VEXEL_OPS_OK = 0,
  VEXEL_OPS_INVALID_ARGUMENT = 1, /* a parameter out of range or not one of its choices; a null pointer */
  VEXEL_OPS_BAD_IMAGE = 2,        /* a view that is empty, null, too narrow a stride, a bad depth or channel count */
  VEXEL_OPS_TOO_LARGE = 3,        /* an input or output above the size limits */
  VEXEL_OPS_UNSUPPORTED = 4,      /* e.g. a 16-bit image for an operation with 8-bit routines only */
  VEXEL_OPS_MISMATCH = 5,         /* blend: OTHER or the mask differs from IN in size, channels or depth */
  VEXEL_OPS_NO_ROUTINE = 6,       /* a slot the operation needs has no routine */
  VEXEL_OPS_BUNDLE = 7,           /* the bundle could not be loaded or initialised */
  VEXEL_OPS_NO_MEMORY = 8,
  VEXEL_OPS_CANCELLED = 9, /* the progress callback asked to stop */
  VEXEL_OPS_INTERNAL = 10
};

typedef struct vexel_image {
  int32_t width, height;
  int32_t channels; /* 1 to 4 */
  int32_t depth;    /* bits per sample: 8 or 16 */
  ptrdiff_t stride; /* bytes from one row to the next */
  void* data;
} vexel_image;

/* Frees an image the library allocated (its view as the library filled it)
 * and zeroes the view; null or empty views are ignored. */
void vexel_ops_image_free(vexel_image* image);

typedef struct vexel_ops vexel_ops;

/* Opens a context: loads the bundle at `bundle_path` (NULL: $VEXEL_BUNDLE,
 * else vexel.so beside this library or in its vexel/ folder) and
 * initialises it. `threads` 0 means the machine's cores. On failure *ops is
 * still set (unless memory ran out) so that vexel_ops_error can tell why, and
 * must be closed. Contexts on the same bundle share the loaded bundle. */
int vexel_ops_open(const char* bundle_path, int threads, vexel_ops** ops);
void vexel_ops_close(vexel_ops* ops);

const char* vexel_ops_error(const vexel_ops* ops);
const char* vexel_ops_error_option(const vexel_ops* ops);

/* Threads of each call, 1 to 256 (0: the machine's cores). The bytes are the same for every count. */
int vexel_ops_set_threads(vexel_ops* ops, int threads);
int vexel_ops_threads(const vexel_ops* ops);
/* Nonzero: the host's plain routines serve every slot instead of the bundle's (the reference). */
int vexel_ops_set_plain(vexel_ops* ops, int plain);

/* Alpha of gray+alpha and RGBA images. VEXEL_OPS_ALPHA_BY_OPERATION (the
 * default): operations that mix neighbouring pixels (filters, resize, half,
 * blend) run on colour premultiplied by alpha, c' = round(c * a / 255), and
 * alpha filtered as coverage, then divide again, c = round(255 * c' / a')
 * (at most 255; 0 where a' is 0; 16 bit: the same over 32768 in the host's
 * range); point operations (invert, levels, curve, noise, gray) keep alpha as
 * it is; moves (flips, rotate, crop, convert) move it. AS_CHANNEL: alpha is
 * processed like any colour channel, as before these rules. */
enum { VEXEL_OPS_ALPHA_BY_OPERATION = 0, VEXEL_OPS_ALPHA_AS_CHANNEL = 1 };
int vexel_ops_set_alpha(vexel_ops* ops, int alpha);

/* Progress: called on the calling thread about ten times a second while an
 * operation's passes run, with the pass (from 1 in each call; in a pipeline,
 * from 1 in each step) and the part of it done (0 to 1). A nonzero return stops the operation, which then fails with
 * VEXEL_OPS_CANCELLED. NULL for none (the default). */
typedef int (*vexel_ops_progress)(void* user, int pass, double done);
int vexel_ops_set_progress(vexel_ops* ops, vexel_ops_progress progress, void* user);

/* ---- the operations. Each takes its parameters in a struct whose
 * VEXEL_OPS_..._DEFAULTS initialiser holds the command's defaults. */

/* 3x3 filters, 8-bit only. */
int vexel_ops_blur(vexel_ops* ops, const vexel_image* in, vexel_image* out);
int vexel_ops_blur_more(vexel_ops* ops, const vexel_image* in, vexel_image* out);
int vexel_ops_sharpen(vexel_ops* ops, const vexel_image* in, vexel_image* out);
int vexel_ops_sharpen_more(vexel_ops* ops, const vexel_image* in, vexel_image* out);
/* Sobel edge magnitude, 8-bit only. */
int vexel_ops_edges(vexel_ops* ops, const vexel_image* in, vexel_image* out);

typedef struct vexel_ops_gaussian_params {
  int32_t radius; /* 1 to 50; 2R+1 weights of unit gain 256; 8-bit only */
  double sigma;   /* 0.1 to 100; 0 means (radius + 1) / 3 */
} vexel_ops_gaussian_params;
#define VEXEL_OPS_GAUSSIAN_DEFAULTS \
  { 2, 0.0 }
int vexel_ops_gaussian(vexel_ops* ops, const vexel_image* in, const vexel_ops_gaussian_params* params,
                       vexel_image* out);

typedef struct vexel_ops_box_params {
  int32_t radius; /* 1 to 1023: the mean over a (2R+1)^2 window; 8 and 16 bit */
} vexel_ops_box_params;
#define VEXEL_OPS_BOX_DEFAULTS \
  { 2 }
int vexel_ops_box(vexel_ops* ops, const vexel_image* in, const vexel_ops_box_params* params, vexel_image* out);

typedef struct vexel_ops_median_params {
  int32_t radius; /* 1 to 127; 8-bit only */
} vexel_ops_median_params;
#define VEXEL_OPS_MEDIAN_DEFAULTS \
  { 1 }
int vexel_ops_median(vexel_ops* ops, const vexel_image* in, const vexel_ops_median_params* params, vexel_image* out);

typedef struct vexel_ops_rank_params {
  int32_t radius; /* 1 to 100 steps of the 3x3 minimum or maximum; 8-bit only */
  int32_t round;  /* nonzero: alternate 3x3 and plus steps (an octagon, not a square) */
} vexel_ops_rank_params;
#define VEXEL_OPS_RANK_DEFAULTS \
  { 1, 0 }
int vexel_ops_maximum(vexel_ops* ops, const vexel_image* in, const vexel_ops_rank_params* params, vexel_image* out);
int vexel_ops_minimum(vexel_ops* ops, const vexel_image* in, const vexel_ops_rank_params* params, vexel_image* out);

typedef struct vexel_ops_bilateral_params {
  int32_t radius; /* 1 to 50 */
  int32_t spread; /* 1 to 255: range spread in 8-bit levels */
} vexel_ops_bilateral_params;
#define VEXEL_OPS_BILATERAL_DEFAULTS \
  { 2, 20 }
int vexel_ops_bilateral(vexel_ops* ops, const vexel_image* in, const vexel_ops_bilateral_params* params,
                        vexel_image* out);

typedef struct vexel_ops_noise_params {
  int32_t amount; /* 0 to 255: uniform noise in -amount..amount; 8-bit only */
  int32_t seed;   /* 0 to 2147483647 */
} vexel_ops_noise_params;
#define VEXEL_OPS_NOISE_DEFAULTS \
  { 16, 1 }
int vexel_ops_noise(vexel_ops* ops, const vexel_image* in, const vexel_ops_noise_params* params, vexel_image* out);

/* Negative; 8 and 16 bit. */
int vexel_ops_invert(vexel_ops* ops, const vexel_image* in, vexel_image* out);

typedef struct vexel_ops_levels_params {
  double black; /* 0 to 254: input level mapped to black */
  double white; /* 1 to 255, above black: input level mapped to white */
  double gamma; /* 0.1 to 10 */
} vexel_ops_levels_params;
#define VEXEL_OPS_LEVELS_DEFAULTS \
  { 0.0, 255.0, 1.0 }
int vexel_ops_levels(vexel_ops* ops, const vexel_image* in, const vexel_ops_levels_params* params, vexel_image* out);

typedef struct vexel_ops_curve_params {
  const char* points; /* "x:y,x:y,..." in 0..255, joined by straight lines; NULL: the identity */
} vexel_ops_curve_params;
#define VEXEL_OPS_CURVE_DEFAULTS \
  { "0:0,255:255" }
int vexel_ops_curve(vexel_ops* ops, const vexel_image* in, const vexel_ops_curve_params* params, vexel_image* out);

/* The size is given one way: width and/or height, or scale, or fit. */
typedef struct vexel_ops_resize_params {
  int32_t width, height; /* 1 to 65535; 0 keeps the aspect from the other */
  const char* filter;    /* "nearest", "linear", "cubic" or "lanczos"; NULL: "cubic" */
  double scale;          /* 0.01 to 10000: both sides in percent of IN's (rounded, at least 1); 0: not given */
  const char* fit;       /* "WIDTHxHEIGHT": the largest size inside that box keeping the aspect; NULL: not given */
} vexel_ops_resize_params;
#define VEXEL_OPS_RESIZE_DEFAULTS \
  { 0, 0, "cubic", 0.0, NULL }
int vexel_ops_resize(vexel_ops* ops, const vexel_image* in, const vexel_ops_resize_params* params, vexel_image* out);

typedef struct vexel_ops_rotate_params {
  int32_t angle; /* clockwise: 90, 180 or 270 (no default) */
} vexel_ops_rotate_params;
int vexel_ops_rotate(vexel_ops* ops, const vexel_image* in, const vexel_ops_rotate_params* params, vexel_image* out);
int vexel_ops_flip_h(vexel_ops* ops, const vexel_image* in, vexel_image* out);
int vexel_ops_flip_v(vexel_ops* ops, const vexel_image* in, vexel_image* out);
/* Half size, averaging 2x2 blocks ((W+1)/2 x (H+1)/2); 8-bit only. */
int vexel_ops_half(vexel_ops* ops, const vexel_image* in, vexel_image* out);

typedef struct vexel_ops_blend_params {
  const char* mode;        /* normal multiply screen overlay hard-light darken lighten difference; NULL: "normal" */
  double opacity;          /* 0 to 100: opacity of OTHER in percent */
  const vexel_image* mask; /* NULL, or a gray image of IN's size weighting OTHER per pixel */
} vexel_ops_blend_params;
#define VEXEL_OPS_BLEND_DEFAULTS \
  { "normal", 100.0, NULL }
/* Blends `other` (IN's size and depth; IN's channels or one) onto `in`. */
int vexel_ops_blend(vexel_ops* ops, const vexel_image* in, const vexel_image* other,
                    const vexel_ops_blend_params* params, vexel_image* out);

/* Edge strength of the gray or colour planes: one channel out; 8-bit only. */
int vexel_ops_transparency(vexel_ops* ops, const vexel_image* in, vexel_image* out);

/* Several operations on one image, each on what the last one made, without
 * interleaving in between: `steps` as the command line gives them, joined by
 * " : ", e.g. "gaussian --radius 2 : resize --width 1200 : sharpen" or
 * "crop --x 10 --width 300 : rotate 90 : gray". Every operation of `vexel run`
 * but blend serves (crop, convert and gray only here),
 * with the same options and defaults; the bytes are those of the calls made
 * one by one. */
int vexel_ops_pipeline(vexel_ops* ops, const char* steps, const vexel_image* in, vexel_image* out);

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_OPS_H */
