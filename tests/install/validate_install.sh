#!/usr/bin/env bash
# Installs a build into a temporary prefix with `cmake --install`, checks that
# every file of an installed Tobrel is there, and validates the desktop entry
# and the AppStream data as a desktop and a software centre would.
# Usage: validate_install.sh BUILD-FOLDER SOURCE-FOLDER
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
rm -f "$prefix.log"

failed=0
expect() {
  if [ ! -f "$prefix/$1" ]; then
    echo "missing: $1"
    failed=1
  fi
}
expect bin/tobrel
expect bin/tobrel-sibling
expect share/applications/tobrel.desktop
expect share/metainfo/tobrel.metainfo.xml
expect share/icons/hicolor/scalable/apps/tobrel.svg
expect share/man/man1/tobrel.1
expect share/man/man1/tobrel-sibling.1
expect bin/tobrel-feed
expect share/man/man1/tobrel-feed.1
expect lib/systemd/user/tobrel-feed.service
expect lib/systemd/user/tobrel.service
expect share/tobrel/feed-samples/dmdata-noto-2024.jsonl
expect share/tobrel/feed-samples/dmdata-fukushima-2022.jsonl
expect share/tobrel/feed-samples/dmdata-tohoku-2011.jsonl
expect share/tobrel/feed-samples/dmdata-later-2020-2024.jsonl
# Every icon size the sources hold.
for icon in "$source"/resources/tobrel-*.png; do
  size=$(basename "$icon" .png)
  size=${size#tobrel-}
  expect "share/icons/hicolor/${size}x${size}/apps/tobrel.png"
  if [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/tobrel.png" ] &&
     ! cmp -s "$icon" "$prefix/share/icons/hicolor/${size}x${size}/apps/tobrel.png"; then
    echo "differs from its source: ${size}x${size} icon"
    failed=1
  fi
done
[ -x "$prefix/bin/tobrel" ] || { echo "not executable: bin/tobrel"; failed=1; }

desktop=$prefix/share/applications/tobrel.desktop
grep -qx 'Exec=tobrel' "$desktop" || { echo "desktop entry: Exec is not tobrel"; failed=1; }
grep -qx 'Icon=tobrel' "$desktop" || { echo "desktop entry: Icon is not tobrel"; failed=1; }
for key in 'Name=' 'Name\[ja\]=' 'Comment=' 'Comment\[ja\]='; do
  grep -q "^$key" "$desktop" || { echo "desktop entry: no ${key//\\/} line"; failed=1; }
done
desktop-file-validate "$desktop" || { echo "desktop-file-validate failed"; failed=1; }

metainfo=$prefix/share/metainfo/tobrel.metainfo.xml
for element in '<summary>' '<summary xml:lang="ja">' '<p>' '<p xml:lang="ja">' \
               '<project_license>MIT AND CC-BY-4.0</project_license>' '<metadata_license>MIT</metadata_license>' \
               '<launchable type="desktop-id">tobrel.desktop</launchable>'; do
  grep -qF "$element" "$metainfo" || { echo "metainfo: no $element"; failed=1; }
done
# A screenshot, when there is one, is the repository's resources/screenshot.png.
if grep -q '<image>' "$metainfo"; then
  grep -q '<image>https\?://.*/resources/screenshot\.png</image>' "$metainfo" ||
    { echo "metainfo: the screenshot is not the repository's resources/screenshot.png"; failed=1; }
fi
[ -f "$source/resources/screenshot.png" ] || { echo "resources/screenshot.png is missing"; failed=1; }
# Infos are allowed; a warning or an error fails.
if ! appstreamcli validate --no-net --explain "$metainfo" > "$prefix/appstream.out" 2>&1 ||
   grep -q '^[WE]:' "$prefix/appstream.out"; then
  cat "$prefix/appstream.out"; echo "appstreamcli validate failed"; failed=1
fi

# The copyright file in Debian's machine-readable form: the program under the
# MIT licence, the data built in with their sources.
copyright=$prefix/share/doc/tobrel/copyright
expect share/doc/tobrel/copyright
if [ -f "$copyright" ]; then
  for line in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
              'Upstream-Name: Tobrel' 'Copyright: 2026 Tobrel 開発チーム' 'License: Expat' \
              'Comment: SPDX-License-Identifier: MIT' 'Files: resources/coastline.bin' \
              'License: public-domain' 'Files: resources/eew_areas.csv' \
              'Files: resources/jma_areas.bin resources/jma_areas.LICENSE.txt' 'License: CC-BY-4.0' \
              ' Attribution 4.0 International' \
              ' Permission is hereby granted, free of charge, to any person obtaining a copy'; do
    grep -qxF "$line" "$copyright" || { echo "copyright: no line \"$line\""; failed=1; }
  done
fi

# No placeholder address is left anywhere an installed Tobrel describes itself.
if grep -rl '\.invalid\|LicenseRef-' "$metainfo" "$desktop" "$copyright" "$prefix/share/man"; then
  echo "a placeholder address or licence is left in the files above"; failed=1
fi

# The manual pages render without complaint.
for page in tobrel tobrel-sibling tobrel-feed; do
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" > /dev/null 2> "$prefix/man.err" ||
     [ -s "$prefix/man.err" ]; then
    echo "man page $page.1:"; cat "$prefix/man.err"; failed=1
  fi
done

# The feed's user unit starts the installed feed.
grep -q '^ExecStart=/.*/bin/tobrel-feed$' "$prefix/lib/systemd/user/tobrel-feed.service" ||
  { echo "tobrel-feed.service: no ExecStart of bin/tobrel-feed"; failed=1; }
# Tobrel's own unit starts the installed program without a display, and does
# not start it again after a refused start.
grep -q '^ExecStart=/.*/bin/tobrel --headless$' "$prefix/lib/systemd/user/tobrel.service" ||
  { echo "tobrel.service: no ExecStart of bin/tobrel --headless"; failed=1; }
grep -q '^RestartPreventExitStatus=3$' "$prefix/lib/systemd/user/tobrel.service" ||
  { echo "tobrel.service: a refused start is restarted"; failed=1; }

[ "$failed" -eq 0 ] && echo "install: all files present and valid"
exit "$failed"
