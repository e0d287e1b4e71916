// Text forms, the settings objects and their persistence.

#include <gtest/gtest.h>

#include "FakeCommApi.h"
#include "IniFile.h"
#include "MyCPort.h"
#include "Registry.h"
#include "TempFolder.h"

namespace {

TEST(ComPortText, FormsAndTheirDefaults) {
    EXPECT_EQ(BaudRateText(br115200), "115200");
    EXPECT_EQ(BaudRateText(brCustom), "Custom");
    EXPECT_EQ(StopBitsText(sbOne5StopBits), "1.5");
    EXPECT_EQ(ParityText(prSpace), "Space");
    EXPECT_EQ(FlowControlText(fcNone), "None");
    EXPECT_EQ(DTRControlText(dtrHandshake), "Handshake");
    EXPECT_EQ(RTSControlText(rtsToggle), "Toggle");
    EXPECT_EQ(DataBitsText(dbSeven), "7");

    EXPECT_EQ(BaudRateFromText("9600"), br9600);
    EXPECT_EQ(BaudRateFromText("custom"), brCustom);
    // A rate not in the list falls back to br9600, and custom matches Custom whatever its case.
    EXPECT_EQ(BaudRateFromText("4000"), br9600);
    EXPECT_EQ(BaudRateFromText("256000"), br256000);
    EXPECT_EQ(StopBitsFromText("1.5"), sbOne5StopBits);
    EXPECT_EQ(StopBitsFromText(" 2"), sbOneStopBit);  // no trimming
    EXPECT_EQ(DataBitsFromText("x"), dbEight);
    EXPECT_EQ(ParityFromText("mark"), prMark);
    // Unknown flow text gives fcCustom, while the other parsers fall back to a default such as
    // dbEight or rtsDisable.
    EXPECT_EQ(FlowControlFromText("nonsense"), fcCustom);
    EXPECT_EQ(DTRControlFromText("ENABLE"), dtrEnable);
    EXPECT_EQ(RTSControlFromText(""), rtsDisable);

    EXPECT_EQ(YesNoText(true), "Yes");
    EXPECT_TRUE(YesNoValue("yes"));
    // Only the full word counts as yes.
    EXPECT_FALSE(YesNoValue("Y"));
    // Code 13 and the space come out as # plus the decimal code, and a printable letter as itself.
    EXPECT_EQ(CharText(13), "#13");
    EXPECT_EQ(CharText(' '), "#32");
    EXPECT_EQ(CharText('A'), "A");
    // # followed by a number gives that number masked to one byte, so #321 gives 321 & 0xFF = 65.
    // # followed by non-digits gives 0, and a lone # is itself. Otherwise the result is the first
    // character, or 0 for empty text.
    EXPECT_EQ(CharFromText("#13"), 13);
    EXPECT_EQ(CharFromText("#x"), 0);
    EXPECT_EQ(CharFromText("#"), '#');
    EXPECT_EQ(CharFromText("#321"), 321 & 0xFF);
    EXPECT_EQ(CharFromText(""), 0);
    EXPECT_EQ(CharFromText("Xy"), 'X');
}

TEST(ComPortText, EventMasksBitForBit) {
    EXPECT_EQ(ComEventsToMask(kAllComEvents), 0x5FFu);
    EXPECT_EQ(ComEventsToMask({evRxChar, evRing, evRx80Full}), 0x501u);
    EXPECT_EQ(MaskToComEvents(0x88), (TComEvents{evCTS, evError}));
    // An empty mask gives an empty set.
    EXPECT_EQ(MaskToComEvents(0), TComEvents{});
}

TEST(ComPortSettings, BufferSizesAndFlowPresets) {
    TComBuffer buffer;
    buffer.SetInputSize(4097);
    // 4097 is stored as 4096.
    EXPECT_EQ(buffer.InputSize(), 4096);
    buffer.SetOutputSize(-3);
    EXPECT_EQ(buffer.OutputSize(), -3);

    TComFlowControl flow;
    EXPECT_EQ(flow.FlowControl(), fcNone);
    flow.SetFlowControl(fcHardware);
    EXPECT_EQ(flow.FlowControl(), fcHardware);
    flow.SetXonXoffIn(true);
    // Changing a single flag after a preset makes the reported mode fcCustom.
    EXPECT_EQ(flow.FlowControl(), fcCustom);
    flow.SetControlDTR(dtrEnable);
    flow.SetFlowControl(fcSoftware);
    EXPECT_EQ(flow.FlowControl(), fcSoftware);
    // The software preset switches the flow flags, but DTR keeps the value set just before.
    EXPECT_EQ(flow.ControlDTR(), dtrEnable);  // presets leave DTR alone
    flow.SetFlowControl(fcCustom);
    // fcCustom cannot be chosen directly, so the mode stays fcSoftware.
    EXPECT_EQ(flow.FlowControl(), fcSoftware);
}

TEST(ComPortSettings, AssigningCopiesThenAppliesOnce) {
    platform::FakeCommApi line;
    platform::ScopedCommApi useLine(line);
    TComPort port;
    port.SetEvents({});
    port.Open();
    TComTimeouts timeouts;
    timeouts.SetReadInterval(50);
    timeouts.SetWriteTotalConstant(7);
    // SetTimeouts copies the values but keeps the port's own Timeouts object bound to the port. It
    // sends one new COMMTIMEOUTS, the second after the one from Open.
    port.SetTimeouts(timeouts);
    EXPECT_EQ(port.Timeouts().ReadInterval(), 50);
    EXPECT_EQ(port.Timeouts().ComPort(), &port);
    ASSERT_EQ(line.CommTimeouts().size(), 2u);
    EXPECT_EQ(line.CommTimeouts()[1].WriteTotalTimeoutConstant, 7u);
}

TEST(ComPortPersistence, IniRoundTripOfEveryGroup) {
    TempFolder folder;
    platform::TIniFile ini(folder.Path("port.ini"));
    TComPort saved;
    saved.SetName("ComPort1");
    saved.SetStoredProps({spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers});
    saved.SetPort("COM4");
    saved.SetCustomBaudRate(4000);
    saved.SetBaudRate(brCustom);
    saved.SetStopBits(sbTwoStopBits);
    saved.Parity().SetBits(prEven);
    saved.Parity().SetReplaceChar(' ');
    saved.SetEventChar(13);
    saved.Buffer().SetOutputSize(2048);
    saved.Timeouts().SetReadInterval(50);
    saved.FlowControl().SetFlowControl(fcHardware);
    saved.FlowControl().SetXoffChar('S');
    // All six groups are stored, so the section gets every key below, in a fixed order that the
    // check compares exactly.
    saved.SaveToIniFile(ini);

    EXPECT_EQ(ini.ReadSection("ComPort1"),
              (std::vector<std::string>{"Port",
                                        "BaudRate",
                                        "CustomBaudRate",
                                        "StopBits",
                                        "DataBits",
                                        "Parity",
                                        "FlowControl",
                                        "EventChar",
                                        "DiscardNull",
                                        "Parity.Check",
                                        "Parity.Replace",
                                        "Parity.ReplaceChar",
                                        "Buffer.OutputSize",
                                        "Buffer.InputSize",
                                        "Timeouts.ReadInterval",
                                        "Timeouts.ReadTotalConstant",
                                        "Timeouts.ReadTotalMultiplier",
                                        "Timeouts.WriteTotalConstant",
                                        "Timeouts.WriteTotalMultiplier",
                                        "FlowControl.ControlRTS",
                                        "FlowControl.ControlDTR",
                                        "FlowControl.DSRSensitivity",
                                        "FlowControl.OutCTSFlow",
                                        "FlowControl.OutDSRFlow",
                                        "FlowControl.TxContinueOnXoff",
                                        "FlowControl.XonXoffIn",
                                        "FlowControl.XonXoffOut",
                                        "FlowControl.XoffChar",
                                        "FlowControl.XonChar"}));
    // brCustom is saved as the text Custom, with 4000 under CustomBaudRate. Characters are saved
    // in the CharText form, so 13 and the space come out as #13 and #32.
    EXPECT_EQ(ini.ReadString("ComPort1", "BaudRate", ""), "Custom");
    EXPECT_EQ(ini.ReadString("ComPort1", "EventChar", ""), "#13");
    EXPECT_EQ(ini.ReadString("ComPort1", "Parity.ReplaceChar", ""), "#32");
    // The hardware preset turns into RTS handshake, saved by its text name.
    EXPECT_EQ(ini.ReadString("ComPort1", "FlowControl.ControlRTS", ""), "Handshake");

    TComPort loaded;
    // Sections are found regardless of case: comport1 reads the section ComPort1.
    loaded.SetName("comport1");
    loaded.SetStoredProps(saved.StoredProps());
    loaded.LoadFromIniFile(ini);
    EXPECT_EQ(loaded.Port(), "COM4");
    EXPECT_EQ(loaded.BaudRate(), brCustom);
    EXPECT_EQ(loaded.CustomBaudRate(), 4000);
    EXPECT_EQ(loaded.StopBits(), sbTwoStopBits);
    EXPECT_EQ(loaded.Parity().Bits(), prEven);
    EXPECT_EQ(loaded.Parity().ReplaceChar(), ' ');
    EXPECT_EQ(loaded.EventChar(), 13);
    EXPECT_EQ(loaded.Buffer().OutputSize(), 2048);
    EXPECT_EQ(loaded.Timeouts().ReadInterval(), 50);
    EXPECT_EQ(loaded.FlowControl().FlowControl(), fcHardware);
    EXPECT_EQ(loaded.FlowControl().XoffChar(), 'S');

    // Without its section, nothing changes.
    TComPort untouched;
    untouched.SetName("Other");
    untouched.SetStoredProps(saved.StoredProps());
    untouched.SetPort("COM2");
    untouched.LoadFromIniFile(ini);
    EXPECT_EQ(untouched.Port(), "COM2");
    EXPECT_EQ(untouched.BaudRate(), br9600);
    // -1 is the default read interval, so nothing was loaded.
    EXPECT_EQ(untouched.Timeouts().ReadInterval(), -1);
}

TEST(ComPortPersistence, RegistryKeyRoundTripAndAMissingNumber) {
    platform::RegKey key("Port");
    TComPort saved;
    saved.SetStoredProps({spBasic, spBuffer});
    saved.SetPort("COM5");
    saved.SetBaudRate(br57600);
    saved.Buffer().SetInputSize(4096);
    saved.SaveToRegistry(key);
    EXPECT_EQ(key.StringValue("BaudRate"), "57600");
    // With a listed rate, no CustomBaudRate value is written. Buffer sizes are stored as integers
    // and rates as text.
    EXPECT_FALSE(key.Value("CustomBaudRate"));
    EXPECT_EQ(key.IntegerValue("Buffer.InputSize"), 4096);

    TComPort loaded;
    loaded.SetStoredProps({spBasic, spBuffer});
    loaded.LoadFromRegistry(key);
    EXPECT_EQ(loaded.Port(), "COM5");
    EXPECT_EQ(loaded.BaudRate(), br57600);
    EXPECT_EQ(loaded.Buffer().InputSize(), 4096);

    key.DeleteValue("Buffer.InputSize");
    key.DeleteValue("StopBits");
    TComPort partial;
    partial.SetStoredProps({spBasic, spBuffer});
    partial.SetStopBits(sbTwoStopBits);
    // The missing integer Buffer.InputSize throws runtime_error. The missing text StopBits had
    // already been read as its default, so sbTwoStopBits is lost before the throw.
    EXPECT_THROW(partial.LoadFromRegistry(key), std::runtime_error);
    EXPECT_EQ(partial.StopBits(), sbOneStopBit);  // a missing text gives the default
}

}  // namespace
