// The exports of the tests' own in-process server.
#include <dlfcn.h>

#include "TestCounter.h"

namespace {

const ComServer& Server() {
    static const ComServer server(kCounterLib, {{&kCounterClasses[0], CreateAutoObject<TCounter>}});
    return server;
}

std::string ModulePath() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&Server), &info);
    return info.dli_fname ? info.dli_fname : "";
}

}  // namespace

PLATFORM_COM_SERVER_EXPORTS(Server, ModulePath)
