# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by run.sh and test.sh; safe to run again.
tobrel_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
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
