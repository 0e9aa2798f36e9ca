# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh; safe to run again.
tobrel_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev openssl nghttp2-proxy
  nlohmann-json3-dev zlib1g-dev qt6-websockets-dev libutf8proc-dev
  clang libfuzzer-14-dev libclang-rt-14-dev
  xvfb xauth fonts-noto-cjk
  desktop-file-utils appstream dpkg-dev file man-db
  python3 python3-jsonschema python3-yaml
)

tobrel_install_packages() {
  local missing=()
  local p
  for p in "${tobrel_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Node.js and npm, for the test that verifies the webhook's deliveries with a
# Standard Webhooks library: Debian's packages, only when node or npm is
# missing.
tobrel_install_node() {
  command -v node >/dev/null && command -v npm >/dev/null && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: nodejs npm"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
}

# The npm packages the tests use (tests/support/node-packages: the
# standardwebhooks verifier, run under node, and @dmdata/telegram-json-types,
# the JSON Schemas of JMA's telegrams), installed into the folder given exactly
# as their lock file pins them (versions and hashes), from the npm registry,
# without running any of their scripts. Without npm it only says so: the tests
# that need them skip.
tobrel_install_node_modules() {
  local folder=$1
  local pinned
  pinned="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/node-packages"
  if ! command -v npm >/dev/null; then
    echo "npm is missing: the tests' npm packages are not installed (scripts/deps.sh, tobrel_install_node)"
    return 0
  fi
  mkdir -p "$folder"
  cp "$pinned/package.json" "$pinned/package-lock.json" "$folder/"
  npm ci --prefix "$folder" --registry=https://registry.npmjs.org/ --ignore-scripts \
    --no-audit --no-fund --loglevel=error
}
