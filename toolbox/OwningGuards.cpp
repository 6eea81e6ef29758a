// What the owning guards of component instances and movies call to free them: kept apart from
// the other guards, so that code which only saves and restores Toolbox state does not need
// QuickTime.
#include "Components.h"
#include "Movies.h"
#include "ScopeGuards.h"

void CloseOwnedComponent(ComponentInstanceRecord* instance) { CloseComponent(instance); }

void DisposeOwnedMovie(MovieType* movie) { DisposeMovie(movie); }
