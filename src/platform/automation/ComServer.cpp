/*
 * Serves the classes of one type library in process. The server keeps one factory per class and
 * finds it by CLSID when a class object is asked for; each factory makes a fresh object on every
 * CreateInstance. A module-wide lock count, raised and lowered through ModuleLock and ModuleUnlock
 * (LockServer among the callers), decides whether the module may unload. Registering and
 * unregistering both go through EditClassesRoot, which applies one edit to HKEY_CLASSES_ROOT
 * inside a single registry update and turns any failure into one HRESULT.
 */
#include "ComServer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "ErrorInfo.h"
#include "Registry.h"

namespace platform {

namespace {

// Atomic, so locks taken and dropped on several threads keep an exact count; CanUnloadNow reads it
// with no other guard.
std::atomic<ULONG> g_moduleLocks{0};

// The automation marshaler that serves every dual interface.
constexpr const char* kAutomationProxyStub = "{00020424-0000-0000-C000-000000000046}";

}  // namespace

void ModuleLock() {
    ++g_moduleLocks;
}
void ModuleUnlock() {
    --g_moduleLocks;
}
ULONG ModuleLockCount() {
    return g_moduleLocks;
}

// The factory never counts references, so handing out this pointer needs no AddRef. Any other
// interface nulls the out-parameter and fails.
HRESULT TAutoObjectFactory::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppvObject = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

// create_ hands over an object with one reference, and QueryInterface adds the caller's. The
// Release then drops the creator's reference whatever QueryInterface returned, so on success the
// caller holds the only one. An exception from create_ becomes a failing HRESULT through SafeCall,
// with *ppvObject still null.
HRESULT TAutoObjectFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
    if (!ppvObject) {
        return E_POINTER;
    }
    *ppvObject = nullptr;
    if (pUnkOuter) {
        return CLASS_E_NOAGGREGATION;
    }
    return SafeCall([&] {
        IDispatch* object = create_();
        const HRESULT hr = object->QueryInterface(riid, ppvObject);
        object->Release();
        return hr;
    });
}

HRESULT TAutoObjectFactory::LockServer(BOOL fLock) {
    if (fLock) {
        ModuleLock();
    } else {
        ModuleUnlock();
    }
    return S_OK;
}

ComServer::ComServer(const TypeLibDesc& typeLib, std::initializer_list<ServerClass> classes)
    : typeLib_(typeLib) {
    for (const ServerClass& served : classes) {
        factories_.push_back(std::make_unique<TAutoObjectFactory>(*served.coclass, served.create));
    }
}

// Searches in the order the classes were given to the constructor; if two classes share a CLSID,
// the first one wins.
TAutoObjectFactory* ComServer::Factory(REFCLSID clsid) const {
    for (const auto& factory : factories_) {
        if (factory->CoClass().clsid == clsid) {
            return factory.get();
        }
    }
    return nullptr;
}

HRESULT ComServer::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    TAutoObjectFactory* factory = Factory(clsid);
    return factory ? factory->QueryInterface(riid, ppv) : CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComServer::CanUnloadNow() const {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

// For a library named Lib and a class Port this gives Lib.Port.
std::string ComServer::ProgID(const CoClassDesc& coclass) const {
    return std::string(typeLib_.name) + "." + coclass.name;
}

HRESULT ComServer::EditClassesRoot(const ClassesRootEdit& edit) const {
    const std::string libid = GUIDToString(typeLib_.libid);
    const std::string version =
        std::to_string(typeLib_.majorVersion) + "." + std::to_string(typeLib_.minorVersion);
    // Stays SELFREG_E_CLASS unless the edit threw a system_error of the generic (errno) category.
    // That exception is rethrown so SafeCall still keeps its message, and only its errno is folded
    // in by HResultFromErrno.
    HRESULT refused = SELFREG_E_CLASS;
    const HRESULT hr = SafeCall([&] {
        try {
            UpdateRegistry(
                [&](RegistryTree& tree) { edit(tree.Root(HKEY_CLASSES_ROOT), libid, version); });
        } catch (const std::system_error& e) {
            if (e.code().category() == std::generic_category()) {
                refused = HResultFromErrno(e.code().value());
            }
            throw;
        }
    });
    // Any result of SafeCall other than S_OK (E_FAIL, E_OUTOFMEMORY or E_UNEXPECTED) is replaced
    // by the reason worked out above.
    return hr == S_OK ? S_OK : refused;
}

HRESULT ComServer::RegisterServer(const std::string& modulePath) const {
    return EditClassesRoot([&](RegKey& root, const std::string& libid, const std::string& version) {
        for (const auto& factory : factories_) {
            const CoClassDesc& coclass = factory->CoClass();
            const std::string clsid = GUIDToString(coclass.clsid);
            const std::string progID = ProgID(coclass);
            RegKey& classKey = root.CreateKey("CLSID\\" + clsid);
            classKey.SetValue("", std::string(coclass.helpString));
            RegKey& server = classKey.CreateKey("InprocServer32");
            server.SetValue("", modulePath);
            server.SetValue("ThreadingModel", std::string("Apartment"));
            classKey.CreateKey("ProgID").SetValue("", progID);
            classKey.CreateKey("Version").SetValue("", version);
            classKey.CreateKey("TypeLib").SetValue("", libid);
            RegKey& progKey = root.CreateKey(progID);
            progKey.SetValue("", std::string(coclass.helpString));
            progKey.CreateKey("Clsid").SetValue("", clsid);

            // Each class also registers its default interface with the automation proxy stub. Two
            // classes that share that interface write the same values twice.
            const InterfaceDesc& iface = *coclass.defaultInterface;
            RegKey& ifaceKey = root.CreateKey("Interface\\" + GUIDToString(iface.iid));
            ifaceKey.SetValue("", std::string(iface.name));
            ifaceKey.CreateKey("ProxyStubClsid32").SetValue("", std::string(kAutomationProxyStub));
            RegKey& ifaceLib = ifaceKey.CreateKey("TypeLib");
            ifaceLib.SetValue("", libid);
            ifaceLib.SetValue("Version", version);
        }
        RegKey& libKey = root.CreateKey("TypeLib\\" + libid + "\\" + version);
        libKey.SetValue("", std::string(typeLib_.helpString));
        // The locale key is the LCID in hex ("409"), as type-library readers look it up.
        char lcid[16];
        std::snprintf(lcid, sizeof lcid, "%x", static_cast<unsigned>(typeLib_.lcid));
        libKey.CreateKey(std::string(lcid) + "\\win32").SetValue("", modulePath);
        libKey.CreateKey("FLAGS").SetValue("", std::string("0"));
        // HELPDIR is the folder holding the module: /opt/app/libx.so gives /opt/app.
        libKey.CreateKey("HELPDIR").SetValue(
            "", std::filesystem::path(modulePath).parent_path().string());
    });
}

HRESULT ComServer::UnregisterServer() const {
    return EditClassesRoot([&](RegKey& root, const std::string& libid, const std::string& version) {
        for (const auto& factory : factories_) {
            const CoClassDesc& coclass = factory->CoClass();
            root.DeleteKey("CLSID\\" + GUIDToString(coclass.clsid));
            root.DeleteKey(ProgID(coclass));
            root.DeleteKey("Interface\\" + GUIDToString(coclass.defaultInterface->iid));
        }
        const std::string libPath = "TypeLib\\" + libid;
        // The version key goes first, so the check below can see whether any other version of the
        // library remains. Only an empty library key is removed.
        root.DeleteKey(libPath + "\\" + version);
        if (const RegKey* lib = root.OpenKey(libPath); lib && lib->SubKeyNames().empty()) {
            root.DeleteKey(libPath);
        }
    });
}

}  // namespace platform
