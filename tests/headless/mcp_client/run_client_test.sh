#!/bin/sh
# Installs the MCP client test's packages into the build folder with npm ci, then runs the test against the built
# program. Usage: run_client_test.sh SOURCE_FOLDER WORK_FOLDER FRAYLINE_CLI
# Exits 77 (skipped) when the npm registry cannot be reached.
set -eu
source_dir=$1
work_dir=$2
cli=$3

if ! npm ping --fetch-retries=0 --fetch-timeout=30000 > /dev/null 2>&1; then
    echo "MCP client test skipped: the npm registry cannot be reached."
    exit 77
fi

mkdir -p "$work_dir"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$source_dir/client_test.mjs" "$work_dir/"
cd "$work_dir"
# npm ci starts from an empty node_modules each time; repeat it only when the pinned packages changed.
cat package.json package-lock.json > installed.next
if ! cmp -s installed.next node_modules/.frayline-installed; then
    npm ci --ignore-scripts --no-audit --no-fund
    mv installed.next node_modules/.frayline-installed
fi
rm -f installed.next
exec node client_test.mjs "$cli"
