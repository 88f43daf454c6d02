#!/usr/bin/env bash
# The faces (the wizard, the programs' mains and velmora-cli) reach the engine through its
# front door only: the job, the base types and the texts. Any other engine header they
# include is listed and fails the test.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
faces=(wizard app platform util)
found=$(grep -rnE '#include "cipher/' "${faces[@]}" --include='*.cpp' --include='*.h' |
    grep -vE '#include "cipher/(jobs|core|text)/' || true)
if [ -n "$found" ]; then
    echo "The faces include the engine past its front door (cipher/jobs, cipher/core, cipher/text):" >&2
    echo "$found" >&2
    exit 1
fi
# The front door is what they use: a face that includes no job at all would pass the
# check above without meaning anything.
for face in wizard app/cli; do
    grep -rqE '#include "cipher/jobs/' "$face" ||
        { echo "$face includes nothing of cipher/jobs" >&2; exit 1; }
done
echo "The faces include only cipher/jobs, cipher/core and cipher/text."
