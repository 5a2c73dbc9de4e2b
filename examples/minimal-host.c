/* A minimal host: loads the vexel bundle, initialises it with the sixteen
 * suites it looks for, and blends two planes through blend slot 2.
 * Build: cc minimal-host.c $(pkg-config --cflags --libs vexel)
 * Run:   ./a.out $(pkg-config --variable=bundle vexel) */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <vexel/vexel.h>

/* Laid out as n * 256 + d. LoadBottlenecks keeps this address in gDivTable, so the table has to
   outlive the initialise call. */
static uint8_t divisionTable[65536];
/* The installers copy whole save areas out of these arrays. The largest area in globals.h is 283
   slots, so 300 keeps that copy inside the array. */
static void* tables[16][300];

static void none(void) {}
static uint8_t gate(void) { return 1; }
/* Returns 0 for an unknown signature or key, and the bundle tests that byte before it uses the
   answer. Initialise fails if "div1", "vers" or "arch" goes unanswered. */
static uint8_t query(uint32_t signature, uint32_t key, intptr_t* answer) {
  if (signature != VEXEL_FOUR_CHARS('Q', 'H', 'S', 'T')) return 0;
  if (key == VEXEL_FOUR_CHARS('d', 'i', 'v', '1'))
    *answer = (intptr_t)divisionTable;
  else if (key == VEXEL_FOUR_CHARS('v', 'e', 'r', 's'))
    *answer = 0x0A000000;
  else if (key == VEXEL_FOUR_CHARS('a', 'r', 'c', 'h'))
    *answer = 0x7E;
  else
    return 0;
  return 1;
}
/* The host's own blend: the bundle replaces it where it has a faster one. */
static uint32_t round255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }
static void blendRect(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                      int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) {
      uint8_t* d = dst + y * dstRowBytes + x;
      /* Mask 0 keeps the destination and 255 takes the source. round255 divides by 255 to the
         nearest integer: 51000 gives (51128 + 199) >> 8 = 200. */
      uint32_t m = mask[y * maskRowBytes + x];
      *d = (uint8_t)round255(*d * (255 - m) + src[y * srcRowBytes + x] * m);
    }
}

int main(int argc, char** argv) {
  static const char codes[16][5] = {"core", "blnd", "conv", "curs", "disp", "file", "filt", "memo",
                                    "pntg", "path", "prnt", "rast", "rsmp", "sele", "vide", "vm  "};
  static const int16_t versions[16] = {2, 3, 11, 1, 3, 4, 5, 3, 8, 12, 1, 3, 3, 4, 1, 5};
  /* The record ends in an array of suiteCount entries. */
  static union {
    ExtensionRecord head;
    unsigned char bytes[sizeof(ExtensionRecord) + 15 * sizeof(SuiteEntry)];
  } record;
  SuiteEntry* suites = (SuiteEntry*)(record.bytes + offsetof(ExtensionRecord, suites));
  record.head.suiteCount = 16;
  /* Holds 255 * n / d rounded and capped at 255: n = 1, d = 2 gives 512 / 4 = 128. With d = 0, n
     >= d holds for every n, so the division is not reached. */
  for (int n = 0; n < 256; ++n)
    for (int d = 0; d < 256; ++d) divisionTable[n * 256 + d] = (uint8_t)(n >= d ? 255 : (510 * n + d) / (2 * d));
  for (int s = 0; s < 16; ++s) {
    for (int slot = 0; slot < 300; ++slot) tables[s][slot] = (void*)none;
    SuiteEntry* e = &suites[s];
    e->code = VEXEL_FOUR_CHARS(codes[s][0], codes[s][1], codes[s][2], codes[s][3]);
    /* FindSuite compares code and version exactly, so both arrays must keep the same order. */
    e->version = versions[s];
    e->suite = tables[s];
  }
  tables[0][kVexelCoreSlotPropertyQuery] = (void*)query;
  /* A zero from this routine would stop the core installer and, with it, the suites patched after
     core. */
  tables[0][kVexelCoreSlotGate] = (void*)gate;
  tables[1][kVexelBlendSlotBlendRect] = (void*)blendRect;

  void* bundle = dlopen(argc > 1 ? argv[1] : "build/vexel.so", RTLD_NOW | RTLD_LOCAL);
  VexelMainFunction entry = bundle ? (VexelMainFunction)dlsym(bundle, "main") : NULL;
  if (!entry) return fprintf(stderr, "minimal-host: cannot load the bundle: %s\n", dlerror()), 1;
  int16_t result = -1;
  entry(kVexelSelectorInitialize, &record.head, NULL, &result);
  if (result != kVexelNoError) return fprintf(stderr, "minimal-host: initialise returned %d\n", result), 1;

  uint8_t src[2][100], dst[2][100], mask[2][100];
  /* Sample 0 has mask 0 and stays 200; sample 99 has mask 255 and becomes 198. Between them,
     sample 50 mixes in source 100 at mask 128: 38200 / 255 rounds to 150. */
  for (int i = 0; i < 100; ++i)
    for (int y = 0; y < 2; ++y) src[y][i] = (uint8_t)(2 * i), dst[y][i] = 200, mask[y][i] = (uint8_t)(i * 255 / 99);
  /* The slot is read after initialise because the bundle installs its routine by overwriting the
     pointer there. */
  VexelBlendRectRoutine blend = (VexelBlendRectRoutine)tables[1][kVexelBlendSlotBlendRect];
  blend(src[0], dst[0], mask[0], 2, 100, 100, 100, 100);
  for (int i = 0; i < 100; ++i) {
    uint8_t want = (uint8_t)round255(200 * (255 - mask[0][i]) + src[0][i] * mask[0][i]);
    if (dst[0][i] != want || dst[1][i] != want)
      return fprintf(stderr, "minimal-host: sample %d is %d, not %d\n", i, dst[0][i], want), 1;
  }
  printf("blend slot 2 (%s): 2x100 samples, ends %d and %d\n", blend == blendRect ? "the host's own" : "vexel",
         dst[0][0], dst[0][99]);
  /* Terminate reads neither record nor data, so both may be NULL. It removes the fault handler but
     leaves the suite tables as patched. */
  entry(kVexelSelectorTerminate, NULL, NULL, &result);
  return 0;
}
