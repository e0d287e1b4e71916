/*
 * Loads the test COM server library with dlopen and exercises it against a file-backed registry
 * that KALVORA_REGISTRY places in the test folder. Export calls the library's registration exports
 * by name. Default reads a key's default value under HKEY_CLASSES_ROOT, returning "<no key>" or
 * "<no value>" so a missing key and a missing value are told apart. The tests register and
 * unregister, and create objects through CoCreateInstance and CLSIDFromProgID, which resolve the
 * class through that same registry. They also damage the registry or point it at wrong libraries
 * and check each failure code.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Registry.h"

#include "TestCounter.h"
#include "TestFolder.h"

namespace {

namespace fs = std::filesystem;

class ComServerTest : public TestFolder {
protected:
    void SetUp() override {
        // Set before the module is loaded, so the library's registry reads and writes land in this
        // test's folder.
        setenv("KALVORA_REGISTRY", (folder_ / "registry").c_str(), 1);
        module_ = dlopen(TEST_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override {
        dlclose(module_);
        unsetenv("KALVORA_REGISTRY");
    }
    // A missing export yields E_FAIL rather than a null call; each export called here takes no
    // arguments and returns an HRESULT.
    HRESULT Export(const char* name) {
        auto function = reinterpret_cast<DllRegisterServerFunc>(dlsym(module_, name));
        return function ? function() : E_FAIL;
    }
    static std::string Default(const RegistryTree& tree, const std::string& path) {
        const RegKey* key = tree.Root(HKEY_CLASSES_ROOT).OpenKey(path);
        return key ? key->StringValue("").value_or("<no value>") : "<no key>";
    }

    // Bound to the base's folder at construction; the registry file and the missing library path
    // are built from it.
    const fs::path& folder_ = Root();
    void* module_ = nullptr;
};

TEST_F(ComServerTest, RegistrationWritesTheClassAndTypeLibraryKeys) {
    ASSERT_EQ(Export("DllRegisterServer"), S_OK);
    const RegistryTree tree = ReadRegistry();
    const std::string clsid = "CLSID\\{1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0}";
    const std::string lib = "TypeLib\\{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}\\1.2";
    EXPECT_EQ(Default(tree, clsid), "Counter Object");
    // The server path is stored in canonical form, so the expectation canonicalises the build's
    // path too.
    EXPECT_EQ(Default(tree, clsid + "\\InprocServer32"), fs::canonical(TEST_SERVER_PATH).string());
    EXPECT_EQ(tree.Root(HKEY_CLASSES_ROOT)
                  .OpenKey(clsid + "\\InprocServer32")
                  ->StringValue("ThreadingModel"),
              "Apartment");
    EXPECT_EQ(Default(tree, clsid + "\\ProgID"), "CounterLib.Counter");
    EXPECT_EQ(Default(tree, clsid + "\\Version"), "1.2");
    EXPECT_EQ(Default(tree, clsid + "\\TypeLib"), "{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
    EXPECT_EQ(Default(tree, "CounterLib.Counter"), "Counter Object");
    EXPECT_EQ(Default(tree, "CounterLib.Counter\\Clsid"), "{1B2C3D4E-5F60-4172-8394-A5B6C7D8E9F0}");
    EXPECT_EQ(Default(tree, lib), "Counter Library");
    EXPECT_EQ(Default(tree, lib + "\\409\\win32"), fs::canonical(TEST_SERVER_PATH).string());
    EXPECT_EQ(Default(tree, "Interface\\{8F1D2C3B-0A4E-4F5D-9C6B-7A8E9F0D1C2B}"), "ICounter");

    // Unregistering removes the keys registration wrote but leaves the three parent keys, now
    // empty.
    ASSERT_EQ(Export("DllUnregisterServer"), S_OK);
    const RegistryTree after = ReadRegistry();
    EXPECT_EQ(after.Root(HKEY_CLASSES_ROOT).SubKeyNames(),
              (std::vector<std::string>{"CLSID", "Interface", "TypeLib"}));
    for (const char* parent : {"CLSID", "Interface", "TypeLib"}) {
        EXPECT_TRUE(after.Root(HKEY_CLASSES_ROOT).OpenKey(parent)->SubKeyNames().empty()) << parent;
    }
}

TEST_F(ComServerTest, ClassesAreCreatedThroughTheRegistryByClsidAndProgID) {
    const CLSID clsid = kCounterClasses[0].clsid;
    // Seeded non-null so the failed creation is seen to clear the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(u"CounterLib.Counter", &found), CO_E_CLASSSTRING);

    ASSERT_EQ(Export("DllRegisterServer"), S_OK);
    // ProgID lookup ignores case, and succeeds only once registration has written the key.
    ASSERT_EQ(CLSIDFromProgID(u"counterlib.COUNTER", &found), S_OK);
    EXPECT_EQ(found, clsid);

    ComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(found, nullptr, CLSCTX_ALL, IID_IDispatch, counter.ReceiveVoid()),
              S_OK);
    // While an object is alive the library reports that it cannot unload.
    EXPECT_EQ(Export("DllCanUnloadNow"), S_FALSE);
    // Member names match regardless of case. The dispatch arguments go in reverse order: args[2]
    // is the first, the string "4", then 2.5, then a null string.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"ADD")};
    DISPID id = 0;
    ASSERT_EQ(counter->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    VARIANT args[3];
    args[2].vt = VT_BSTR;
    args[2].bstrVal = SysAllocString(u"4");
    args[1].vt = VT_R8;
    args[1].dblVal = 2.5;
    args[0].vt = VT_BSTR;
    args[0].bstrVal = nullptr;
    DISPPARAMS params{args, nullptr, 3, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(counter->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 10);
    // Frees the string allocated for the first argument.
    VariantClear(&args[2]);

    ComPtr<ICounter> early;
    // The early-bound interface is taken from the same object and called directly, without Invoke.
    ASSERT_EQ(counter->QueryInterface(kICounterDesc.iid, early.ReceiveVoid()), S_OK);
    LONG total = 0;
    EXPECT_EQ(early->Add(1, 1.0, nullptr, &total), S_OK);
    EXPECT_EQ(total, 11);

    void* second = nullptr;
    // Passing an outer unknown asks for aggregation, which the class refuses. A local-server
    // context finds no registration, and no instance is announced as running.
    EXPECT_EQ(CoCreateInstance(clsid, counter.Get(), CLSCTX_ALL, IID_IUnknown, &second),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &second),
              REGDB_E_CLASSNOTREG);
    IUnknown* running = nullptr;
    EXPECT_EQ(GetActiveObject(clsid, nullptr, &running), MK_E_UNAVAILABLE);
    EXPECT_EQ(running, nullptr);

    // Only after both references are released may the library unload.
    counter.Reset();
    early.Reset();
    EXPECT_EQ(Export("DllCanUnloadNow"), S_OK);
}

TEST_F(ComServerTest, BrokenRegistrationsFailWithTheirCodes) {
    const CLSID clsid = kCounterClasses[0].clsid;
    const std::string key = "CLSID\\" + GUIDToString(clsid) + "\\InprocServer32";
    // Rewrites the counter class's InprocServer32 default value, the path CoCreateInstance loads
    // the server from.
    const auto setServer = [&](const std::string& path) {
        UpdateRegistry([&](RegistryTree& tree) {
            tree.Root(HKEY_CLASSES_ROOT).CreateKey(key).SetValue("", path);
        });
    };
    void* object = nullptr;
    // A library that cannot be loaded gives HRESULT_MOD_NOT_FOUND, and the error description names
    // the file.
    setServer((folder_ / "missing.so").string());
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              HRESULT_MOD_NOT_FOUND);
    EXPECT_NE(TakeErrorDescription().find("missing.so"), std::string::npos);
    setServer("libc.so.6");  // loads, but serves nothing
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_ERRORINDLL);
    setServer(TEST_SERVER_PATH);
    // A class registered to the real server but not implemented by it is refused by the server
    // itself.
    const CLSID other = "{00000000-1111-2222-3333-444444444444}"_guid;
    UpdateRegistry([&](RegistryTree& tree) {
        tree.Root(HKEY_CLASSES_ROOT)
            .CreateKey("CLSID\\" + GUIDToString(other) + "\\InprocServer32")
            .SetValue("", std::string(TEST_SERVER_PATH));
    });
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              CLASS_E_CLASSNOTAVAILABLE);

    // A registry file that does not parse fails both reads and registration, the latter with a
    // description that mentions damage.
    std::ofstream(folder_ / "registry", std::ios::trunc) << "garbage\n";
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_READREGDB);
    EXPECT_EQ(Export("DllRegisterServer"), SELFREG_E_CLASS);
    EXPECT_NE(TakeErrorDescription().find("damaged"), std::string::npos);
    EXPECT_EQ(object, nullptr);

    // A registry the system refuses: the code itself carries the system's reason to a caller
    // that keeps no text of the library's.
    setenv("KALVORA_REGISTRY", (folder_ / "registry" / "below-a-file").c_str(), 1);
    const HRESULT refused = Export("DllRegisterServer");
    // The ENOTDIR failure comes back as an HRESULT whose text is the system's message, while a
    // code with no system reason prints as a generic OLE error with its hex value.
    EXPECT_EQ(refused, HResultFromErrno(ENOTDIR));
    EXPECT_EQ(HResultText(refused), "Not a directory");
    EXPECT_EQ(HResultText(SELFREG_E_CLASS), "OLE error 80040201");
}

}  // namespace
