# Shared by scripts/play, scripts/test and scripts/bench: the Debian packages
# the project needs, and the build.
# shellcheck shell=bash

z20_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Z20_JOBS caps the build's and the tests' jobs on a shared machine.
z20_jobs=${Z20_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Installs the Debian packages named when any is missing: as root with
# apt-get; otherwise prints the exact command and stops.
z20_need_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y -qq "${missing[@]}"
  else
    echo "These Debian packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

z20_build_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libpng-dev zlib1g-dev liblz4-dev libxxhash-dev
                    libsdl2-dev console-setup-linux libboost-context-dev libenet-dev libssl-dev nlohmann-json3-dev
                    libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev)

# Configures and builds into the folder $1 with the extra CMake arguments that follow.
z20_build() {
  local dir=$1
  shift
  cmake -S "$z20_root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$z20_jobs"
}

# What Debian's emscripten needs here: its tools run on the system's node,
# which finds node's modules where Debian puts them only when told.
z20_web_env() {
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
}

# Node and npm for the page's tests: the system's when there are any (they
# may come from elsewhere than Debian), else Debian's.
z20_need_node() {
  if command -v node >/dev/null && command -v npm >/dev/null; then return 0; fi
  z20_need_packages nodejs npm
}
