#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "AutoObject.h"
#include "TypeLibDesc.h"

namespace platform {

class RegKey;

// A factory that makes a new object for every request (multiple instances).
class TAutoObjectFactory final : public IClassFactory {
public:
    // create returns a new object holding one reference (CreateAutoObject<T>).
    using Creator = IDispatch* (*)();

    TAutoObjectFactory(const CoClassDesc& coclass, Creator create)
        : coclass_(coclass), create_(create) {}

    const CoClassDesc& CoClass() const { return coclass_; }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    // The server owns its factories for the life of the module.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

private:
    const CoClassDesc& coclass_;
    Creator create_;
};

struct ServerClass {
    const CoClassDesc* coclass;
    TAutoObjectFactory::Creator create;
};

// The in-process server of one type library: the factories of the classes it serves and the
// work behind the four exports (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer).
class ComServer {
public:
    ComServer(const TypeLibDesc& typeLib, std::initializer_list<ServerClass> classes);

    // The kept factory of a served class, or null.
    TAutoObjectFactory* Factory(REFCLSID clsid) const;

    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const;
    // S_OK when no object of the module is alive and no lock is held, else S_FALSE.
    HRESULT CanUnloadNow() const;

    // Writes, under HKEY_CLASSES_ROOT, each served class (CLSID\{clsid} with InprocServer32 =
    // modulePath and ThreadingModel Apartment, ProgID, Version, TypeLib), its ProgID key
    // (library name "." class name) and the type library's keys (TypeLib\{libid}\major.minor,
    // Interface\{iid}). On failure the reason is kept by SetErrorDescription; the result is
    // HResultFromErrno of the system's code where the system refused a step of the registry's,
    // else SELFREG_E_CLASS.
    HRESULT RegisterServer(const std::string& modulePath) const;
    // Removes the same keys.
    HRESULT UnregisterServer() const;

    // The ProgID of a class: type library name, a dot, class name.
    std::string ProgID(const CoClassDesc& coclass) const;

private:
    using ClassesRootEdit =
        std::function<void(RegKey& root, const std::string& libid, const std::string& version)>;
    // Runs edit on HKEY_CLASSES_ROOT in one registry update; fails as RegisterServer does.
    HRESULT EditClassesRoot(const ClassesRootEdit& edit) const;

    const TypeLibDesc& typeLib_;
    std::vector<std::unique_ptr<TAutoObjectFactory>> factories_;
};

}  // namespace platform

// The four exports of an in-process server library, each handing its call to ServerCall(), the
// library's ComServer; ModulePathCall() gives the library's own path for its registration.
#define PLATFORM_COM_SERVER_EXPORTS(ServerCall, ModulePathCall)                                 \
    extern "C" __attribute__((visibility("default"))) platform::HRESULT DllGetClassObject(      \
        platform::REFCLSID rclsid, platform::REFIID riid, void** ppv) {                         \
        return ServerCall().GetClassObject(rclsid, riid, ppv);                                  \
    }                                                                                           \
    extern "C" __attribute__((visibility("default"))) platform::HRESULT DllCanUnloadNow() {     \
        return ServerCall().CanUnloadNow();                                                     \
    }                                                                                           \
    extern "C" __attribute__((visibility("default"))) platform::HRESULT DllRegisterServer() {   \
        return ServerCall().RegisterServer(ModulePathCall());                                   \
    }                                                                                           \
    extern "C" __attribute__((visibility("default"))) platform::HRESULT DllUnregisterServer() { \
        return ServerCall().UnregisterServer();                                                 \
    }
