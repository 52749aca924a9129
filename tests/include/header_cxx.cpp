// The header's checks of header_c.c, compiled as C++.
#include "header_c.c"
