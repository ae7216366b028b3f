// The types are plain records; compiling the header on its own keeps it self-contained.
#include "Uorderhandlertypes.h"
