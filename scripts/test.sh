#!/usr/bin/env bash
# Builds and runs every test in the debug, the sanitizer and the optimised (release) build; the
# last catches what only the optimiser warns about. The names of failed tests are repeated at the
# end, where a log cut to its tail still shows them.
set -euo pipefail
cd "$(dirname "$0")/.."
failed=()
for preset in debug asan release; do
    echo "=== ${preset} ==="
    cmake --preset "${preset}"
    cmake --build --preset "${preset}"
    if ! ctest --preset "${preset}"; then
        log="build/${preset}/Testing/Temporary/LastTestsFailed.log"
        while read -r line; do failed+=("${preset}: ${line}"); done \
            < <(cat "${log}" 2>/dev/null || echo "ctest failed")
    fi
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "=== failed ==="
    printf '%s\n' "${failed[@]}"
    exit 1
fi
