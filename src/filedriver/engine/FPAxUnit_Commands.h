#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ConstUnit.h"

// The reports by kind, as the report lines and the menu ask for them.
namespace ReportKind {
enum : int32_t { X = 0, Z = 1, FMDate = 2, Depart = 3, Plu = 4, Other = 5, FMBlock = 6 };
}

class TPluObj;
class TDiscountObject;
class TPaymentObject;
class TLineObject;
class TInOutAmount;
class TCopyBon;
class TStatusObject;
class TReportObject;
class TOperObject;
class TInvoiceParam;

// What is done with each kind of command object; every kind must be answered.
class TCommandVisitor {
public:
    virtual void Visit(TPluObj& Cmd) = 0;
    virtual void Visit(TDiscountObject& Cmd) = 0;
    virtual void Visit(TPaymentObject& Cmd) = 0;
    virtual void Visit(TLineObject& Cmd) = 0;
    virtual void Visit(TInOutAmount& Cmd) = 0;
    virtual void Visit(TCopyBon& Cmd) = 0;
    virtual void Visit(TStatusObject& Cmd) = 0;
    virtual void Visit(TReportObject& Cmd) = 0;
    virtual void Visit(TOperObject& Cmd) = 0;
    virtual void Visit(TInvoiceParam& Cmd) = 0;

protected:
    ~TCommandVisitor() = default;
};

// The command objects of one receipt file, in file order. Each keeps the line it was read from,
// which the answer file echoes.
class TCmdObject {
public:
    virtual ~TCmdObject();
    virtual void Accept(TCommandVisitor& Visitor) = 0;
    // Read only when the receipt opens (operator, invoice data): nothing runs for it in the list.
    virtual bool OpensOnly() const { return false; }
    std::string RawLine;
};

// Each command class answers its visitor as itself.
template <class Self>
class TCommand : public TCmdObject {
public:
    void Accept(TCommandVisitor& Visitor) override { Visitor.Visit(static_cast<Self&>(*this)); }
};

// A sale line ('%').
class TPluObj : public TCommand<TPluObj> {
public:
    std::string PluNo;  // empty unless an integer above 0
    std::string PluName;
    double Price = 0;
    double Quantity = 0;
    int32_t VatGroup = 0;
    double PercDisc = 0;  // from a '#P' line that follows
    int32_t DepartNo = -1;
    int32_t AlteID = 0;
    std::string AlteName;
    double AltePrice = 0;
    std::string UnitName;
};

// '#P' (1, percent of the last sale), '#S' (2, percent of the subtotal), '#V' (3, an amount).
class TDiscountObject : public TCommand<TDiscountObject> {
public:
    uint8_t DiscType = 0;
    double DiscValue = 0;  // signed
};

// '#E'
class TPaymentObject : public TCommand<TPaymentObject> {
public:
    int32_t PayType = 1;
    std::string PayName;
    double PayCourse = 1.0;
    double Amount = 0;  // 0 pays what is still due
};

// ':'
class TLineObject : public TCommand<TLineObject> {
public:
    std::string LineText;
    std::string LineParam;
};

// '#R'; a negative amount takes cash out.
class TInOutAmount : public TCommand<TInOutAmount> {
public:
    double Amount = 0;
};

// '#C', '$FC'
class TCopyBon : public TCommand<TCopyBon> {};

// '&S'
class TStatusObject : public TCommand<TStatusObject> {};

// '#I', '#N', '#M', '$FI', '$FN'
class TReportObject : public TCommand<TReportObject> {
public:
    uint8_t ReportType = ReportKind::X;  // X, Z, FMDate or Depart
    int32_t Detailed = 0;
    TDateTime StartDate = 0;
    TDateTime EndDate = 0;
};

// '@'
class TOperObject : public TCommand<TOperObject> {
public:
    bool OpensOnly() const override { return true; }
    int32_t OperNo = 1;
    std::string OperName;
};

// '#F' and the '#L?' lines; one per file.
class TInvoiceParam : public TCommand<TInvoiceParam> {
public:
    bool OpensOnly() const override { return true; }
    std::string RawText;  // the invoice lines joined by CR
    std::string LT;
    std::string LB;  // the customer's tax identifier
    int64_t InvoiceNo = 0;
    std::string LF;  // customer name
    std::string LW;  // town
    std::string LA;  // address
    std::string LM;  // receiver
    std::string LC;
};

using TCommandList = std::vector<std::unique_ptr<TCmdObject>>;

// The invoice data of a list, or nullptr.
TInvoiceParam* FindInvoiceParam(const TCommandList& List);

// The last object of type T in List, or nullptr.
template <class T>
T* LastOf(const TCommandList& List) {
    for (auto it = List.rbegin(); it != List.rend(); ++it) {
        if (auto* cmd = dynamic_cast<T*>(it->get())) {
            return cmd;
        }
    }
    return nullptr;
}
