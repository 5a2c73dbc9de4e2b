#!/usr/bin/env bash
# The bundle exports exactly main, ReplaceGestaltValue and DeleteGestaltValue.
set -euo pipefail
bundle=${1:?bundle path}
exports=$(nm -D --defined-only "$bundle" | awk '{print $3}' | sort | tr '\n' ' ')
expected="DeleteGestaltValue ReplaceGestaltValue main "
if [ "$exports" != "$expected" ]; then
  echo "unexpected exports: $exports (expected: $expected)"
  exit 1
fi
echo "exports: $exports"
