/*
 * Implements the receipt commands of the fiscal printer driver. StartBon opens a receipt of a
 * numbered type, the Add* methods post items, discounts, payments and free lines to it, and EndBon
 * closes it. Each posting method uses a per-method table to choose, for the open receipt type,
 * whether to print a laid-out text line, call the device, or do nothing. The methods share
 * FBonType, FSubTotal, FPaidTotal, the last item's price, quantity and VAT group, and the client
 * block. StartBon sets these only after the printer accepted the opening, and EndBon resets them.
 * Public methods run their work through Method with a context text for the error message, and
 * device results pass through DeviceCheck.
 */
#include <array>
#include <cmath>

#include "ConstUnit.h"
#include "TavrinoFprnRO.h"
#include "TavrinoFprnRO_Frame.h"

namespace {

// What a member does on the receipt type that StartBon left in FBonType.
enum class TBonStep : uint8_t {
    Nothing,          // succeed without printing
    Text,             // the driver lays the line out on the non-fiscal receipt
    Device,           // the member's device operation
    BlankThenDevice,  // a line with a single blank, then the device operation
};

// Maps a receipt type to the step one member takes. Types 0 to 6 index ByType, and any other
// value, negative ones included, falls to Others: For(9) and For(-1) both give Others, and For(3)
// gives ByType[3].
struct TBonSteps {
    std::array<TBonStep, 7> ByType;  // BonType 0 to 6
    TBonStep Others;

    TBonStep For(int32_t BonType) const {
        return BonType >= 0 && BonType < static_cast<int32_t>(ByType.size()) ? ByType[BonType]
                                                                             : Others;
    }
};

using enum TBonStep;
// clang-format off
//                                     0        1     2       3                4                5                6                others
const TBonSteps AddPluSteps       {{{Nothing, Text, Device, BlankThenDevice, BlankThenDevice, Nothing,         Nothing}},         Nothing};
// Column 1 is Text in every table. On a non-fiscal receipt the driver prints each line itself, and
// PrintTextLine sends it as non-fiscal text.
const TBonSteps AddProgPLUSteps   {{{Nothing, Text, Device, BlankThenDevice, BlankThenDevice, Device,          BlankThenDevice}}, Nothing};
const TBonSteps AddDepartPLUSteps {{{Nothing, Text, Device, Device,          BlankThenDevice, BlankThenDevice, Nothing}},         Nothing};
// AddDiscountSteps has no Nothing entry, so a discount on any receipt type either prints or
// reaches the device, and an invalid DiscType is refused on both paths.
const TBonSteps AddDiscountSteps  {{{Device,  Text, Device, Device,          Device,          Device,          Device}},          Device};
const TBonSteps AddPaymentSteps   {{{Nothing, Text, Device, Device,          Device,          Device,          Device}},          Nothing};
// clang-format on

// Receipt types whose EndBon prints the invoice client block before closing.
bool PrintsClientBlock(int32_t BonType) {
    // Type 6 opens nothing on the printer in StartBon, but still gets the client block if the
    // printer reports a receipt open at EndBon.
    return BonType == 3 || BonType == 4 || BonType == 6;
}

// Text attributes of a printed line: control sequences the printer interprets.
struct TLineAttribute {
    // Param is compared with the trimmed, upper-cased CmdParam of PrintTextLine; Start is written
    // before the text and PlainAttribute after it.
    const char* Param;
    const char* Start;
};
const TLineAttribute LineAttributes[] = {
    {"BOLD", "^#5;"},
    {"DBWIDTH", "^#3;"},
    {"DBSTRIKE", "^#4;"},
};
const char* const PlainAttribute = "^#2;";

// Sale lines outside 1..8 are sold in group 2.
int32_t SaleVatGroup(int32_t Group) {
    // Example: 9 or 0 gives 2, and 5 stays 5. The result always lies in 1..8, so VatGroupToLetter
    // never throws on it.
    return Group >= 1 && Group <= 8 ? Group : 2;
}

char VatGroupToLetter(int32_t Group) {
    if (Group < 1 || Group > 8) {
        throw ECmdException(errInvalidInput, "VAT no is out of range.");
    }
    // Example: 1 gives 'A' and 8 gives 'H'.
    return static_cast<char>('A' + Group - 1);
}

// The invoice client block keeps at most 255 characters per field.
std::string ClientField(BSTR Text) {
    // The cut applies to the text after AnsiText has converted it.
    return AnsiText(Text).substr(0, 255);
}

// The printer numbers its operators with a 16-bit word: a number beyond it would name another
// operator.
uint16_t OperatorNumber(int32_t CashierNo) {
    if (CashierNo < 0 || CashierNo > UINT16_MAX) {
        throw ECmdException(errInvalidInput,
                            TBaseDevice::ErrorText(errInvalidInput, "[CashierNo]"));
    }
    return static_cast<uint16_t>(CashierNo);
}

}  // namespace

// Looks up the step for FBonType and runs at most one of the two callbacks. BlankThenDevice first
// prints a one-blank line through PrintTextLine, which goes out as fiscal text because no table
// puts that step in column 1. Example: AddPlu on type 3 prints " " and then sells the item.
template <class Steps, class TextPart, class DevicePart>
void TTavrinoFprnRO::ByBonType(const Steps& Table, TextPart&& text, DevicePart&& device) {
    switch (Table.For(FBonType)) {
        case Nothing:
            return;
        case Text:
            text();
            return;
        case BlankThenDevice:
            PrintTextLine(" ");
            device();
            return;
        case Device:
            device();
            return;
    }
}

// Wraps the text in the control sequences of a matching attribute name, then picks the print
// command by receipt type: non-fiscal text only on type 1, fiscal text otherwise. Example:
// CmdParam " bold " becomes BOLD, so "Hi" goes out as "^#5;Hi^#2;"; an unknown or empty parameter
// leaves the text as it is.
void TTavrinoFprnRO::PrintTextLine(const std::string& Text, const std::string& CmdParam) {
    std::string Line = Text;
    const std::string Param = UpperCase(Trim(CmdParam));
    for (const auto& Attribute : LineAttributes) {
        if (Param == Attribute.Param) {
            // The line is rebuilt from Text, not from Line, so only one attribute is ever applied;
            // the names all differ, so at most one matches.
            Line = Attribute.Start + Text + PlainAttribute;
        }
    }
    DeviceCheck(FBonType == 1 ? FDevice->PrintNonFiscalText(Line) : FDevice->PrintFiscalText(Line));
}

void TTavrinoFprnRO::UpdateInvoiceRange(const std::string& InvNo) {
    try {
        FLastInvoiceNo = "0";
        int64_t Start = 0, End = 0, Current = 0;
        DeviceCheck(FDevice->GetInvoiceRange(false, Start, End, Current));
        FLastInvoiceNo = std::to_string(Current);
        int64_t NewStart = 0;
        // A number that cannot start a range ending one above it is refused like text.
        if (!TryStrToInt64(InvNo, NewStart) || NewStart < 1 ||
            NewStart >= TBaseDevice::MaxInvoiceNo) {
            LogMessage("UpdateInvoiceRange. New inv num \"" + InvNo + "\"is invalid integer value ",
                       lkInfo);
            // An invalid number is only logged: the old range stays and StartBon goes on to open
            // the invoice.
            return;
        }
        if (Current < End) {
            LogMessage(
                "UpdateInvoiceRange. Cant't set new range for invoice. Old range not exhausted",
                lkInfo);
            return;
        }
        int64_t NewEnd = NewStart + 1;
        DeviceCheck(FDevice->SetInvoiceRange(false, NewStart, NewEnd));
        LogMessage("New  range for inv added. From " + std::to_string(NewStart) + " to " +
                       std::to_string(NewEnd),
                   lkInfo);
        FLastInvoiceNo = std::to_string(NewStart);
    } catch (const std::exception& E) {
        // Any failure here reaches StartBon as EAbort carrying the original message, thrown before
        // OpenFiscalReceipt, so no invoice is opened.
        throw EAbort(std::string("Update new inv. nom failed. ") + E.what());
    }
}

// Validates the operator number, checks the printer, deals with any receipt still open, names the
// operator and opens the device receipt BonType calls for. Type 1 opens a non-fiscal receipt, 2 a
// fiscal one, 3 and 4 an invoice, and any other type opens nothing on the printer.
HRESULT TTavrinoFprnRO::StartBon(int32_t BonType, int32_t CashierNo, BSTR CashierName,
                                 BSTR CashierPass, BSTR InvNo, BSTR CustEIK, BSTR SellerName,
                                 BSTR CustName, BSTR CustTown, BSTR CustAddress, BSTR CustReciever,
                                 int32_t* Res) {
    return ArgumentsSlot(Res, [&] {
        const std::string Name = AnsiText(CashierName), Pass = AnsiText(CashierPass),
                          Inv = AnsiText(InvNo), Seller = AnsiText(SellerName);
        // Built before the work runs, so the error message lists every argument as received.
        const std::string Context =
            "StartBon fail. BonType=" + std::to_string(BonType) +
            " CashierName=" + QuotedStr(Name) + " CashierPass=" + QuotedStr(Pass) +
            " CashierNo=" + QuotedStr(std::to_string(CashierNo)) + " InvNumber=" + QuotedStr(Inv) +
            " CustEIK=" + QuotedStr(AnsiText(CustEIK)) + " SellerName=" + QuotedStr(Seller) +
            " CustName=" + QuotedStr(AnsiText(CustName)) +
            " CustTown=" + QuotedStr(AnsiText(CustTown)) + ", SellerName: " + Seller +
            " CustAddress=" + QuotedStr(AnsiText(CustAddress)) +
            " CustReciever=" + QuotedStr(AnsiText(CustReciever)) + "Error msg:";
        // The new client block is taken only when the receipt opens, so a failed StartBon cannot
        // put a new customer on an invoice that is still open.
        TClientData Client = FClientData;
        // Each field is cut to 255 characters and Spare5 and Spare8 are emptied; the other fields
        // of the copied FClientData keep their values.
        Client.CustName = ClientField(CustName);
        Client.CustEIK = ClientField(CustEIK);
        Client.CustTown = ClientField(CustTown);
        Client.CustAddress = ClientField(CustAddress);
        Client.Spare5.clear();
        Client.CustReciever = ClientField(CustReciever);
        Client.SellerName = ClientField(SellerName);
        Client.Spare8.clear();
        return Method(Res, Context, [&](std::string&) {
            // Checked before any printer call, so an out-of-range number fails without touching
            // the device.
            const uint16_t OperNo = OperatorNumber(CashierNo);
            CheckPrinterStatus();
            CancelWhenReceiptOpen();
            std::string Operator =
                Trim(Name).empty() ? "Cashier " + std::to_string(CashierNo) : Name;
            if (static_cast<int64_t>(Operator.size()) > FCharPerLine) {
                Operator.resize(std::max(FCharPerLine, 0));
            }
            // A refused operator name is only logged; the receipt still opens with OperNo and
            // Pass.
            if (!FDevice->SetOperatorName(OperNo, Pass, Operator)) {
                LogMessage("[EditOperator]" + FDevice->FLastErrorMsg, lkInfo);
            }
            int32_t AllReceiptNo = 0, FiscReceiptNo = 0;
            switch (BonType) {
                case 1:
                    DeviceCheck(FDevice->OpenNonFiscalReceipt(AllReceiptNo, FiscReceiptNo));
                    break;
                case 2:
                    DeviceCheck(FDevice->OpenFiscalReceipt(OperNo, Pass, 1, false, AllReceiptNo,
                                                           FiscReceiptNo));
                    break;
                case 3:
                case 4:
                    // The invoice range is settled before the invoice opens.
                    UpdateInvoiceRange(Inv);
                    DeviceCheck(FDevice->OpenFiscalReceipt(OperNo, Pass, 1, true, AllReceiptNo,
                                                           FiscReceiptNo));
                    break;
                default:
                    break;
            }
            // Reached only when every device call above succeeded. The receipt then starts with no
            // subtotal, no payments and group 1 as the last VAT group.
            FClientData = Client;
            FBonType = BonType;
            FLastVatGroup = 1;
            FSubTotal = 0;
            FPaidTotal = 0;
        });
    });
}

// Posts a priced item. The rounded amount goes into FSubTotal, and the price, quantity and group
// are kept for a later percentage discount, even when the table step is Nothing. It then prints
// the item line on a non-fiscal receipt or sells the item on the device.
HRESULT TTavrinoFprnRO::AddPlu(BSTR PluNo, BSTR PluName, double PluPrice, double PluQuant,
                               int32_t PluVatGrp, double PercDisc, int32_t* Res) {
    return ArgumentsSlot(Res, [&] {
        const std::string No = AnsiText(PluNo), Name = AnsiText(PluName);
        const std::string Context = "AddPlu fail. Params. Numb=\"" + No + "\"," + " PluName: \"" +
                                    Name + "\"," + " Price: \"" + FloatToStr(PluPrice) + "\"," +
                                    " Quantity: \"" + FloatToStr(PluQuant) + "\"," + " VatGRP: \"" +
                                    std::to_string(PluVatGrp) + "\"," + " PercDisc: \"" +
                                    FloatToStr(PercDisc) + "%\"" + "Error msg:";
        return Method(Res, Context, [&](std::string&) {
            // Example: price 2.50 and quantity -2 give -5.00, which goes into the printed line and
            // the subtotal.
            const double Amount = RoundMoney(PluPrice * PluQuant);
            // The Cyrillic group mark of the printer's character set, from the group as given.
            const std::string Mark(1, static_cast<char>(static_cast<uint8_t>(191 + PluVatGrp)));
            const std::string ItemLine =
                PadBetween(Name, AmountText(Amount) + " " + Mark, FCharPerLine);
            FSubTotal += Amount;
            const int32_t Group = SaleVatGroup(PluVatGrp);
            FLastQuantity = PluQuant;
            FLastPrice = PluPrice;
            FLastVatGroup = Group;
            // A negative price or a negative quantity marks a refund; with both negative the
            // product is positive, yet it still counts as one.
            const bool Refund = PluPrice < 0 || PluQuant < 0;
            ByBonType(
                AddPluSteps,
                [&] {
                    PrintTextLine(ItemLine);
                    if (Refund) {
                        PrintTextLine(PadBetween("REFUND", FormatFloat("0.00", PluPrice * PluQuant),
                                                 FCharPerLine));
                    }
                },
                [&] {
                    // The printer takes a refund as a negative price of a positive quantity.
                    const double Price = Refund ? -std::fabs(PluPrice) : PluPrice;
                    // Example: price 2.50 with quantity -2, or -2.50 with 2, both reach the device
                    // as price -2.50 and quantity 2.
                    const double Qty = Refund ? std::fabs(PluQuant) : PluQuant;
                    DeviceCheck(
                        FDevice->SellItem(No, Name, VatGroupToLetter(Group), Price, Qty, PercDisc));
                });
        });
    });
}

// Sells a PLU programmed in the printer. When the PLU is found, the printer's price and tax letter
// win over the arguments, and the device is given only the PLU, department, quantity and discount.
HRESULT TTavrinoFprnRO::AddProgPLU(int32_t PluNo, int32_t DepartNo, double Price, double Qtty,
                                   int32_t VATGrp, double PercDisc, int32_t* Res) {
    return ArgumentsSlot(Res, [&] {
        const std::string Context = "AddProgPlu fail. Params. Numb=\"" + std::to_string(PluNo) +
                                    "\"" + " Price= \"" + FloatToStr(Price) + "\"" +
                                    " Quantity= \"" + FloatToStr(Qtty) + "\"" +
                                    " Department No: \"" + std::to_string(DepartNo) + "\"" +
                                    " VatGRP: \"" + std::to_string(VATGrp) + "\"" +
                                    " PercDisc: \"" + FloatToStr(PercDisc) + "%\"" + "Error msg:";
        return Method(Res, Context, [&](std::string&) {
            const int32_t Group = SaleVatGroup(VATGrp);
            TPluData Plu{};
            // A PLU the printer does not know reads as success with number -1 and no letter; it is
            // sold like a failed read, in the argument's group.
            const bool Known = FDevice->GetFPR_Plu(PluNo, Plu) && Plu.PluNo != -1;
            const double ItemPrice = Known ? Plu.Price : Price;
            // Example: PLU 12 stored at 3.20 with letter 'B', called with Price 4.00 and VATGrp 1,
            // gives 3.20 and 'B'. If the PLU is not found, it gives 4.00 and the letter
            // TaxGroupLetter returns for group 1.
            const char Letter = Known ? Plu.TaxLetter : TaxGroupLetter(Group);
            FLastQuantity = Qtty;
            FLastPrice = ItemPrice;
            // The group is read back from the letter, so a later AddDiscount uses the PLU's own
            // group.
            FLastVatGroup = TaxLetterNumber(Letter);
            // The subtotal counts the price that is printed, which is the PLU's own.
            const double Amount = RoundMoney(ItemPrice * Qtty);
            FSubTotal += Amount;
            const std::string ItemLine = PadBetween(
                Plu.PluName, AmountText(Amount) + " " + std::string(1, Letter), FCharPerLine);
            ByBonType(
                AddProgPLUSteps,
                [&] {
                    PrintTextLine(ItemLine);
                    // Unlike AddPlu, only a negative quantity counts as a refund here, and the
                    // refund line shows the unit price.
                    if (Qtty < 0) {
                        PrintTextLine(
                            PadBetween("REFUND", FormatFloat("0.00", ItemPrice), FCharPerLine));
                    }
                },
                [&] {
                    DeviceCheck(
                        FDevice->SellProgrammedItem(false, PluNo, DepartNo, Qtty, PercDisc, false));
                });
        });
    });
}

// Sells an item by department, first making the printer's department carry the item's name and tax
// letter.
HRESULT TTavrinoFprnRO::AddDepartPLU(BSTR PluNumb, BSTR PluName, int32_t DepartNo, double Price,
                                     double Qtty, int32_t VATGrp, double /*PercDisc*/,
                                     int32_t* Res) {
    return ArgumentsSlot(Res, [&] {
        const std::string Numb = AnsiText(PluNumb), Name = AnsiText(PluName);
        const std::string Context = "AddDepartPLU fail. Params. Numb=\"" + Numb + "\"" +
                                    " PluName= \"" + Name + "\"" + " Price= \"" +
                                    FloatToStr(Price) + "\"" + " Quantity= \"" + FloatToStr(Qtty) +
                                    "\"" + " Department No: \"" + std::to_string(DepartNo) + "\"" +
                                    " VatGRP: \"" + std::to_string(VATGrp) + "\"" + "Error msg:";
        return Method(Res, Context, [&](std::string&) {
            const int32_t Group = SaleVatGroup(VATGrp);
            // Checked before any device call; 0 and 101 are refused.
            if (DepartNo < 1 || DepartNo > 100) {
                throw ECmdException(errInvalidInput,
                                    "Invalid department No:" + std::to_string(DepartNo) +
                                        ". It has to be between 1 and 100");
            }
            std::string DepName, DepDescription;
            char DepLetter = 0;
            DeviceCheck(FDevice->GetDepartmentName(DepartNo, DepName, DepDescription, DepLetter));
            const char Letter = VatGroupToLetter(Group);
            // The department takes the item's name and group whenever they differ.
            if (UpperCase(Trim(DepName)) != UpperCase(Trim(Name)) || DepLetter != Letter) {
                // Only number, letter and name are set; the rest of Dept keeps its
                // value-initialized state.
                TDepartmentInfo Dept{};
                Dept.DepNo = DepartNo;
                Dept.TaxLetter = Letter;
                Dept.DepName = Name;
                DeviceCheck(FDevice->SetDepartment(Dept));
            }
            FLastQuantity = Qtty;
            FLastPrice = Price;
            FLastVatGroup = Group;
            const double Amount = RoundMoney(Price * Qtty);
            FSubTotal += Amount;
            const std::string ItemLine =
                PadBetween(Name, AmountText(Amount) + " " + std::string(1, Letter), FCharPerLine);
            ByBonType(
                AddDepartPLUSteps,
                [&] {
                    // The department name printed here is the one read from the printer, before
                    // any rename above.
                    if (!DepName.empty()) {
                        PrintTextLine(DepName);
                    }
                    PrintTextLine(ItemLine);
                    if (Qtty < 0) {
                        PrintTextLine(
                            PadBetween("REFUND", FormatFloat("0.00", Price), FCharPerLine));
                    }
                },
                [&] {
                    // The department number is narrowed to a byte; the 1..100 check above keeps it
                    // in range.
                    DeviceCheck(FDevice->SellByDepartment(
                        Numb, Name, static_cast<uint8_t>(DepartNo), Price, Qtty, 0));
                });
        });
    });
}

// Applies a service charge (DiscValue zero or above) or a discount (below zero). Type 1 is a
// percentage of the last item, 2 a percentage of the subtotal, 3 an amount. The text path
// computes, prints and adds the amount to FSubTotal; the device path passes it to the printer's
// subtotal command.
HRESULT TTavrinoFprnRO::AddDiscount(int32_t DiscType, double DiscValue, int32_t* Res) {
    return ArgumentsSlot(Res, [&] {
        const std::string Context = "AddDiscount fail. Params. DiscType=\"" +
                                    std::to_string(DiscType) + "\"," + "Price= \"" +
                                    FloatToStr(DiscValue) + "\" " + "Error msg:";
        return Method(Res, Context, [&](std::string&) {
            // The letter comes from the last item's group, which StartBon sets to 1;
            // VatGroupToLetter throws if that group lies outside 1..8.
            const std::string Letter(1, VatGroupToLetter(FLastVatGroup));
            const std::string Label = DiscValue >= 0 ? "SERVICE CHARGE" : "DISCOUNT";
            const std::string Percent = FormatFloat("00.00%  ", DiscValue);
            ByBonType(
                AddDiscountSteps,
                [&] {
                    switch (DiscType) {
                        case 1: {  // a percentage of the last item
                            const double Amount =
                                RoundMoney(DiscValue * FLastPrice * FLastQuantity / 100);
                            PrintTextLine(PadBetween(Label + "  " + Percent,
                                                     AmountText(Amount) + " " + Letter,
                                                     FCharPerLine));
                            FSubTotal += Amount;
                            break;
                        }
                        case 2: {  // a percentage of the subtotal
                            PrintTextLine(
                                PadBetween("SUBSUM", AmountText(FSubTotal), FCharPerLine));
                            // The nudge moves a value away from zero before rounding: -10 percent
                            // of 12.45 is -1.245, which becomes -1.246.
                            const double Nudge = DiscValue >= 0 ? 0.001 : -0.001;
                            const double Amount = RoundMoney(DiscValue * FSubTotal / 100 + Nudge);
                            PrintTextLine(DecimalCommas(PadBetween(
                                Label + " " + Percent, FormatFloat("0.00", Amount) + " " + Letter,
                                FCharPerLine)));
                            FSubTotal += Amount;
                            break;
                        }
                        case 3:  // an amount
                            PrintTextLine(DecimalCommas(PadBetween(
                                Label + " ", FormatFloat("0.00", DiscValue) + " " + Letter,
                                FCharPerLine)));
                            // Only the amount added to FSubTotal is rounded; the printed value is
                            // DiscValue formatted to two places.
                            FSubTotal += RoundMoney(DiscValue);
                            break;
                        default:
                            throw EAbort("Invalid discount type.");
                    }
                },
                [&] {
                    // SubTotal and TaxSums receive the printer's answer and are not read
                    // afterwards; FSubTotal is not moved on this path.
                    double SubTotal = 0;
                    TTaxSums TaxSums{};
                    switch (DiscType) {
                        case 1:  // the printer has no discount on the last item alone
                            break;
                        case 2:
                        case 3:
                            // The second flag is set only for type 3, which separates an amount
                            // from a percentage; DiscValue goes over unchanged in both cases.
                            DeviceCheck(FDevice->Subtotal(false, DiscType == 3, false, DiscValue,
                                                          SubTotal, TaxSums));
                            break;
                        default:
                            throw EAbort("Invalid discount type.");
                    }
                });
        });
    });
}

// Records a payment of PaySum × PayCourse, for example 10 × 1.95 = 19.50, under the letter
// PayTypeLetter gives for PayType. FPaidTotal grows only after the lines are printed or the device
// accepted the payment.
HRESULT TTavrinoFprnRO::AddPayment(int32_t PayType, BSTR PayName, double PaySum, double PayCourse,
                                   int32_t* Res) {
    return ArgumentsSlot(Res, [&] {
        const std::string Context =
            "AddPayment fail. Params. PayType=\"" + std::to_string(PayType) + "\"," +
            "PayName= \"" + AnsiText(PayName) + "\", " + "PaySum= \"" + FloatToStr(PaySum) +
            "\", " + "PayCourse= \"" + FloatToStr(PayCourse) + "\". " + "Error msg:";
        return Method(Res, Context, [&](std::string&) {
            const std::string Letter = PayTypeLetter(PayType);
            const double Amount = RoundMoney(PaySum * PayCourse);
            ByBonType(
                AddPaymentSteps,
                [&] {
                    const std::string Rule(std::max(FCharPerLine, 0), '-');
                    // The total block is printed only while FPaidTotal is still 0, that is, before
                    // the first payment of the receipt.
                    if (FPaidTotal == 0) {
                        PrintTextLine(Rule);
                        PrintTextLine(PadBetween("TOTAL", AmountText(FSubTotal), FCharPerLine));
                        PrintTextLine(Rule);
                    }
                    PrintTextLine("Paid " + Letter);
                    // PayType 1 is labelled Cash and every other type Credit.
                    PrintTextLine(PadBetween(PayType == 1 ? "Cash" : "Credit", AmountText(Amount),
                                             FCharPerLine));
                    FPaidTotal += Amount;
                    // Example: subtotal 18.40 with payments of 20.00 prints Change 1.60, when
                    // CentsAbove holds for the paid total over the subtotal.
                    if (CentsAbove(FPaidTotal, FSubTotal)) {
                        PrintTextLine(
                            PadBetween("Change", AmountText(FPaidTotal - FSubTotal), FCharPerLine));
                    }
                },
                [&] {
                    char AnswerCode = 0;
                    double AnswerAmount = 0;
                    DeviceCheck(
                        FDevice->Payment({}, {}, Letter[0], Amount, AnswerCode, AnswerAmount));
                    FPaidTotal += Amount;
                });
        });
    });
}

// Prints a free line through PrintTextLine, so CmdParam may name an attribute and the receipt type
// chooses fiscal or non-fiscal text. WordWrap is not used.
HRESULT TTavrinoFprnRO::AddLine(BSTR LineText, BSTR CmdParam, int32_t /*WordWrap*/, int32_t* Res) {
    return ArgumentsSlot(Res, [&] {
        const std::string Text = AnsiText(LineText), Param = AnsiText(CmdParam);
        const std::string Context = "AddLine fail. Params. LineText=\"" + Text + "\"," +
                                    "CmdParam= \"" + Param + "\". " + "Error msg:";
        return Method(Res, Context, [&](std::string&) { PrintTextLine(Text, Param); });
    });
}

// Closes the open receipt. A non-fiscal one closes directly; a fiscal one closes only when the
// printer reports it open and paid, with the client block printed first for invoice types.
void TTavrinoFprnRO::EndBonBody() {
    CheckPrinterStatus();
    if (FBonType == 1) {
        int32_t AllReceiptNo = 0;
        DeviceCheck(FDevice->CloseNonFiscalReceipt(AllReceiptNo));
        return;
    }
    bool IsOpen = false;
    int32_t ItemsCount = 0;
    double Amount = 0, Tender = 0;
    // The printer's own state decides, not FBonType: a receipt the printer does not report open is
    // left alone, and EndBon succeeds.
    DeviceCheck(FDevice->GetReceiptState(true, IsOpen, ItemsCount, Amount, Tender));
    if (!IsOpen) {
        return;
    }
    // Example: a total of 12.00 with a tender of 10.00 is short by 2.00, so the receipt is
    // cancelled.
    if (CentsAbove(Amount, Tender)) {
        // The receipt is not closed on the printer's word alone: cancel it and stop here, since
        // nothing is left open to print on or close.
        const std::string Sums =
            "Payments are not enough. TotalSum:" + FormatFloat("0.00##", Amount) +
            "; Tender:" + FormatFloat("0.00##", Tender) + ")";
        // The outcome is logged only if CancelOpenReceipt reports success; the error is thrown
        // either way.
        if (FDevice->CancelOpenReceipt()) {
            LogMessage(ReceiptEndedBy() + Sums, lkError);
        }
        throw EAbort(Sums);
    }
    if (PrintsClientBlock(FBonType)) {
        // Uses the client block StartBon stored when this receipt opened.
        DeviceCheck(FDevice->PrintClientData(FClientData));
    }
    int32_t AllReceiptNo = 0, FiscReceiptNo = 0;
    DeviceCheck(FDevice->CloseFiscalReceipt(AllReceiptNo, FiscReceiptNo));
}

// Whether CancelOpenReceipt cancelled the receipt or, unable to, paid the rest and closed it:
// the close (0x38) is then the last command it sent.
std::string TTavrinoFprnRO::ReceiptEndedBy() const {
    const std::string& Frame = FDevice->FLastSentHex;  // "01 LL SS CC ..."
    // In that layout the command byte starts at character 9; a frame shorter than 11 characters
    // counts as a cancel.
    const bool Closed = Frame.size() >= 11 && Frame.compare(9, 2, "38") == 0;
    return Closed ? "Reciept settled and closed. " : "Reciept canceled. ";
}

// Runs the close through Method, then sets both totals and FBonType to 0 and FLastVatGroup to 1,
// so no receipt is open in the driver afterwards.
HRESULT TTavrinoFprnRO::EndBon(int32_t* Res) {
    const HRESULT Result = Method(Res, "EndBon fail", [&](std::string&) { EndBonBody(); });
    // The driver's receipt ends whatever the printer said.
    FPaidTotal = 0;
    FSubTotal = 0;
    FBonType = 0;
    FLastVatGroup = 1;
    return Result;
}

// Cancels the printer's open receipt only; FBonType, the totals and the client block keep their
// values until the next StartBon or EndBon.
HRESULT TTavrinoFprnRO::VoidCurrReciept(int32_t* Res) {
    return Method(Res, "VoidCurrentReciept fail",
                  [&](std::string&) { DeviceCheck(FDevice->CancelOpenReceipt()); });
}

// Context is filled inside the work, before the device call, so a failure message carries it. Amnt
// goes to CashInOut as given, sign included.
HRESULT TTavrinoFprnRO::InOutAmnt(double Amnt, int32_t PayType, int32_t* Res) {
    return Method(Res, {}, [&](std::string& Context) {
        Context = "InOutAmnt fail. Params. PayType=\"" + std::to_string(PayType) + "\"" +
                  " Amnt= \"" + FloatToStr(Amnt) + "\"" + "Error msg:";
        DeviceCheck(FDevice->CashInOut(Amnt));
    });
}
