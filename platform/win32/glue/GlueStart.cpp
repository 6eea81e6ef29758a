// What "QuickTime started" means for the glue library: the Movie Toolbox entered once the table
// is filled (the plug-in's QTML_Init calls no start-up function of its own), and left when the
// glue is deinitialised.
#include "Movies.h"

long StartQuickTime() { return EnterMovies(); }
void StopQuickTime() { ExitMovies(); }
