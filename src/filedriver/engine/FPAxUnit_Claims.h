#pragma once

#include <iterator>
#include <map>
#include <string>

// The work files this program began or took over. Each is held by a lock on the file itself from
// before its receipt file is renamed until it is answered; the system gives the lock up when the
// program ends, however it ends. So a work file held elsewhere belongs to another program that
// is alive, and one held by nobody to none that is (a crash, a power cut, an earlier run).
class TWorkClaims {
public:
    TWorkClaims() = default;
    ~TWorkClaims();
    TWorkClaims(const TWorkClaims&) = delete;
    TWorkClaims& operator=(const TWorkClaims&) = delete;

    // Holds the receipt file Path, to be renamed to Work: False when another program holds it,
    // or it is no longer at Path. A file that cannot be opened is held by nobody: True, and its
    // run tells why it cannot be read.
    bool ClaimReceipt(const std::string& Path, const std::string& Work);
    // Holds the work file Work, which this program holds already or nobody holds: False only
    // when another program holds it.
    bool Claim(const std::string& Work);
    // Another program holds Work now. A query: nothing is held afterwards that was not before.
    bool HeldElsewhere(const std::string& Work) const;
    void Release(const std::string& Work);
    // Releases every work file but those Keep says are still to be answered.
    template <class TKeep>
    void ReleaseAllBut(TKeep&& Keep) {
        for (auto it = FHeld.begin(); it != FHeld.end();) {
            it = Keep(it->first) ? std::next(it) : Drop(it);
        }
    }

private:
    std::map<std::string, int>::iterator Drop(std::map<std::string, int>::iterator It);

    std::map<std::string, int> FHeld;  // work file -> the descriptor holding its lock
};
