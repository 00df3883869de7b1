# Shared set-up for the project's scripts: installs the Debian packages the build needs (only the
# missing ones), then configures and builds a tree. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Exactly what the build and the tests need.
MG_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libssl-dev zlib1g-dev libsqlite3-dev sqlite3
  unixodbc-dev odbcinst tdsodbc libsqliteodbc
  libasio-dev nlohmann-json3-dev libpugixml-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev ccache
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

# mg_build DIR [cmake options...]: configure (once) and build DIR.
mg_build() {
  local dir="$1"
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" --parallel "$(nproc)"
}
