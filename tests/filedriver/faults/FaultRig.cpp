/*
 * Builds the rig a fault case runs in: a receipts folder, on its own tmpfs when asked, shared by
 * one or more installed copies of the program, each with an emulated printer reached over TCP or a
 * pseudo-terminal. Tests build files with the TReceipt helpers, Drop them as ".bon" files, start
 * the programs and poll for ".rep" or ".err" answers with WaitSettled. Executed then reads the
 * printers' journals and cash totals to tell how often each file really ran. TRig owns its
 * TProgram objects and clears them before unmounting, so each program is killed while the folder
 * is still in place.
 */
#include "FaultRig.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace faults {

namespace fs = std::filesystem;

namespace {

constexpr int kPollMs = 20;
// The serial port a program on a pseudo-terminal reaches its printer on.
constexpr int kSerialCom = 7;

std::string Read(const std::string& Path) {
    return TempFolder::Get(Path);
}

// Installs a file of the build: a hard link where the folders share a file system.
void Install(const std::string& From, const std::string& To) {
    // Any error from the link, such as folders on different file systems, falls back to a copy. If
    // the copy fails too, for example because the target already exists, copy_file throws.
    std::error_code error;
    fs::create_hard_link(From, To, error);
    if (error) {
        fs::copy_file(From, To);
    }
}

}  // namespace

size_t Count(const std::string& Text, const std::string& Part) {
    size_t count = 0;
    // The search restarts one past each hit, so overlapping matches count: "aaa" holds "aa" twice.
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) {
        ++count;
    }
    return count;
}

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    // Condition is checked first, so one that already holds returns at once without sleeping.
    // Otherwise the loop polls every kPollMs and gives false once TimeoutMs has passed.
    while (!Condition()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return true;
}

TReceipt FiscalReceipt(const std::string& Name, const std::string& Marker) {
    // An empty Marker becomes "ITEM " plus Name. The marker is the item text that Executed looks
    // for between a receipt's opening and closing lines.
    const std::string marker = Marker.empty() ? "ITEM " + Name : Marker;
    return {Name, marker, "@01Maria\r\n%0^" + marker + "^1.50^2^1\r\n#E1^10.00\r\n"};
}

TReceipt InvoiceReceipt(const std::string& Name) {
    const std::string marker = "ITEM " + Name;
    return {Name, marker,
            "@01Maria\r\n#F15\r\n#LB 123456789\r\n#LF Firm Ltd\r\n#LW Town\r\n#LA Street 1\r\n%0^" +
                marker + "^1.50^2^1\r\n#E1^10.00\r\n"};
}

TReceipt SplitPaymentReceipt(const std::string& Name) {
    const std::string marker = "COAT " + Name;
    // Pays 20.00 with "#E1" and 30.00 with "#E2", so ListedPayments counts 3000 under the letter
    // of type 2.
    return {Name, marker, "@01Maria\r\n%0^" + marker + "^50.00^1^2\r\n#E1^20.00\r\n#E2^30.00\r\n"};
}

TReceipt ZeroTotalReceipt(const std::string& Name) {
    const std::string marker = "ITEM " + Name;
    return {Name, marker, "@01Maria\r\n%0^" + marker + "^0.00^1^1\r\n"};
}

TReceipt NonFiscalReceipt(const std::string& Name) {
    const std::string marker = "NOTE " + Name;
    return {Name, marker, ":" + marker + "\r\n:second line\r\n"};
}

TReceipt CashFile(const std::string& Name, int64_t Hundredths) {
    const long long amount = std::llabs(Hundredths);
    char line[32];
    // Formats the amount with a sign and two decimals; for example, -1234 gives "#R-12.34\r\n".
    // Cash keeps the absolute amount, which Executed divides the printer's cash moved by.
    std::snprintf(line, sizeof line, "#R%s%lld.%02lld\r\n", Hundredths < 0 ? "-" : "", amount / 100,
                  amount % 100);
    return {Name, "", line, TReceipt::TKind::Cash, amount};
}

TReceipt XReportFile(const std::string& Name) {
    return {Name, "X REPORT", "#I\r\n", TReceipt::TKind::Report};
}

// Executed counts a copy as half of the journal lines that begin with "COPY".
TReceipt CopyFile(const std::string& Name) {
    return {Name, "COPY", "#C\r\n", TReceipt::TKind::Copy};
}

// Executed matches journal lines that begin with the marker, so the trailing space is part of the
// prefix that must match.
TReceipt ZReportFile(const std::string& Name) {
    return {Name, "Z REPORT ", "#N\r\n", TReceipt::TKind::Report};
}

namespace {

// Runs commands straight on the emulated printer inside one WithPrinter call. First, a receipt
// left open gets one command chosen by its kind, and for a fiscal receipt by whether it has
// tenders. Then each request runs in the given order.
void AnotherTill(fpemu::Emulator& Printer,
                 const std::vector<std::pair<uint8_t, std::string>>& Requests) {
    Printer.WithPrinter([&](fpemu::Printer& p) {
        const fpemu::Receipt& open = p.State().receipt;
        if (open.kind == fpemu::Receipt::Kind::NonFiscal) {
            p.Execute(0x27, {});
        } else if (open.kind == fpemu::Receipt::Kind::Fiscal) {
            p.Execute(open.tenders.empty() ? 0x3C : 0x38, {});
        }
        for (const auto& [cmd, data] : Requests) {
            p.Execute(cmd, fpemu::Bytes(data.begin(), data.end()));
        }
    });
}

}  // namespace

void AnotherTillSells(fpemu::Emulator& Printer, const std::string& Amount) {
    AnotherTill(Printer,
                {{0x30, "1,,1"}, {0x31, "OTHER TILL\tA" + Amount}, {0x35, "\tP"}, {0x38, ""}});
}

void AnotherTillRunsDailyReport(fpemu::Emulator& Printer) {
    AnotherTill(Printer, {{0x45, "0"}});
}

std::string ModeName(fpemu::LastDocument Mode) {
    return Mode == fpemu::LastDocument::Any ? "LastDocAny" : "LastDocClosed";
}

// The entries are meant for Start's Env, which override inherited variables of the same name. The
// inherited ASAN_OPTIONS is kept and extended, not replaced.
std::vector<std::string> ShimEnv(const std::string& Setting) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A preloaded library comes before the sanitizer's runtime, which it has none of.
    return {std::string("LD_PRELOAD=") + KILL_SHIM_PATH, Setting,
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
}

// Installs the program and its library into its own folder and begins with one printer, whose
// Ostrelin.ini points the program at the shared receipts folder.
TProgram::TProgram(const std::string& Folder, const std::string& Receipts)
    : FFolder(Folder), FReceipts(Receipts) {
    fs::create_directories(FFolder);
    Install(OSTRELIN_PATH, FFolder + "/Ostrelin");
    Install(KALVORA_PATH, FFolder + "/Kalvora.so");
    AddPrinter();
}

TProgram::~TProgram() {
    // The program is killed before the printer it talks to is stopped.
    Kill();
    FPrinters.back()->Stop();
}

// Each new printer takes FLastDocument, and the ini is rewritten to name only the newest one.
// Older printers stay in FPrinters, so Executed and the journals still cover them.
void TProgram::AddPrinter() {
    FPrinters.push_back(FSerial ? fpemu::Emulator::StartPty(kSerialCom)
                                : fpemu::Emulator::StartTcp());
    FPrinters.back()->WithPrinter(
        [&](fpemu::Printer& printer) { printer.State().lastDocument = FLastDocument; });
    const std::string link =
        FSerial ? "[Connection-RS]\r\ncomport=COM" + std::to_string(kSerialCom) +
                      "\r\nbaudrate=115200\r\n[OTHER]\r\nuse_tcp=0"
                : "[Connection-IP]\r\nip_address=127.0.0.1\r\ntcp_port=" +
                      std::to_string(FPrinters.back()->Port()) + "\r\n[OTHER]\r\nuse_tcp=1";
    // The ".err" text tells the shop which answers not to send again.
    TempFolder::Put(FFolder + "/Ostrelin.ini",
                    "[Files]\r\nfolder=" + FReceipts + "/\r\n" + link +
                        "\r\ncheck_prn_interval=0\r\nerrtext_in_errfile=1\r\n");
}

// The TCP printer is dropped entirely, along with its journal. This must come before Start, since
// Start sets KALVORA_PORTS only when FSerial is set.
void TProgram::UseSerialPort() {
    Printer().Stop();
    FPrinters.pop_back();
    FSerial = true;
    AddPrinter();
}

void TProgram::SetLastDocument(fpemu::LastDocument Mode) {
    // Also kept in FLastDocument, so a printer added later starts in the same mode.
    FLastDocument = Mode;
    Printer().WithPrinter([&](fpemu::Printer& printer) { printer.State().lastDocument = Mode; });
}

void TProgram::SetInvoiceClose(fpemu::InvoiceClose Mode) {
    // Only the current printer gets this mode; a printer added later does not.
    Printer().WithPrinter([&](fpemu::Printer& printer) { printer.State().invoiceClose = Mode; });
}

// The old printer is stopped but stays in FPrinters, so what it printed is still counted. The new
// printer takes the given serial and fiscal number.
void TProgram::ReplacePrinter(const std::string& Serial, const std::string& FiscalNo) {
    Printer().Stop();
    AddPrinter();
    Printer().WithPrinter([&](fpemu::Printer& printer) {
        printer.State().serial = Serial;
        printer.State().fiscalNo = FiscalNo;
    });
}

void TProgram::Start(const std::vector<std::string>& Env) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "KALVORA_REGISTRY=" + FFolder + "/registry"};
    if (FSerial) {
        env.push_back("KALVORA_PORTS=" + Printer().PortMapping());
    }
    env.insert(env.end(), Env.begin(), Env.end());
    // Matches an inherited entry by its name up to and including '='. A variable set by the rig or
    // by Env therefore replaces the inherited one instead of appearing twice.
    auto named = [&](const std::string& entry) {
        for (const std::string& own : env) {
            if (own.compare(0, own.find('=') + 1, entry, 0, own.find('=') + 1) == 0) {
                return true;
            }
        }
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!named(*entry)) {
            env.push_back(*entry);
        }
    }
    // envp points into the strings of env, which live on in the parent and are copied into the
    // child by fork.
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = FFolder + "/Ostrelin";
    char* argv[] = {program.data(), nullptr};
    const std::string console = FFolder + "/console.txt";
    // The program ends with the test process, however that ends: one left running would print
    // its receipts on the printer of a later test that got its old port.
    const pid_t parent = ::getpid();
    FPid = ::fork();
    if (FPid == 0) {
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The getppid check catches a parent that died before PR_SET_PDEATHSIG took effect. Any
        // failure in setup ends the child with 127, as a failed execve does.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent || out < 0 ||
            ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
            ::_exit(127);
        }
        if (out > 2) {
            ::close(out);
        }
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    // errno is read right after fork, before another call can change it.
    const int error = FPid < 0 ? errno : 0;
    if (error != 0) {
        FPid = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
}

// Returns the raw waitpid status, or -1 on timeout. A waitpid error also ends the wait: status
// stays -1 and FPid is cleared.
int TProgram::WaitExit(int TimeoutMs) {
    int status = -1;
    const bool ended = WaitFor(
        [&] {
            const pid_t done = ::waitpid(FPid, &status, WNOHANG);
            return done == FPid || done < 0;
        },
        TimeoutMs);
    if (!ended) {
        return -1;
    }
    FPid = -1;
    return status;
}

// WUNTRACED makes waitpid report a child stopped by a signal; Continue resumes it.
bool TProgram::WaitStopped(int TimeoutMs) {
    int status = 0;
    return WaitFor(
        [&] { return ::waitpid(FPid, &status, WNOHANG | WUNTRACED) == FPid && WIFSTOPPED(status); },
        TimeoutMs);
}

void TProgram::Continue() {
    ::kill(FPid, SIGCONT);
}

// Reaps the child after SIGKILL so no zombie is left. A second call does nothing, because FPid is
// then -1.
void TProgram::Kill() {
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
}

std::string TProgram::ConsoleText() const {
    return Read(FFolder + "/console.txt");
}

// Joins every file in the program's Log folder in directory order, which is unspecified. A missing
// folder yields empty text.
std::string TProgram::LogText() const {
    std::string text;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(FFolder + "/Log", ignored)) {
        text += Read(entry.path().string());
    }
    return text;
}

// With TmpfsBytes above 0, mounts a tmpfs of that size on the receipts folder. A failed mount, for
// example without root, leaves the plain folder and FMounted false.
TRig::TRig(int Programs, size_t TmpfsBytes) : FReceipts(Path("Reciepts")), FTmpfsBytes(TmpfsBytes) {
    fs::create_directories(FReceipts);
    if (TmpfsBytes > 0) {
        const std::string size = "size=" + std::to_string(TmpfsBytes);
        FMounted = ::mount("tmpfs", FReceipts.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    for (int i = 0; i < Programs; ++i) {
        FPrograms.push_back(
            std::make_unique<TProgram>(Path("Ostrelin" + std::to_string(i + 1)), FReceipts));
    }
}

TRig::~TRig() {
    // The programs are destroyed, and so killed, first. MNT_DETACH detaches the mount even while
    // it is still busy.
    FPrograms.clear();
    if (FMounted) {
        ::umount2(FReceipts.c_str(), MNT_DETACH);
    }
}

void TRig::Drop(const TReceipt& File) const {
    Put(FReceipts + "/" + File.Name + ".bon", File.Body);
}

void TRig::Drop(const std::vector<TReceipt>& Files) const {
    for (const TReceipt& file : Files) {
        Drop(file);
    }
}

bool TRig::Answered(const TReceipt& File, const char* Ext) const {
    std::error_code ignored;
    return fs::is_regular_file(FReceipts + "/" + File.Name + Ext, ignored);
}

std::string TRig::Answer(const TReceipt& File, const char* Ext) const {
    return Get(FReceipts + "/" + File.Name + Ext);
}

// A file is settled once it has at least one answer and its ".bon" is gone. Every file must be
// settled, so an empty list settles at once.
bool TRig::Settled(const std::vector<TReceipt>& Files) const {
    for (const TReceipt& file : Files) {
        if ((!Answered(file, ".rep") && !Answered(file, ".err")) || Answered(file, ".bon")) {
            return false;
        }
    }
    return true;
}

bool TRig::WaitSettled(const std::vector<TReceipt>& Files, int TimeoutMs) const {
    return WaitFor([&] { return Settled(Files); }, TimeoutMs);
}

// Counts each file across every printer of every program, by kind. Cash is counted as cash moved
// over the file's amount, and every cash file on a printer is judged by the same total; for
// example, 2468 moved with Cash 1234 gives 2. Report and Copy are counted by journal lines that
// begin with the marker. Receipts are counted by closed receipts that contain the marker.
std::vector<int> TRig::Executed(const std::vector<TReceipt>& Files) {
    std::vector<int> done(Files.size(), 0);
    for (const auto& program : FPrograms) {
        for (const auto& printer : program->Printers()) {
            int64_t cashMoved = 0;
            printer->WithPrinter(
                [&](fpemu::Printer& p) { cashMoved = p.State().cashIn + p.State().cashOut; });
            const std::vector<std::string> journal = printer->Journal();
            for (size_t i = 0; i < Files.size(); ++i) {
                if (Files[i].Kind == TReceipt::TKind::Cash) {
                    done[i] += static_cast<int>(cashMoved / Files[i].Cash);
                } else if (Files[i].Kind != TReceipt::TKind::Receipt) {
                    const auto marked =
                        std::count_if(journal.begin(), journal.end(), [&](const std::string& line) {
                            return line.rfind(Files[i].Marker, 0) == 0;
                        });
                    done[i] += static_cast<int>(Files[i].Kind == TReceipt::TKind::Copy ? marked / 2
                                                                                       : marked);
                }
            }
            // A receipt runs from its operator line (fiscal) or its title (non-fiscal) to its
            // closing lines; a cancelled one was never closed.
            // A copy repeats a receipt between two "COPY" lines; it closes none.
            bool open = false;
            bool copy = false;
            std::vector<std::string> lines;
            for (const std::string& line : journal) {
                if (line == "COPY") {
                    copy = !copy;
                } else if (copy) {
                    continue;
                } else if (line == "NON-FISCAL RECEIPT" || line.rfind("OPERATOR ", 0) == 0) {
                    open = true;
                    lines.clear();
                } else if (!open) {
                    continue;
                } else if (line == "FISCAL RECEIPT CANCELLED") {
                    // The cancelled receipt's lines are left behind, so its marker counts for
                    // nothing.
                    open = false;
                } else if (line == "END OF NON-FISCAL RECEIPT" || line == "FISCAL RECEIPT" ||
                           line == "FISCAL INVOICE") {
                    open = false;
                    // The break makes each file count at most once per closed receipt.
                    for (size_t i = 0; i < Files.size(); ++i) {
                        for (const std::string& printed : lines) {
                            if (Files[i].Kind == TReceipt::TKind::Receipt &&
                                printed.find(Files[i].Marker) != std::string::npos) {
                                ++done[i];
                                break;
                            }
                        }
                    }
                } else {
                    lines.push_back(line);
                }
            }
        }
    }
    return done;
}

std::vector<TReceipt> TRig::ResendFailed(const std::vector<TReceipt>& Files) const {
    std::vector<TReceipt> resent;
    for (const TReceipt& file : Files) {
        // Files whose ".err" says the printer cannot tell are left alone. For the rest, the ".err"
        // is removed before the ".bon" is written again, so Settled stays false for them until a
        // new answer comes.
        if (Answered(file, ".err") && Answer(file, ".err").find(kCannotTell) == std::string::npos) {
            fs::remove(FReceipts + "/" + file.Name + ".err");
            Drop(file);
            resent.push_back(file);
        }
    }
    return resent;
}

void TRig::SetReadOnly(bool ReadOnly) {
    const std::string size = "size=" + std::to_string(FTmpfsBytes);
    // A tmpfs remount is tried first unless the folder is already immutable. If the folder is
    // immutable or the remount fails, the immutable flag on the folder is set or cleared instead,
    // and FImmutable records that so the next call goes straight to the flag.
    if (!FImmutable && ::mount(nullptr, FReceipts.c_str(), nullptr,
                               MS_REMOUNT | (ReadOnly ? MS_RDONLY : 0), size.c_str()) == 0) {
        return;
    }
    // A file held open for writing in the folder (the program's lock file) keeps a file system
    // from going read-only. An immutable folder refuses every new, renamed or removed file the
    // same way, even to root.
    const int error = errno;
    const int fd = ::open(FReceipts.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = ReadOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!set) {
        throw std::runtime_error("cannot make " + FReceipts +
                                 " read-only: " + std::strerror(error));
    }
    FImmutable = ReadOnly;
}

// Full writes until the file system refuses more; not full removes the filler and frees its space.
void TRig::SetFull(bool Full) {
    const std::string filler = FReceipts + "/filler";
    if (!Full) {
        fs::remove(filler);
        return;
    }
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string block(4096, 'x');
    // Byte by byte at the end, so not even a short answer fits.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
}

}  // namespace faults
