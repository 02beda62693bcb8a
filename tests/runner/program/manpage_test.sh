#!/usr/bin/env bash
# zrmhost's manual page against zrmhost itself: the include file manpage_commands.cmake writes for
# help2man has a synopsis for every usage line and a paragraph for every option of every command (a
# positional by its name alone), EXAMPLES whose every command and option the runner's help knows,
# and SEE ALSO; each command's help ends with its own examples, which are the page's, no more and no
# fewer; where help2man is installed, the page made with it has those sections and renders
# without a warning from man.
# usage: manpage_test.sh CMAKE SCRIPT [EMULATOR...] ZRMHOST
set -euo pipefail
cmake=$1 script=$2
shift 2
zrmhost=("$@")
work=$(mktemp -d "${TMPDIR:-/tmp}/manpage-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
include=$work/commands.h2m
"$cmake" -DZRMHOST="$(IFS=';'; echo "${zrmhost[*]}")" -DOUTPUT="$include" -P "$script"

failed=0
usages=$("${zrmhost[@]}" --help | grep -c '^  zrmhost ')
synopses=$(grep -c '^\.SY ' "$include" || true)
((usages == synopses)) || { echo "zrmhost --help has $usages usage lines, the page $synopses synopses" >&2; failed=1; }
for command in run replay dump check needs; do
  section=$(awk -v command="$command" '/^\.SS /{ on = index($0, "\"zrmhost " command " ") == 5 } /^\[/{ on = 0 } on' "$include")
  for option in $("${zrmhost[@]}" "$command" --help | sed -n 's/^  \(-[^ ]*\|[A-Z][A-Z]*\) .*/\1/p'); do
    grep -qF "\\fB${option//-/\\-}\\fR" <<<"$section" ||
      { echo "the page's zrmhost $command has no paragraph for $option" >&2; failed=1; }
  done
done

# A positional is named alone: no type CLI11 gives it, no "(required)" the synopsis already shows.
for positional in $("${zrmhost[@]}" dump --help | sed -n '/^Positionals:/,/^$/s/^  \([A-Z][A-Z]*\) .*/\1/p'); do
  grep -qxF "\\fB$positional\\fR" "$include" ||
    { echo "the page's paragraph for $positional is not its name alone: $(grep "fB$positional" "$include")" >&2; failed=1; }
done

for section in EXAMPLES 'SEE ALSO'; do
  grep -qx "\[$section\]" "$include" || { echo "the page has no $section" >&2; failed=1; }
done
# Each example, its continued lines joined: a command of the runner with options its help lists.
examples=$(sed -n '/^\[EXAMPLES\]/,/^\[/p' "$include" | sed -e ':join' -e '/\\e$/{N;s/\\e\n */ /;b join}' -e 's/\\-/-/g' |
             grep '^zrmhost ' || true)
[[ -n $examples ]] || { echo "the page's EXAMPLES hold no zrmhost command" >&2; failed=1; }
while read -r _ command rest; do
  help=$("${zrmhost[@]}" "$command" --help 2>/dev/null) || { echo "an example runs zrmhost $command, no command" >&2; failed=1; continue; }
  for option in $(grep -o -- '--[a-z-]*' <<<"$rest"); do
    grep -q -- "^  $option " <<<"$help" || { echo "an example gives zrmhost $command $option, which its help lacks" >&2; failed=1; }
  done
done <<<"$examples"

# Each command's help shows examples of that command; together they are the page's examples.
help_examples=""
for command in run replay dump check needs; do
  shown=$("${zrmhost[@]}" "$command" --help | sed -n '/^Examples:$/,$p' | sed -e ':join' -e '/\\$/{N;s/\\\n */ /;b join}' |
            sed -n 's/^    \(zrmhost .*\)/\1/p')
  grep -q "^zrmhost $command " <<<"$shown" || { echo "zrmhost $command --help shows no example of it" >&2; failed=1; }
  if grep -v "^zrmhost $command " <<<"$shown" | grep -q .; then
    echo "zrmhost $command --help shows an example of another command" >&2; failed=1
  fi
  help_examples+="$shown"$'\n'
done
if [[ $(sort <<<"$help_examples" | sed '/^$/d') != $(sort <<<"$examples") ]]; then
  echo "the page's examples are not the ones the commands' helps show:" >&2
  diff <(sort <<<"$help_examples" | sed '/^$/d') <(sort <<<"$examples") >&2 || true
  failed=1
fi

if command -v help2man >/dev/null; then
  help2man --no-info --include "$include" --output "$work/zrmhost.1" --name "runs a device plug-in" \
    "${zrmhost[*]}" 2>"$work/help2man.err" || { cat "$work/help2man.err" >&2; failed=1; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$work/zrmhost.1" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "man warns about the page: $warnings" >&2; failed=1; }
  # The help's footer is the page's own sections, not run into the options.
  ! grep -q '^usage:' "$work/zrmhost.1" || { echo "the page runs zrmhost --help's usage lines together" >&2; failed=1; }
  for section in EXAMPLES '"SEE ALSO"'; do
    grep -qx "\.SH $section" "$work/zrmhost.1" || { echo "the page made by help2man has no $section" >&2; failed=1; }
  done
fi
exit "$failed"
