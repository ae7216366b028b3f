// Built only by the layer test, which expects it to fail: the core layer cannot
// see the screens' headers.
#include "ui/snapinsupport.h"

int coreUsesUi() {
    return 0;
}
