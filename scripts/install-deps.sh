#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, if any are missing.
#   --fuzz   also what the fuzz build needs: clang with libFuzzer and the sanitizer runtimes
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  clang-format               # the test source_format checks the sources against .clang-format
  qt6-base-dev qt6-serialport-dev qt6-5compat-dev libgl-dev
  libqcustomplot-dev         # the trend plot: QCustomPlot built for Qt 6 (its -dev also pulls Qt 5's)
  fonts-dejavu-core          # fixed fonts make headless layout tests repeatable
  fonts-wine                 # free faces with the metrics of the design's Tahoma and MS Sans Serif
  qt6-translations-l10n      # Qt's own dialogs, buttons and context menus in Russian
  libxcb1-dev                # the caption test reads the title bars from X11
  python3 python3-pymodbus   # an independent LRC for the codec cross-check
  xvfb xauth                 # ./run.sh on a machine without a display
  poppler-utils              # pdftotext reads the commissioning record back in its test
  dpkg-dev lintian           # the package test: library dependencies and Debian's checks
  libmosquitto-dev           # the plant link publishes measurements through libmosquitto (MQTT)
  qtkeychain-qt6-dev         # the plant link keeps the broker password in the system's keyring
  mosquitto                  # the plant link tests run a real MQTT broker of their own
  mosquitto-clients          # ... and watch it with mosquitto_sub
  openssl                    # ... and make the TLS certificates for it
)
for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
