// Compiled against the common library alone, this include of a library it
// does not link must not be found: the build's include roots give each
// library only its own headers and those of the libraries it links.
#include "apps/desktop/settings/names.h"
