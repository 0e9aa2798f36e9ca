#!/usr/bin/env bash
# Builds the Debian package of a build into a temporary folder with CPack,
# prints its fields and contents, and checks both.
# Usage: package_contents.sh BUILD-FOLDER
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" > "$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
debs=("$out"/tobrel_*.deb)
[ -f "${debs[0]}" ] || { echo "no tobrel_*.deb was made"; ls -la "$out"; exit 1; }
deb=${debs[0]}

dpkg-deb -I "$deb"
dpkg-deb -c "$deb"

failed=0
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tobrel ] || { echo "Package is not tobrel"; failed=1; }
[[ "$(field Version)" == 1.0* ]] || { echo "Version is not 1.0"; failed=1; }
[ "$(field Maintainer)" = "Tobrel 開発チーム" ] || { echo "Maintainer is not the project's: $(field Maintainer)"; failed=1; }
! dpkg-deb -I "$deb" | grep -q '\.invalid' || { echo "a placeholder address in the control fields"; failed=1; }
[ "$(field Section)" = net ] || { echo "Section is not net"; failed=1; }
[ -n "$(field Description)" ] || { echo "no Description"; failed=1; }
# The dependencies come from dpkg-shlibdeps: the Qt (with WebSockets for the
# feed), libcurl and C++ libraries; the font of the feed's map pictures and
# Qt's Japanese translations.
depends=$(field Depends)
for library in libqt6widgets6 libqt6websockets6 libcurl4 libstdc++6 libc6 fonts-noto-cjk \
               qt6-translations-l10n; do
  [[ "$depends" == *"$library"* ]] || { echo "Depends lacks $library: $depends"; failed=1; }
done

prefix=$(grep -o 'CPACK_PACKAGING_INSTALL_PREFIX "[^"]*"' "$build/CPackConfig.cmake" | cut -d'"' -f2)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in bin/tobrel bin/tobrel-sibling share/applications/tobrel.desktop \
            share/metainfo/tobrel.metainfo.xml share/icons/hicolor/256x256/apps/tobrel.png \
            share/icons/hicolor/scalable/apps/tobrel.svg share/man/man1/tobrel.1 \
            share/man/man1/tobrel-sibling.1 bin/tobrel-feed share/man/man1/tobrel-feed.1 \
            lib/systemd/user/tobrel-feed.service lib/systemd/user/tobrel.service \
            share/doc/tobrel/copyright; do
  grep -qx "\.$prefix/$file" <<< "$contents" || { echo "not in the package: $prefix/$file"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
exit "$failed"
