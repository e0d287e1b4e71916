#!/usr/bin/env bash
# Builds and runs every test in the debug, the sanitizer and the optimised (release) build; the
# last catches what only the optimiser warns about.
# A test that fails is run once more, alone, with its output: one that fails again fails the run;
# one that passes then is named as flaky, to be fixed, without failing it. Both lists come again at
# the end, where a log cut to its tail still shows them.
set -euo pipefail
cd "$(dirname "$0")/.."
failed=()
flaky=()
for preset in debug asan release; do
    echo "=== ${preset} ==="
    cmake --preset "${preset}"
    cmake --build --preset "${preset}"
    if ctest --preset "${preset}"; then
        continue
    fi
    log="build/${preset}/Testing/Temporary/LastTestsFailed.log"
    first=$(cat "${log}" 2>/dev/null || echo "ctest failed")
    echo "=== ${preset}: the failed tests once more ==="
    again=""
    if ! ctest --preset "${preset}" --rerun-failed -j1 --output-on-failure; then
        again=$(cat "${log}" 2>/dev/null || echo "ctest failed")
    fi
    while read -r line; do
        if grep -qxF "${line}" <<<"${again}"; then
            failed+=("${preset}: ${line}")
        else
            flaky+=("${preset}: ${line}")
        fi
    done <<<"${first}"
done
if [ "${#flaky[@]}" -gt 0 ]; then
    echo "=== flaky: failed, then passed when run again ==="
    printf '%s\n' "${flaky[@]}"
fi
if [ "${#failed[@]}" -gt 0 ]; then
    echo "=== failed twice ==="
    printf '%s\n' "${failed[@]}"
    exit 1
fi
