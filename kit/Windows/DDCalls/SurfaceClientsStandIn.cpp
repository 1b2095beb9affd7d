// Until the surface clients exist nothing needs converting around a display.
#include "kit/Windows/DDCalls/DDCalls.h"

void DDCalls_ReleaseSurfaceClients() {}
void DDCalls_RestoreSurfaceClients() {}
