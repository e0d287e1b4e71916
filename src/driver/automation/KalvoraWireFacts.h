#pragma once

// What the driver object knows for certain about what it wrote to the printer, for a program that
// loads it into its own process. Reached by QueryInterface on the driver object with
// IID_IKalvoraWireFacts; it is in no type library and has no DISPIDs, so automation callers see
// the members, codes and texts they always saw. Reading a fact talks to no printer and changes
// nothing.

#include <cstdint>

#include "Kalvora_TLB.h"

inline constexpr platform::IID IID_IKalvoraWireFacts =
    "{3E0C6A51-7B2D-4F8E-9C14-A6D25E7B8F03}"_guid;

// Of the commands that change the printer's state in the last member call that talked to the
// printer (queries such as a status read do not count), kept across the reconnects and retries
// inside that call.
enum TFramesSent : int32_t {
    fsNone = 0,        // no frame of such a command was written whole
    fsAllRefused = 1,  // every frame written whole was answered by NAK
    fsMayHaveRun = 2,  // a frame was written whole and not refused: the printer may have run it
};

// Client blocks written for the receipt opened last (bits; cleared when a receipt is opened).
enum TClientBlock : int32_t {
    cbNone = 0,
    cbOwn = 1,      // the client data given to StartBon
    cbUnknown = 2,  // the cancel routine's block of an unknown client (EIK 111111110)
};

struct IKalvoraWireFacts : platform::IUnknown {
    virtual HRESULT Get_FramesSent(int32_t* Value) = 0;    // a TFramesSent
    virtual HRESULT Get_ClientBlocks(int32_t* Value) = 0;  // TClientBlock bits
    // The rest, in hundredths, whose cash payment the cancel routine wrote to close a receipt it
    // could not void, in its last run (0: none). Cleared when the routine starts and when a receipt
    // is opened, so a rest read after a receipt was ended belongs to that receipt.
    virtual HRESULT Get_CashRest(int64_t* Value) = 0;

protected:
    ~IKalvoraWireFacts() = default;
};
