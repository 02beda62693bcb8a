#!/usr/bin/env bash
# Installs each component of BUILD_DIR with the prefix /usr below a fresh DESTDIR and checks that it
# brings its own files (the runner's service outside the prefix too) and none of another
# component's, then starts the installed runner, which must find the stand-in library it installed
# in its own folder below the libdir, and runs the installed alerting rules' tests where they are
# installed (when promtool is there). No installed document may send its reader to a path of the
# repository, which an installed system lacks.
# usage: install_test.sh [EMULATOR...]
#   (CMAKE, BUILD_DIR, VERSION, LIBDIR, PLUGIN_DIR and DATADIR come from the environment)
set -euo pipefail
destdir=$(mktemp -d "${TMPDIR:-/tmp}/install-test-XXXXXX")
trap 'rm -rf "$destdir"' EXIT

declare -A files=(  # component: files below the prefix
  [plugin]="$PLUGIN_DIR/snmp_qiraoid.so share/doc/snmp-qiraoid/copyright share/doc/snmp-qiraoid/changelog.gz
            share/doc/snmp-qiraoid/README.md share/doc/snmp-qiraoid/examples/v3-authpriv.json"
  [runner]="bin/zrmhost $LIBDIR/zrmhost/libzrmhost_standin.so.${VERSION%%.*} $LIBDIR/zrmhost/libzrmhost_standin.so.$VERSION
            $DATADIR/snmp_qiraoid/prometheus/qiraoid_rules.yml $DATADIR/snmp_qiraoid/prometheus/qiraoid_rules_test.yml
            share/doc/snmp-qiraoid-tools/copyright share/doc/snmp-qiraoid-tools/README.md
            share/doc/snmp-qiraoid-tools/exporter.md share/doc/snmp-qiraoid-tools/notifications.md
            share/doc/snmp-qiraoid-tools/signals.md ../lib/systemd/system/zrmhost.service ../etc/default/zrmhost ../etc/logrotate.d/zrmhost ../etc/zrmhost"
  [simulator]="$DATADIR/snmp_qiraoid/cabinet/cabinet $DATADIR/snmp_qiraoid/cabinet/pass-handler.pl
               share/doc/snmp-qiraoid-cabinet/copyright"
)
failed=0
for component in "${!files[@]}"; do
  DESTDIR=$destdir/$component "$CMAKE" --install "$BUILD_DIR" --prefix /usr --component "$component" >/dev/null
  for owner in "${!files[@]}"; do
    for f in ${files[$owner]}; do
      if [[ $owner == "$component" && ! -e $destdir/$component/usr/$f ]]; then
        echo "$component: usr/$f not installed" >&2; failed=1
      elif [[ $owner != "$component" && -e $destdir/$component/usr/$f ]]; then
        echo "$component: installs $owner's usr/$f" >&2; failed=1
      fi
    done
  done
done

version=$("$@" "$destdir/runner/usr/bin/zrmhost" --version) || failed=1
[[ $version == "zrmhost $VERSION" ]] || { echo "installed zrmhost --version: $version" >&2; failed=1; }
# A word starting with one of the repository's top-level folders and a slash, as
# scripts/check-readme-paths.sh finds them in the project's documents.
folders=$(find "$(dirname "$0")/../.." -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%f\n' | paste -sd '|')
while IFS= read -r -d '' doc; do
  if named=$( { [[ $doc == *.gz ]] && zcat "$doc" || cat "$doc"; } |
                grep -noE "(^|[^[:alnum:]_./-])($folders)/[[:alnum:]_./-]*"); then
    echo "${doc#"$destdir"/}: names repository paths: $(echo $named)" >&2; failed=1
  fi
done < <(find "$destdir" -type f \( -name '*.md' -o -path '*/man/*' \) -print0)

if command -v promtool >/dev/null; then
  (cd "$destdir/runner/usr/$DATADIR/snmp_qiraoid/prometheus" && promtool test rules qiraoid_rules_test.yml >/dev/null) ||
    { echo "runner: promtool test rules fails on the installed rules" >&2; failed=1; }
fi
exit "$failed"
