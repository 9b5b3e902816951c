#!/bin/sh
# The agent carries one network stack, libsoup over GIO's TLS (the one
# WebKitGTK loads anyway): it fails when the agent at $1 loads libcurl or
# OpenSSL's libssl or libcrypto.
set -eu
found=$(ldd "$1" | grep -E 'lib(curl|ssl|crypto)\.so' || true)
if [ -n "$found" ]; then
  echo "the agent loads: $found"
  exit 1
fi
