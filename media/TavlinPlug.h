// The product's plug-in object. At initialisation it starts the product's utilities and warns
// when the host runs a threading model the product cannot work with; the lazy big start-up,
// before the first command that needs QuickTime, starts QuickTime and then every QuickTime
// subsystem of the product in a fixed order; shut-down stops them in the reverse order.
#pragma once

#include "TLPlug.h"

class TavlinPlug : public TLPlug {
 public:
  explicit TavlinPlug(PlugInfo* info);
  ~TavlinPlug() override;

  void Init(PackInitBlock* block) override;
  void BigInit() override;
  void Deinit() override;
  // False for an empty slot and for TLObs_Register and TL_GetVersion; true for every other
  // slot, the plug-in areas included.
  bool CommandNeedsQuickTime(long command, CXParam* params, CXResult* result) override;
};

extern TavlinPlug gTavlinPlug;

// The installed StackSpace patch: calling through it runs the system's own StackSpace. Null
// while no patch is installed.
typedef long (*StackSpaceProcPtr)(void);
extern StackSpaceProcPtr gStackSpace;

// Replaces StackSpace while the patch is installed: the system's answer when it is positive,
// else the host's free stack of the calling process.
long StackSpacePatch(void);
