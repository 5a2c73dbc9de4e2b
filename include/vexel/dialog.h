/* vexel: the dialog record a host's dialog view suite makes for the bundle.
 *
 * The about box's layout is a resource of the bundle, type 'Tsra' number
 * 16000: NUL-terminated UTF-8 text, one line per item. Line 1 is the window
 * title; every further line is a line of static text. Item 1 is the box's
 * default button (OK), item 2 its cancel.
 *
 * The host's dialog view suite ("OS Direct Tessera Suite", version 3), slot 9,
 * takes a locked handle of that resource (a pointer to a pointer to the text)
 * and returns a VexelDialog it allocated, or null. The bundle shows it, runs
 * it modally and disposes of it through `dispose`. */
#ifndef VEXEL_DIALOG_H
#define VEXEL_DIALOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define kVexelDialogSignature 0x646C6F67u /* 'dlog' */

typedef struct VexelDialog {
  uint32_t signature;
  const char* title;
  int32_t lineCount;
  const char* const* lines;
  void (*dispose)(struct VexelDialog* dialog); /* the host's own release */
  void* hostData;
} VexelDialog;

/* View suite slot 9. */
typedef VexelDialog* (*VexelNewDialogFromResource)(char** lockedResource);
/* Basic suite slots 0 and 1. */
typedef int32_t (*VexelAcquireSuite)(const char* name, int32_t version, void** suite);
typedef int32_t (*VexelReleaseSuite)(const char* name, int32_t version);

#ifdef __cplusplus
}
#endif

#endif
