// The frei0r 1.2 interface (Debian's frei0r-plugins-dev) with C linkage, as hosts call it.
#pragma once

extern "C" {
#include <frei0r.h>
}
