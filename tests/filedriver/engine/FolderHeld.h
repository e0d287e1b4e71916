#pragma once

// The receipt folder stays this program's for the whole batch.
inline bool FolderHeld() {
    return true;
}
