// The library's only exports: the four entry points of an in-process server.
#include "KalvoraServer.h"
#include "Version.h"

PLATFORM_COM_SERVER_EXPORTS(KalvoraServer, platform::ModuleFileName)
