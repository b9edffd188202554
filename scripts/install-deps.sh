#!/usr/bin/env bash
# Installs what building and testing the updater needs on a Debian 12
# machine. Run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev clang-format-14
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-dev libsqlite3-dev sqlite3 libicu-dev libjson-c-dev
  libattr1-dev libcrypt-dev libdb1-compat libdeflate-dev
  xz-utils e2fsprogs util-linux bsdutils mount procps
  # The readers of the files the configuration update leaves: testparm
  # (smb.conf), pwck and grpck (account files), db_dump185 (record
  # databases, with libdb1-compat above).
  samba-common-bin passwd login
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
