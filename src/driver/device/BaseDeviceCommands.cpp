/*
 * Runs one printer command and turns its answer into values. Execute wraps Exchange in RunGuarded.
 * Exchange sends the payload, applies the rule's status bit checks and its general check in the
 * order the rule asks, then hands the caller's decoder a TAnswer built from the answer's data.
 * TAnswer keeps the whole text for FieldCount and RequireFields and consumes FRest one comma field
 * at a time through Next, which all the typed readers build on. The TryRead functions strip blanks
 * before parsing, and the field helpers turn separators in outgoing text into blanks.
 */
#include "BaseDeviceCommands.h"

#include <algorithm>
#include <limits>

bool TBaseDevice::Exchange(uint8_t Cmd, const std::string& Payload, const TCommandRule& Rule,
                           TDataBuffer& Status, const TAnswerDecoder& Decode) {
    // Starts as the payload. After SendCommand it holds the answer's data, and the TAnswer below
    // is built from that.
    TDataBuffer Data;
    AppendString(Payload, Data);
    Status.clear();
    if (!SendCommand(Cmd, Data, Status)) {
        return false;
    }
    auto PreChecks = [&] {
        // Each check is passed on its own, in array order, so the order of the list decides which
        // bit is looked at first.
        for (const TStatusBitCheck& Check : Rule.PreChecks) {
            CheckStatusBits(Status, {Check});
        }
    };
    if (!Rule.PreChecksLast) {
        PreChecks();
    }
    if (Rule.General == TGeneralCheck::Full) {
        CheckStatus(Status);
    } else {
        CheckStatusBasic(Status);
    }
    if (Rule.PreChecksLast) {
        PreChecks();
    }
    // With an empty decoder, as Subtotal passes when it wants no sums, decoding is skipped but the
    // status checks above have still run.
    if (Decode) {
        TAnswer Answer(std::string(Data.begin(), Data.end()), Status);
        Decode(Answer);
    }
    return true;
}

bool TBaseDevice::Execute(uint8_t Cmd, const std::string& Payload, const TCommandRule& Rule,
                          const TAnswerDecoder& Decode) {
    TDataBuffer Status;
    const TDataBuffer NoStatus;
    // Bound now, read only after a failure, when Status holds the answer's bytes.
    const TDataBuffer& Shown = Rule.StatusInText ? Status : NoStatus;
    // Status is local to this call, so a caller's own output, such as GetStatus's buffer, is
    // written only by its decoder and keeps its old value on failure.
    return RunGuarded(Shown, [&] { return Exchange(Cmd, Payload, Rule, Status, Decode); });
}

// Hands an invalid-input error carrying Label, with an empty status, to HandleException. Nothing
// is sent to the printer, and the false return lets a caller end with return Refuse(...).
bool TBaseDevice::Refuse(const std::string& Label) {
    HandleException(ECmdException(errInvalidInput, Label), TDataBuffer());
    return false;
}

void TBaseDevice::ClearInfoRecord(TDiagnosticInfo& R) {
    R = TDiagnosticInfo{};
}

TAnswer::TAnswer(std::string Text, const TDataBuffer& Status)
    : FText(std::move(Text)), FStatus(Status), FRest(FText) {}

int32_t TAnswer::FieldCount() const {
    return static_cast<int32_t>(NonEmptyPieces(FText, ',').size());
}

// Counts over the whole text, however much of it Next has already consumed.
void TAnswer::RequireFields(int32_t Min, const std::string& Detail) const {
    if (FieldCount() < Min) {
        throw ECmdException(errAnswerShape, Detail);
    }
}

// Consumes one comma field from FRest; Text() stays whole.
std::string TAnswer::Next() {
    std::string Token;
    TBaseDevice::NextCommaToken(FRest, Token);
    return Token;
}

namespace {

// A field read by Try; 201 with Label when it does not read.
template <typename T>
T Required(const std::string& Field, bool (*Try)(const std::string&, T&),
           const std::string& Label) {
    T Value = 0;
    if (!Try(Field, Value)) {
        throw ECmdException(errInvalidInput, Label);
    }
    return Value;
}

// A field read by Try, 0 when it does not read.
template <typename T>
T OrZero(const std::string& Field, bool (*Try)(const std::string&, T&)) {
    T Value = 0;
    return Try(Field, Value) ? Value : 0;
}

}  // namespace

int32_t TAnswer::Int(const std::string& Label) {
    return Required(Next(), TryReadInt, Label);
}

int64_t TAnswer::Int64(const std::string& Label) {
    return Required(Next(), TryReadInt64, Label);
}

double TAnswer::Number(const std::string& Label) {
    return Required(Next(), TryReadFloat, Label);
}

int32_t TAnswer::IntOr0() {
    return OrZero(Next(), TryReadInt);
}

int64_t TAnswer::Int64Or0() {
    return OrZero(Next(), TryReadInt64);
}

double TAnswer::NumberOr0() {
    return OrZero(Next(), TryReadFloat);
}

// Only the first character counts, so a field "AB" gives 'A'. The field is consumed even when it
// is empty and raises.
char TAnswer::Letter() {
    const std::string Field = Next();
    if (Field.empty()) {
        throw ECmdException(errAnswerShape, "");
    }
    return Field[0];
}

namespace {

// A field without the blanks that may lead it; a number also keeps none at its end.
std::string WithoutBlanks(const std::string& S, bool Trailing) {
    // For "  12 " with Trailing, First is 2 and Last is 4, which gives "12"; without Trailing the
    // result is "12 ". For an all-blank field, First is clamped to its size and npos + 1 wraps
    // Last to 0, so the result is empty.
    const size_t First = std::min(S.find_first_not_of(' '), S.size());
    const size_t Last = Trailing ? S.find_last_not_of(' ') + 1 : S.size();
    return S.substr(First, std::max(Last, First) - First);
}

std::string Replaced(std::string Text, const std::string& Separators) {
    // Each separator becomes one blank, so the length never changes.
    std::replace_if(
        Text.begin(), Text.end(), [&](char C) { return Separators.find(C) != std::string::npos; },
        ' ');
    return Text;
}

}  // namespace

bool TryReadInt(const std::string& S, int32_t& Value) {
    return TryStrToInt(WithoutBlanks(S, false), Value);
}

bool TryReadInt64(const std::string& S, int64_t& Value) {
    return TryStrToInt64(WithoutBlanks(S, false), Value);
}

bool TryReadFloat(const std::string& S, double& Value) {
    return TryStrToFloat(WithoutBlanks(S, true), Value);
}

std::string OneLineField(const std::string& Text) {
    return Replaced(Text, "\t\n");
}

std::string CommaListField(const std::string& Text) {
    return Replaced(Text, ",");
}
