#!/usr/bin/env bash
# The manual page docs/quenda.1 as groff reads it: no warning at all (-ww), so no line of text
# is taken for a request (a line that starts with '.' or '\'' is one) and lost.
# Usage: man_page.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_common.bash"
command -v groff >/dev/null || skip "groff is not installed (Debian package groff-base)"
page=$here/../../docs/quenda.1
warnings=$(groff -man -ww -z "$page" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$warnings" ]; then
  fail "groff -man -ww: status $status"
  sed 's/^/  | /' <<<"$warnings"
else
  echo "ok: groff reads docs/quenda.1 without a warning"
fi
finish_tests
