/*
 * Tests TDispCall, which runs text command lines against an IDispatch object and writes one JSON
 * line for each. TProbe is an automation object described by kIProbeDesc, and its methods have
 * known effects that the expected JSON can be checked against. The second test registers the
 * shared library at KALVORA_PATH into a temporary registry file, then runs the dispcall program at
 * DISPCALL_PATH as a separate process. That process creates objects by ProgID, reads commands from
 * a file and writes its output to a file.
 */
#include "DispCall.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TempFolder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// A described object with what the Kalvora objects cannot show before the driver object
// exists: an [in, out] integer, interface results and the last-error properties.
struct IProbe : IDispatch {
    virtual HRESULT Status(LONG* Status, LONG* Res) = 0;
    virtual HRESULT Make(LONG Number, IProbe** Res) = 0;
    virtual HRESULT Get_Number(LONG* Value) = 0;
    virtual HRESULT Set_Number(LONG Value) = 0;
    virtual HRESULT Get_LastErrorMsg(BSTR* Value) = 0;
    virtual HRESULT Fail(BSTR Text, LONG* Res) = 0;

protected:
    // With a protected destructor, nobody can delete an object through an IProbe pointer.
    ~IProbe() = default;
};

// Declared ahead of its definition so that the Make row can name kIProbeDesc as the type of its
// result.
extern const InterfaceDesc kIProbeDesc;
// The first column numbers the methods from 7 in declaration order. The get and put of Number
// share the value 3 in the second column.
constexpr MemberDesc kIProbeMembers[] = {
    {7, 1, MemberKind::Method, "Status", {{"Status", VT_BYREF | VT_I4}}, {"Res", VT_I4}},
    {8, 2, MemberKind::Method, "Make", {{"Number", VT_I4}}, {"Res", VT_DISPATCH, &kIProbeDesc}},
    {9, 3, MemberKind::PropertyGet, "Number", {}, {"Value", VT_I4}},
    {10, 3, MemberKind::PropertyPut, "Number", {{"", VT_I4}}, {}},
    {11, 4, MemberKind::PropertyGet, "LastErrorMsg", {}, {"Value", VT_BSTR}},
    {12, 5, MemberKind::Method, "Fail", {{"Text", VT_BSTR}}, {"Res", VT_I4}},
};
constexpr InterfaceDesc kIProbeDesc{"IProbe", "{5E0F4C1A-2B3D-4E5F-8091-A2B3C4D5E6F7}"_guid, "",
                                    kIProbeMembers};
constexpr CoClassDesc kProbeClasses[] = {{"Probe", GUID_NULL, "", &kIProbeDesc}};
constexpr TypeLibDesc kProbeLib{"ProbeLib", GUID_NULL, 1, 0, 0, "", kProbeClasses};

class TProbe : public TAutoObject<IProbe> {
public:
    TProbe() : TAutoObject(kIProbeDesc) {}
    // Doubles the value passed by reference, so "Status 21" shows "Status":42 in its JSON.
    HRESULT Status(LONG* Status, LONG* Res) override {
        *Status *= 2;
        *Res = 0;
        return S_OK;
    }
    // A zero Number gives a null result, shown as "Res":null. Any other value returns a new probe
    // with that Number, which the JSON shows as a nested object of its readable properties.
    HRESULT Make(LONG Number, IProbe** Res) override {
        *Res = nullptr;
        if (Number) {
            auto* made = static_cast<TProbe*>(CreateAutoObject<TProbe>());
            made->FNumber = Number;
            *Res = made;
        }
        return S_OK;
    }
    HRESULT Get_Number(LONG* Value) override { return PropertyGet(FNumber, Value); }
    HRESULT Set_Number(LONG Value) override { return PropertyPut(FNumber, Value); }
    HRESULT Get_LastErrorMsg(BSTR* Value) override { return PropertyGet(FMessage, Value); }
    // Res is set before the throw, but the expected JSON has a failing hr and the error text with
    // no Res, so SafeCall's result decides what is shown.
    HRESULT Fail(BSTR Text, LONG* Res) override {
        return SafeCall([&] {
            *Res = 500;
            throw std::runtime_error(BSTRToAnsi(Text));
        });
    }

private:
    LONG FNumber = 0;
    std::string FMessage = "none";
};

TEST(DispCall, EachLineBecomesOneJsonLine) {
    TDispCall client(ComPtr<IDispatch>::Attach(CreateAutoObject<TProbe>()), kProbeLib);
    // Member names match without regard to case, as "status" and "get number" show. "4.0" is
    // accepted as the integer 4, and a blank line prints nothing but still counts as success.
    const std::pair<std::string, std::string> rows[] = {
        {"Status 21", R"({"call":"Status","hr":0,"Res":0,"Status":42,"LastErrorMsg":"none"})"},
        // A text is fitted by Invoke and passed by value, so nothing comes back for it.
        {"status \"5\"", R"({"call":"status","hr":0,"Res":0,"LastErrorMsg":"none"})"},
        {"Make 0", R"({"call":"Make","hr":0,"Res":null,"LastErrorMsg":"none"})"},
        {"Make 4.0",
         R"({"call":"Make","hr":0,"Res":{"Number":4,"LastErrorMsg":"none"},"LastErrorMsg":"none"})"},
        {"put Number \"7\"", R"({"put":"Number","hr":0})"},
        {"get number", R"({"get":"number","hr":0,"value":7})"},
        {"  ", ""},
    };
    for (const auto& [line, json] : rows) {
        std::ostringstream out;
        EXPECT_TRUE(client.RunLine(line, out)) << line;
        EXPECT_EQ(out.str(), json.empty() ? "" : json + "\n");
    }
    // Each of these makes RunLine return false. An unterminated string is reported under "line"
    // with the whole text, a bad argument under "call", and put failures only as an hr.
    const std::pair<std::string, std::string> failures[] = {
        {"Fail \"Ошибка \\\"7\\\"\"",
         R"({"call":"Fail","hr":-2147467259,"error":"Ошибка \"7\"","LastErrorMsg":"none"})"},
        {"Missing", R"({"call":"Missing","hr":-2147352570,"LastErrorMsg":"none"})"},
        {"Make x", R"({"call":"Make","error":"Bad argument: x"})"},
        {"Make \"open", R"({"line":"Make \"open","error":"Unterminated string"})"},
        {"put Number 1 2", R"({"put":"Number","hr":-2147352562})"},
        {"put Number 99999999999", R"({"put":"Number","hr":-2147352566})"},
    };
    for (const auto& [line, json] : failures) {
        std::ostringstream out;
        EXPECT_FALSE(client.RunLine(line, out)) << line;
        EXPECT_EQ(out.str(), json + "\n");
    }
}

// dispcall itself, in a process of its own that knows Kalvora.so only through the registry.
TEST(DispCall, CreatesByProgIDInAFreshProcess) {
    const TempFolder temp;
    const fs::path& folder = temp.Root();
    const fs::path registry = folder / "registry";
    // The variable is set only while DllRegisterServer runs, so registration writes into the
    // temporary registry file; it is then removed so it cannot affect later code.
    setenv("KALVORA_REGISTRY", registry.c_str(), 1);
    void* module = dlopen(KALVORA_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(reinterpret_cast<DllRegisterServerFunc>(dlsym(module, "DllRegisterServer"))(), S_OK);
    dlclose(module);
    unsetenv("KALVORA_REGISTRY");

    // A value put as the text "12.5" reads back as the number 12.5 through a lower-case name, and
    // TotPay3, which was never set, reads 0.
    std::ofstream(folder / "calls") << "put TotPay8 \"12.5\"\nget totpay8\nget TotPay3\n";
    const auto run = [&](const std::string& progID) {
        const std::string command = std::string(DISPCALL_PATH) + " --registry " +
                                    registry.string() + " " + progID + " < " +
                                    (folder / "calls").string() + " > " + (folder / "out").string();
        // std::system runs the command through a shell, which handles the < and > redirections. A
        // process that does not exit normally gives -1.
        const int status = std::system(command.c_str());
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                              TempFolder::Get(temp.Path("out")));
    };
    EXPECT_EQ(run("Kalvora.XReportData"), std::make_pair(0, std::string(R"({"put":"TotPay8","hr":0}
{"get":"totpay8","hr":0,"value":12.5}
{"get":"TotPay3","hr":0,"value":0}
)")));
    // An unknown ProgID makes dispcall exit with status 1 after printing one "create" line that
    // holds the failing hr.
    EXPECT_EQ(run("Kalvora.Missing"),
              std::make_pair(1, std::string(R"({"create":"Kalvora.Missing","hr":-2147221005})"
                                            "\n")));
}

}  // namespace
