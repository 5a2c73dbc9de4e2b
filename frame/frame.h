// The frame: entry point, initialisation, suite directory, patching, the
// fault handler and the about box.
#pragma once

#include <cstdint>

#include "frame/globals.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

namespace vexel {

// Entry (called by the exported `main`).
void MainDispatch(int16_t selector, void* record, void* data, int16_t* result);
int16_t DoInitialize(ExtensionRecord* record);
void DoTerminate();

// Suite directory.
SuiteEntry* FindSuite(ExtensionRecord* record, uint32_t code, int16_t version);
int16_t LoadBottlenecks();

// Patching.
int16_t PatchAllSuites();
int16_t DoBlendPatches();
int16_t DoCorePatches();
int16_t DoFilterPatches();
int16_t DoMemoryPatches();
int16_t DoPaintPatches();
int16_t DoResamplePatches();
int16_t DoSelectPatches();
// Clears the global record; save areas already filled keep the host's routines.
void ClearGlobalRecord();
// The instruction-set form the installers chose at initialise (0, 1 or 2).
int InstalledKernelForm();

// Fault handler.
int32_t aHandler(ExceptionInformation* info);
void InstallFaultHandler();
void RemoveFaultHandler();

// About box.
int16_t InitializePITesseraDialogs(void** basicSuite);
void DoAboutBox(int16_t resourceNumber);
void DeinitializePITesseraDialogs(void** basicSuite);
DialogPtr PIDMNewResDialog(int16_t resourceNumber);
bool AboutDlgFilterProc(DialogPtr dialog, EventRecord* event, int16_t* itemHit);
extern void** sOSDTesseras;
extern uint8_t gZSuitesAcquired;

// Host core suite calls.
using PropertyQuery = uint8_t(uint32_t signature, uint32_t key, intptr_t* answer);
using CoreGate = uint8_t();

}  // namespace vexel
