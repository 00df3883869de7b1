# Shared set-up for the project's scripts: installs the Debian packages the build needs (only the
# missing ones), then configures and builds a tree. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Exactly what the build and the tests need. The windows need Qt 6 and its Spanish translations,
# libxlsxwriter (spreadsheet export), and for looking at them under a virtual X server xvfb with
# xauth (xvfb-run needs it) and fonts metric-compatible with Arial and Calibri.
MG_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libssl-dev zlib1g-dev libdeflate-dev libsqlite3-dev sqlite3
  unixodbc-dev odbcinst tdsodbc libsqliteodbc
  libasio-dev nlohmann-json3-dev libpugixml-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev ccache
  qt6-base-dev qt6-translations-l10n libxlsxwriter-dev
  xvfb xauth fonts-liberation fonts-crosextra-carlito
)

mg_install_packages() {
  local missing=()
  for p in "${MG_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "== Instalando paquetes: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# mg_build DIR [cmake options...]: configure DIR (again, when it exists, so that the options
# apply to an older tree too) and build it.
mg_build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  else
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
