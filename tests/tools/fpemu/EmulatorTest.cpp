/*
 * Tests the fpemu Emulator, a simulated fiscal printer reached through a TCP socket or a pty,
 * using the test Line helper to send request frames and read the raw answers. The EmulatorLink
 * tests run once for each link kind. Each starts an emulator, connects a Line, and numbers its
 * requests with NextSeq. Faults are queued with Script, are used up one answer at a time, and are
 * checked by taking the answer apart and then confirming that the next request gets a clean
 * answer. Triggers set with At wait for the nth occurrence of a command and also cover retries of
 * it. The frame log and the journal show what the emulator received and what it executed.
 */
#include "Emulator.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "Money.h"
#include "TestLine.h"

namespace fpemu {
namespace {

using fpemu_test::Line;
using fpemu_test::Reply;
using fpemu_test::RequestFrame;
using fpemu_test::TakeApart;
using SteadyClock = std::chrono::steady_clock;

// Whether a socket that does not share addresses can bind the port on the loopback.
bool PortFree(uint16_t port) {
    // This socket sets no address-sharing option, so bind fails while any other socket holds that
    // port on the loopback address.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound =
        bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return bound;
}

long long MsSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start)
        .count();
}

// A frame counts as good when has04, has05 and has03 are all set, there are exactly six status
// bytes, the LEN byte minus 0x20 equals the counted length, and the checksum text matches the
// expected one.
bool IsGoodFrame(const Reply& reply) {
    return reply.has04 && reply.has05 && reply.has03 && reply.status.size() == 6 &&
           reply.len - 0x20 == reply.counted && reply.bccText() == reply.expectedBcc;
}

enum class LinkKind { Tcp, Pty };

class EmulatorLink : public ::testing::TestWithParam<LinkKind> {
protected:
    void SetUp() override {
        // The number passed to StartPty becomes the COM number in PortMapping (12 gives
        // "COM12=...").
        emulator = GetParam() == LinkKind::Tcp ? Emulator::StartTcp() : Emulator::StartPty(7);
        line = Connect();
    }

    std::unique_ptr<Line> Connect() {
        // TCP opens a new connection to the emulator's host and port; a pty opens its slave device
        // path again.
        return GetParam() == LinkKind::Tcp ? Line::Tcp(emulator->Host(), emulator->Port())
                                           : Line::Pty(emulator->SlavePath());
    }

    // Counts 0x21 through 0x7F, then wraps back to 0x20. Starting from 0x20, the first call gives
    // 0x21, and the call after 0x7F gives 0x20.
    uint8_t NextSeq() { return seq = seq >= 0x7F ? 0x20 : static_cast<uint8_t>(seq + 1); }

    // The next request gets a normal answer of its own: nothing of a fault is left on the line.
    void ExpectCleanLine() {
        const uint8_t next = NextSeq();
        // Status command 0x4A, like most tests here. Reading the answer to a fresh sequence number
        // shows whether bytes from an earlier fault were still waiting on the line.
        const Reply reply = line->Ask(next, 0x4A, "X");
        EXPECT_TRUE(reply.junk.empty());
        EXPECT_EQ(reply.seq, next);
        EXPECT_TRUE(IsGoodFrame(reply));
    }

    std::unique_ptr<Emulator> emulator;
    std::unique_ptr<Line> line;
    uint8_t seq = 0x20;
};

TEST_P(EmulatorLink, AnswersStatusAndLogsEveryFrame) {
    const Reply reply = line->Ask(0x21, 0x4A, "W");
    EXPECT_TRUE(IsGoodFrame(reply));
    EXPECT_EQ(reply.seq, 0x21);
    EXPECT_EQ(reply.cmd, 0x4A);
    EXPECT_EQ(reply.data, "");
    EXPECT_EQ(reply.status, Bytes(6, 0x80));

    Bytes damaged = RequestFrame(0x22, 0x4A, "X");
    // Flips one bit of the second-to-last byte. The emulator answers this with the single byte
    // 0x15 and logs it as an invalid frame with a checksum error.
    damaged[damaged.size() - 2] ^= 0x01;
    line->Send(damaged);
    EXPECT_EQ(line->Read(1), Bytes{0x15});

    const Reply unknown = line->Ask(0x23, 0x99, "");
    EXPECT_TRUE(IsGoodFrame(unknown));
    EXPECT_EQ(unknown.status[0], 0x82);  // [0/1] invalid command

    // All three requests are logged, including the damaged one; the unknown command 0x99 is logged
    // too.
    const std::vector<FrameLogEntry> frames = emulator->Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0].valid);
    EXPECT_EQ(frames[0].seq, 0x21);
    EXPECT_EQ(frames[0].cmd, 0x4A);
    EXPECT_EQ(frames[0].payload, Bytes{'W'});
    EXPECT_FALSE(frames[1].valid);
    EXPECT_NE(frames[1].error.find("checksum"), std::string::npos);
    EXPECT_EQ(frames[2].cmd, 0x99);
    EXPECT_LE(frames[0].ms, frames[2].ms);
    EXPECT_NE(FormatFrame(frames[1]).find("INVALID"), std::string::npos);

    emulator->ClearFrames();
    EXPECT_TRUE(emulator->Frames().empty());
}

TEST_P(EmulatorLink, ChosenStatusBitsStayUntilCleared) {
    // Every status byte is 0x80 at rest. Setting byte 2, bit 0 gives 0x81, and setting byte 4, bit
    // 4 gives 0x90, and both stay set for later answers.
    emulator->SetStatusBit(2, 0, true);
    emulator->SetStatusBit(4, 4, true);
    Reply reply = line->Ask(NextSeq(), 0x4A, "X");
    EXPECT_EQ(reply.status, (Bytes{0x80, 0x80, 0x81, 0x80, 0x90, 0x80}));
    emulator->SetStatusBit(2, 0, false);
    reply = line->Ask(NextSeq(), 0x4A, "X");
    EXPECT_EQ(reply.status[2], 0x80);
    // Bit 7 and byte 6 are both out of range; only bytes 0 to 5 exist.
    EXPECT_THROW(emulator->SetStatusBit(2, 7, true), std::out_of_range);
    EXPECT_THROW(emulator->SetStatusBit(6, 0, true), std::out_of_range);
}

TEST_P(EmulatorLink, DamagedAnswersAreUsedOnceEach) {
    struct Row {
        const char* script;
        size_t bytes;
        std::function<void(const Reply&, uint8_t seq)> check;
    };
    // A normal status answer is 17 bytes long. Scripts that drop a byte give 16, stray-03 and
    // status7 add one byte for 18, and junk:XY adds two bytes for 19.
    const Row rows[] = {
        {"normal", 17, [](const Reply& r, uint8_t) { EXPECT_TRUE(IsGoodFrame(r)); }},
        {"wrong-seq", 17,
         [](const Reply& r, uint8_t seq) {
             // The wrong sequence number is the one after the request's, wrapping 0x7F to 0x20,
             // with the checksum still correct for it.
             EXPECT_EQ(r.seq, seq == 0x7F ? 0x20 : seq + 1);
             EXPECT_EQ(r.bccText(), r.expectedBcc);
         }},
        {"wrong-cmd", 17,
         [](const Reply& r, uint8_t) {
             EXPECT_NE(r.cmd, 0x4A);
             EXPECT_NE(r.cmd, 0);
             EXPECT_EQ(r.bccText(), r.expectedBcc);
         }},
        {"wrong-len", 17,
         [](const Reply& r, uint8_t) {
             EXPECT_EQ(r.len - 0x20, r.counted + 1);
             EXPECT_EQ(r.bccText(), r.expectedBcc);
         }},
        {"bad-checksum", 17,
         [](const Reply& r, uint8_t) {
             EXPECT_EQ(r.checksum.size(), 4u);
             EXPECT_NE(r.bccText(), r.expectedBcc);
         }},
        {"swapped-checksum", 17,
         [](const Reply& r, uint8_t) {
             std::string got = r.bccText(), want = r.expectedBcc;
             EXPECT_NE(got, want);
             // Sorting both texts shows that the swapped checksum holds the same characters, only
             // in a different order.
             std::sort(got.begin(), got.end());
             std::sort(want.begin(), want.end());
             EXPECT_EQ(got, want);
         }},
        {"short-checksum", 16,
         [](const Reply& r, uint8_t) {
             EXPECT_EQ(r.bccText(), r.expectedBcc.substr(1));
             EXPECT_TRUE(r.has03);
         }},
        {"status5", 16,
         [](const Reply& r, uint8_t) {
             EXPECT_EQ(r.status.size(), 5u);
             EXPECT_EQ(r.len - 0x20, r.counted);
             EXPECT_EQ(r.bccText(), r.expectedBcc);
         }},
        {"status7", 18,
         [](const Reply& r, uint8_t) {
             EXPECT_EQ(r.status.size(), 7u);
             EXPECT_EQ(r.len - 0x20, r.counted);
         }},
        {"no-04", 16,
         [](const Reply& r, uint8_t) {
             EXPECT_FALSE(r.has04);
             EXPECT_TRUE(r.has05);
             EXPECT_EQ(r.status.size(), 6u);
         }},
        {"no-05", 16,
         [](const Reply& r, uint8_t) {
             EXPECT_TRUE(r.has04);
             EXPECT_FALSE(r.has05);
             EXPECT_EQ(r.bccText(), r.expectedBcc);
         }},
        {"no-03", 16,
         [](const Reply& r, uint8_t) {
             EXPECT_FALSE(r.has03);
             EXPECT_EQ(r.bccText(), r.expectedBcc);
         }},
        {"stray-03", 18,
         [](const Reply& r, uint8_t) {
             EXPECT_EQ(r.data, "\x03") << "inside the (empty) data, not counted in LEN";
             EXPECT_EQ(r.len - 0x20, r.counted - 1);
             EXPECT_TRUE(r.has03) << "the whole answer still follows";
         }},
        {"junk:XY", 19,
         [](const Reply& r, uint8_t) {
             EXPECT_EQ(r.junk, "XY");
             EXPECT_TRUE(IsGoodFrame(r));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        // Each script damages exactly one answer; ExpectCleanLine then shows that the next request
        // is answered normally.
        emulator->Script(row.script);
        const uint8_t asked = NextSeq();
        line->Send(RequestFrame(asked, 0x4A, "X"));
        const Bytes bytes = line->Read(row.bytes);
        ASSERT_EQ(bytes.size(), row.bytes);
        row.check(TakeApart(bytes), asked);
        ExpectCleanLine();
    }
    // Every scripted answer has been used up, so no fault carries over.
    EXPECT_EQ(emulator->ScriptedAnswers(), 0);
}

TEST_P(EmulatorLink, NakAndSilenceCountDown) {
    // Two NAKs and two silences are queued, which makes four scripted answers.
    emulator->Script(Step::Of(Fault::Nak, 2));
    emulator->Script("silence*2");
    EXPECT_EQ(emulator->ScriptedAnswers(), 4);
    const uint8_t asked = NextSeq();
    const Bytes request = RequestFrame(asked, 0x4A, "W");
    line->Send(request);
    EXPECT_EQ(line->Read(1), Bytes{0x15});
    line->Send(request);
    EXPECT_EQ(line->Read(1), Bytes{0x15});
    line->Send(request);
    line->Send(request);
    // Waiting until four frames are logged makes sure both silent requests have been taken in
    // before the request that checks the line.
    ASSERT_TRUE(emulator->WaitForFrames(4, 3000));
    // Both silent requests left nothing behind: the next bytes answer the fifth request.
    ExpectCleanLine();
    const std::vector<FrameLogEntry> frames = emulator->Frames();
    ASSERT_EQ(frames.size(), 5u);
    for (const FrameLogEntry& frame : frames) {
        EXPECT_TRUE(frame.valid);
    }
    // The fourth frame is the second silent one. It repeats the same request frame, so it has the
    // same sequence number.
    EXPECT_EQ(frames[3].seq, asked);
}

TEST_P(EmulatorLink, DelayAndSynKeepTheirTime) {
    emulator->Script(Step::Delay(150));
    auto start = SteadyClock::now();
    EXPECT_TRUE(IsGoodFrame(line->Ask(NextSeq(), 0x4A, "X")));
    // The answer comes intact, but no sooner than the 150 ms delay.
    EXPECT_GE(MsSince(start), 150);

    emulator->Script(Step::Syn(20, 200, true));
    start = SteadyClock::now();
    const uint8_t asked = NextSeq();
    line->Send(RequestFrame(asked, 0x4A, "X"));
    // Ten of the 0x16 bytes arrive first, then the real frame, no sooner than 200 ms after the
    // request, with nothing stray between them.
    EXPECT_EQ(line->Read(10), Bytes(10, 0x16));
    const Reply reply = TakeApart(line->ReadFrame());
    EXPECT_GE(MsSince(start), 200);
    EXPECT_EQ(reply.junk, "");
    EXPECT_EQ(reply.seq, asked);

    // This text form ends in silence instead of an answer, so only the 0x16 bytes come, and the
    // next request must still be answered cleanly.
    emulator->Script("syn:20:100:silence");
    line->Send(RequestFrame(NextSeq(), 0x4A, "X"));
    EXPECT_EQ(line->Read(5), Bytes(5, 0x16));
    ExpectCleanLine();
}

TEST_P(EmulatorLink, EndlessAnswerStopsAtTheNextRequest) {
    emulator->Script("endless");
    const uint8_t asked = NextSeq();
    line->Send(RequestFrame(asked, 0x4A, "X"));
    // The stream starts like a normal answer to this request but never carries 0x03 or 0x04, so it
    // never forms a complete frame.
    const Bytes stream = line->Read(1000);
    ASSERT_EQ(stream.size(), 1000u);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 4), (Bytes{0x01, 0x2B, asked, 0x4A}));
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 0x03), 0);
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 0x04), 0);
    const uint8_t next = NextSeq();
    const Reply reply = line->Ask(next, 0x4A, "X");  // skips the rest of the stream
    EXPECT_EQ(reply.seq, next);
    EXPECT_TRUE(IsGoodFrame(reply));
}

TEST_P(EmulatorLink, RequestSentAgainGetsTheSameAnswer) {
    // A fixed data text for command 0x4A makes it possible to see whether a retry gets the stored
    // answer or a fresh one.
    emulator->WithPrinter([](Printer& printer) { printer.OverrideAnswer(0x4A, "once"); });
    emulator->Script("wrong-seq");
    const uint8_t asked = NextSeq();
    const Bytes request = RequestFrame(asked, 0x4A, "X");
    line->Send(request);
    EXPECT_EQ(TakeApart(line->ReadFrame()).data, "once");
    // Sending the identical request again gets the same data, now with the correct sequence
    // number. A new sequence number runs the command again and gets the normal empty data.
    line->Send(request);
    const Reply again = TakeApart(line->ReadFrame());
    EXPECT_EQ(again.seq, asked);
    EXPECT_EQ(again.data, "once");
    EXPECT_EQ(line->Ask(NextSeq(), 0x4A, "X").data, "");  // a new request executes anew
}

TEST_P(EmulatorLink, SaleRetriedAfterADamagedAnswerIsSoldOnce) {
    // Command 0x30 with "1,,1" opens the receipt that the sale 0x31 adds to.
    EXPECT_EQ(line->Ask(NextSeq(), 0x30, "1,,1").data, "1,1");
    emulator->Script("bad-checksum");
    const Bytes sale = RequestFrame(NextSeq(), 0x31, "Bread\tA1.50");
    line->Send(sale);
    EXPECT_NE(TakeApart(line->ReadFrame()).bccText(), "");
    // Resending the identical sale after a damaged answer gets a good answer but must not sell a
    // second time: the totals show one item of 150, and the journal has the line once.
    line->Send(sale);
    const Reply again = TakeApart(line->ReadFrame());
    EXPECT_TRUE(IsGoodFrame(again));
    EXPECT_EQ(again.status[2], 0x88);  // [2/3] fiscal receipt open
    EXPECT_EQ(line->Ask(NextSeq(), 0x4C, "T").data, "1,1,150,0");
    const std::vector<std::string> journal = emulator->Journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), PadBetween("Bread", "1.50 A", 42)), 1);
}

// The command runs and its answer is lost; for the time given the link then takes nothing, as a
// printer whose network module restarts: TCP refuses connections, having closed the one it had or
// left it silent (a pulled cable), a pty ignores what arrives. A request that gets through
// afterwards finds the sale made once.
TEST_P(EmulatorLink, RunThenDropRunsTheCommandAndTakesNothingForItsTime) {
    constexpr int kDropMs = 400;
    EXPECT_EQ(line->Ask(NextSeq(), 0x30, "1,,1").data, "1,1");
    int64_t sold = 0;
    // Each pass sells again, so sold grows by 150 per pass, and the query after pass two expects
    // "1,2,300,0".
    for (const Step& lost : {Step::RunThenHang(kDropMs), Step::RunThenDrop(kDropMs)}) {
        SCOPED_TRACE(FaultName(lost.fault));
        emulator->Script(lost);
        const auto start = SteadyClock::now();
        const Bytes sale = RequestFrame(NextSeq(), 0x31, "Bread\tA1.50");
        line->Send(sale);
        sold += 150;
        if (GetParam() == LinkKind::Tcp) {
            // RunThenDrop closes the TCP connection in an orderly way, while RunThenHang keeps it
            // open but sends nothing back.
            if (lost.fault == Fault::RunThenDrop) {
                EXPECT_EQ(line->WaitForClose(), 0);
            } else {
                EXPECT_TRUE(line->Read(1, 100).empty());
            }
            EXPECT_THROW(Connect(), std::runtime_error) << "a connection taken in the window";
            // The client gives up first, so nothing of its connection holds the port; the
            // emulator does, and no listener beside it (another test's) can take the port and
            // this client's requests with it.
            line.reset();
            // For half of the drop window the port must stay held, which PortFree checks every 5
            // ms.
            while (MsSince(start) < kDropMs / 2) {
                if (PortFree(emulator->Port())) {
                    ADD_FAILURE() << "the port was free in the window";
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            // The pty drops what arrives during the window, including the repeated sale, so
            // neither gets an answer.
            EXPECT_TRUE(line->Read(1, 100).empty());
            line->Send(sale);
            EXPECT_TRUE(line->Read(1, 100).empty());
        }
        const Bytes query = RequestFrame(NextSeq(), 0x4C, "T");
        Bytes answer;
        // Keeps retrying the query, reconnecting first on TCP, for up to 5 s from the sale, until
        // a frame comes back within 50 ms.
        while (answer.empty() && MsSince(start) < 5000) {
            try {
                if (GetParam() == LinkKind::Tcp) {
                    line = Connect();
                }
                line->Send(query);
                answer = line->ReadFrame(50);
            } catch (const std::runtime_error&) {
                // Refused: the window is not over yet. Nothing tells when it is.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_GE(MsSince(start), kDropMs);
        EXPECT_EQ(TakeApart(answer).data,
                  "1," + std::to_string(sold / 150) + "," + std::to_string(sold) + ",0");
    }
    // The text forms need their time in milliseconds; "run-drop" alone is rejected.
    EXPECT_EQ(ParseScript("run-drop:250")[0].delayMs, 250);
    EXPECT_THROW(ParseScript("run-drop"), std::invalid_argument);
    EXPECT_EQ(ParseScript("run-hang:250")[0].fault, Fault::RunThenHang);
}

TEST_P(EmulatorLink, StopsAtOnceInTheMiddleOfAnAnswer) {
    // The sync phase lasts 60000 ms, so the emulator is still in the middle of answering when Stop
    // is called.
    emulator->Script(Step::Syn(10, 60000, true));
    line->Send(RequestFrame(NextSeq(), 0x4A, "X"));
    EXPECT_EQ(line->Read(1), Bytes{0x16});
    const auto start = SteadyClock::now();
    emulator->Stop();
    EXPECT_LT(MsSince(start), 1000);
    // Only the one request was logged before stopping.
    emulator->Stop();  // a second stop is harmless
    EXPECT_EQ(emulator->Frames().size(), 1u);
}

// The answer to one request: a NAK, a whole frame, or nothing within 300 ms.
Bytes AnswerTo(Line& line, const Bytes& request) {
    line.Send(request);
    Bytes bytes = line.Read(1, 300);
    // An answer that starts with 0x01 is read byte by byte up to its closing 0x03. Anything else,
    // such as a lone 0x15, is returned as it came.
    while (!bytes.empty() && bytes[0] == 0x01 && bytes.back() != 0x03) {
        const Bytes more = line.Read(1);
        if (more.empty()) {
            break;
        }
        bytes.push_back(more[0]);
    }
    return bytes;
}

// The second sale, whatever comes between: it and its retry meet the trigger, the next request
// ends them.
TEST_P(EmulatorLink, TriggersWaitForTheirCommandAndCoverItsRetries) {
    struct Row {
        std::string trigger;
        std::function<void(const Bytes& answer)> check;
        int sold;  // times the second sale was sold
    };
    // The trigger "31:2:..." hits the second 0x31 sale, here Milk. sold is 1 when the totals then
    // include Milk's 200, giving "1,2,300,0", and 0 when only Bread's 100 stands.
    const Row rows[] = {
        {"31:2:nak", [](const Bytes& answer) { EXPECT_EQ(answer, Bytes{0x15}); }, 0},
        {"31:2:bad-checksum",
         [](const Bytes& answer) { EXPECT_NE(TakeApart(answer).bccText(), ""); }, 1},
        {"31:2:lose", [](const Bytes& answer) { EXPECT_TRUE(answer.empty()); }, 1},
        {"31:2:bit:2:0",  // no paper: refused
         [](const Bytes& answer) { EXPECT_EQ(TakeApart(answer).status[2], 0x89); }, 0},
        {"31:2:bit:0:4",  // a fault: refused
         [](const Bytes& answer) { EXPECT_EQ(TakeApart(answer).status[0], 0x90); }, 0},
        {"31:2:bit:0:2",  // the clock not set: sold once, the retry answered as before
         [](const Bytes& answer) { EXPECT_EQ(TakeApart(answer).status[0], 0x84); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.trigger);
        // Clears the receipt so that each row starts from the same state.
        emulator->WithPrinter([](Printer& printer) { printer.State().receipt = Receipt{}; });
        emulator->At(row.trigger);
        EXPECT_TRUE(IsGoodFrame(line->Ask(NextSeq(), 0x30, "1,,1")));
        EXPECT_TRUE(IsGoodFrame(line->Ask(NextSeq(), 0x31, "Bread\tA1.00")));
        EXPECT_TRUE(IsGoodFrame(line->Ask(NextSeq(), 0x4A, "X")));
        const Bytes sale = RequestFrame(NextSeq(), 0x31, "Milk\tA2.00");
        row.check(AnswerTo(*line, sale));
        // The retry meets the same trigger again and gets the same kind of answer.
        row.check(AnswerTo(*line, sale));
        EXPECT_EQ(line->Ask(NextSeq(), 0x4C, "T").data, row.sold == 1 ? "1,2,300,0" : "1,1,100,0");
    }
}

// A Z report and its retry under a fault trigger: both answers show the fault, and the report
// runs once on a printer that runs reports then, not at all on one that refuses them.
TEST_P(EmulatorLink, ReportUnderAFaultTriggerRunsByThePrinterMode) {
    struct Row {
        FaultReports mode;
        int reports;
    };
    for (const Row& row : {Row{FaultReports::Refuse, 0}, Row{FaultReports::Run, 1}}) {
        SCOPED_TRACE(row.reports);
        emulator->WithPrinter([&row](Printer& printer) {
            // A fresh Printer for each row, so one row's Z report does not carry into the next.
            printer = Printer();
            printer.State().faultReports = row.mode;
        });
        // On the first Z report (0x45), the trigger sets byte 0, bit 4, which shows as 0x90 in
        // both answers; the next request sees 0x80 again.
        emulator->At("45:1:bit:0:4");
        const Bytes report = RequestFrame(NextSeq(), 0x45, "0");
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Reply reply = TakeApart(AnswerTo(*line, report));
            EXPECT_EQ(reply.status[0], 0x90);
        }
        EXPECT_EQ(line->Ask(NextSeq(), 0x4A, "X").status[0], 0x80);
        const std::vector<std::string> journal = emulator->Journal();
        // Counts the journal lines that start with "Z REPORT": 0 when the printer refuses, 1 when
        // it runs.
        EXPECT_EQ(
            std::count_if(journal.begin(), journal.end(),
                          [](const std::string& text) { return text.starts_with("Z REPORT"); }),
            row.reports);
    }
}

TEST_P(EmulatorLink, SignalsBeforeOrAfterTheChosenCommand) {
    auto child = [] {
        // The child waits in pause until a signal ends or stops it, so the trigger has a real
        // process to signal.
        const pid_t pid = fork();
        if (pid == 0) {
            pause();
            _exit(0);
        }
        return pid;
    };
    const pid_t killed = child();
    // false sends the signal before the answer, so the open request gets no answer and is not
    // executed, and the totals stay "0,0,0,0".
    emulator->At(Trigger::SignalTo(0x30, 1, killed, SIGKILL, false));
    const Bytes open = RequestFrame(NextSeq(), 0x30, "1,,1");
    EXPECT_TRUE(AnswerTo(*line, open).empty());
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    if (GetParam() == LinkKind::Tcp) {
        line = Connect();  // what the killed side sent is dropped with its connection
    }
    EXPECT_EQ(line->Ask(NextSeq(), 0x4C, "T").data, "0,0,0,0");  // the open was dropped

    const pid_t stopped = child();
    // The text form with "after" sends SIGSTOP once the open has been answered.
    emulator->At("30:1:signal:STOP:" + std::to_string(stopped) + ":after");
    EXPECT_TRUE(IsGoodFrame(line->Ask(NextSeq(), 0x30, "1,,1")));
    ASSERT_EQ(waitpid(stopped, &status, WUNTRACED), stopped);
    EXPECT_TRUE(WIFSTOPPED(status));
    // Requests wait while the stopped process is stopped.
    const Bytes query = RequestFrame(NextSeq(), 0x4C, "T");
    // While the process is stopped, the query gets no answer within 300 ms; after SIGCONT its
    // answer arrives, showing the open receipt as "1,0,0,0".
    EXPECT_TRUE(AnswerTo(*line, query).empty());
    kill(stopped, SIGCONT);
    EXPECT_EQ(TakeApart(line->ReadFrame()).data, "1,0,0,0");
    kill(stopped, SIGKILL);
    waitpid(stopped, &status, 0);
}

TEST(EmulatorTriggers, TextsAndTheirFaults) {
    // "@" gives a pid file instead of a pid number, and "after" sets afterAnswer.
    const Trigger signal = ParseTrigger("38:2:signal:STOP:@/run/x.pid:after");
    EXPECT_EQ(signal.cmd, 0x38);
    EXPECT_EQ(signal.nth, 2);
    EXPECT_EQ(signal.signal, SIGSTOP);
    EXPECT_EQ(signal.pidFile, "/run/x.pid");
    EXPECT_TRUE(signal.afterAnswer);
    EXPECT_EQ(ParseTrigger("4c:1:syn:60:1000:silence").step.synForMs, 1000);
    EXPECT_EQ(ParseTrigger("31:3:signal:9:1234").pid, 1234);
    // Rejected texts: an nth of 0, a missing action, a three-digit or non-hex command, counts or
    // lists of steps, a bit or byte out of range, an unknown signal, "before", and an argument to
    // lose.
    for (const char* bad : {"38:0:nak", "38:1", "381:1:nak", "zz:1:nak", "38:1:nak*2",
                            "38:1:nak,silence", "38:1:bit:2:3", "38:1:bit:6:0",
                            "38:1:signal:NOPE:12", "38:1:signal:KILL:12:before", "38:1:lose:1"}) {
        EXPECT_THROW(ParseTrigger(bad), std::invalid_argument) << bad;
    }
    auto pty = Emulator::StartPty(9);
    // A trigger that closes the link is refused on a pty, just as Script refuses it there.
    EXPECT_THROW(pty->At("38:1:close"), std::invalid_argument);
}

// Runs every EmulatorLink test once over TCP and once over a pty, and names the instances "Tcp"
// and "Pty".
INSTANTIATE_TEST_SUITE_P(Links, EmulatorLink, ::testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const ::testing::TestParamInfo<LinkKind>& info) {
                             return info.param == LinkKind::Tcp ? "Tcp" : "Pty";
                         });

TEST(EmulatorTcp, ClosesResetsAndTakesTheNextClient) {
    auto emulator = Emulator::StartTcp();
    EXPECT_EQ(emulator->Host(), "127.0.0.1");
    EXPECT_NE(emulator->Port(), 0);
    // One fault is used per connection, in order: an orderly close, a close partway through the
    // answer, and a reset.
    emulator->Script("close,close-mid-answer,reset");

    auto line = Line::Tcp(emulator->Host(), emulator->Port());
    line->Send(RequestFrame(0x20, 0x4A, "X"));
    EXPECT_EQ(line->WaitForClose(), 0);

    line = Line::Tcp(emulator->Host(), emulator->Port());
    line->Send(RequestFrame(0x21, 0x4A, "X"));
    // Only 8 of the 17 answer bytes arrive before the connection closes.
    const Bytes half = line->Read(17);
    EXPECT_EQ(half.size(), 8u);
    EXPECT_EQ(half[0], 0x01);

    line = Line::Tcp(emulator->Host(), emulator->Port());
    line->Send(RequestFrame(0x22, 0x4A, "X"));
    EXPECT_EQ(line->WaitForClose(), ECONNRESET);

    line = Line::Tcp(emulator->Host(), emulator->Port());
    EXPECT_TRUE(IsGoodFrame(line->Ask(0x23, 0x4A, "X")));
    // Four connections were accepted, and all four requests were logged, including the three that
    // got no full answer.
    EXPECT_EQ(emulator->Connections(), 4);
    EXPECT_EQ(emulator->Frames().size(), 4u);
}

TEST(EmulatorPty, MapsTheSlaveAsAComPortAndRefusesTcpFaults) {
    auto emulator = Emulator::StartPty(12);
    EXPECT_EQ(emulator->SlavePath().rfind("/dev/pts/", 0), 0u);
    EXPECT_EQ(emulator->PortMapping(), "COM12=" + emulator->SlavePath());
    EXPECT_FALSE(emulator->IsTcp());
    EXPECT_EQ(emulator->Port(), 0);
    // These faults need a TCP connection, so Script rejects them on a pty.
    for (const char* fault : {"close", "close-mid-answer", "reset"}) {
        EXPECT_THROW(emulator->Script(fault), std::invalid_argument) << fault;
    }
    EXPECT_THROW(Emulator::StartPty(0), std::invalid_argument);
    // The line works before any client opened the port, and after one closed it.
    {
        auto line = Line::Pty(emulator->SlavePath());
        EXPECT_TRUE(IsGoodFrame(line->Ask(0x20, 0x4A, "X")));
    }
    auto line = Line::Pty(emulator->SlavePath());
    EXPECT_TRUE(IsGoodFrame(line->Ask(0x21, 0x4A, "X")));
}

}  // namespace
}  // namespace fpemu
