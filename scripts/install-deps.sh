#!/usr/bin/env bash
# Installs the Debian packages Tavimo UC needs to build, test and run.
# Only missing packages are installed; sudo is used when not running as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev-tools
  qt6-multimedia-dev qt6-l10n-tools qt6-webengine-dev qt6-translations-l10n
  zlib1g-dev libpcre2-dev libsqlite3-dev libcurl4-openssl-dev
  libzip-dev libxlsxwriter-dev libfreexl-dev libtiff-dev libxml2-dev
  mdbtools-dev pxlib-dev python3-xlwt python3-dbf
  libx11-dev libxss-dev libxtst-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth openbox fonts-noto-cjk fonts-wqy-zenhei
  microsocks python3 python3-pyftpdlib python3-openpyxl
  iproute2 netcat-openbsd
  clang libclang-rt-14-dev lld
  clang-format ccache
  nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The independent RTF reader the message-content tests compare against.
RTF_PARSER_DIR="${TAVIMO_RTF_PARSER_DIR:-/opt/tavimo-testtools/rtf-parser}"
install_rtf_parser() {
  if [ -f "$RTF_PARSER_DIR/node_modules/rtf-parser/package.json" ]; then
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  if ! command -v npm >/dev/null 2>&1; then
    $sudo apt-get install -y -qq --no-install-recommends npm
  fi
  echo "install-deps: installing rtf-parser into $RTF_PARSER_DIR"
  $sudo mkdir -p "$RTF_PARSER_DIR"
  (cd "$RTF_PARSER_DIR" && $sudo npm install --no-audit --no-fund --silent rtf-parser@1.3.3)
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  install_rtf_parser
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_rtf_parser
