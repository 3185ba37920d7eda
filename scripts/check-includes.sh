#!/usr/bin/env bash
# Checks the include rules of ARCHITECTURE.md: the parts include no backend, the shared platform
# code includes no backend, the windowing and serial cores include only the interface headers,
# the shared code and their own, the DOS power program includes nothing of the monitor, the
# platform includes no program, and the parts' folders include each other without a cycle.
set -euo pipefail
cd "$(dirname "$0")/.."

parts="core monitor settings log lines light power resources"
backends='platform/(sim|host|dos16|win32)/'
failed=0
offend() { echo "include rule broken: $1"; failed=1; }

check() {  # folders, forbidden include pattern, rule
  local folders=$1 pattern=$2 rule=$3 hits
  # shellcheck disable=SC2086
  hits=$(grep -rnE "^#include \"($pattern)" $folders --include='*.h' --include='*.cc' || true)
  [ -z "$hits" ] || offend "$rule"$'\n'"$hits"
}

check "$parts" "$backends" "a part includes a backend"
check "platform/common platform/windowing platform/owl.h platform/owl.cc platform/resources.h platform/resources.cc platform/win.h platform/dos.h" \
      "$backends" "the shared platform code includes a backend"
# The platform headers a folder of the shared platform code may include; any other is an offence.
only() {  # folder, allowed platform includes, rule
  local hits
  hits=$(grep -rnE '^#include "platform/' "$1" --include='*.h' --include='*.cc' |
           grep -vE "#include \"($2)" || true)
  [ -z "$hits" ] || offend "$3"$'\n'"$hits"
}
interface='platform/(win|dos|owl|resources)\.h"'
only platform/common "$interface|platform/common/" \
     "the shared platform code includes more than the interface and itself"
only platform/windowing "$interface|platform/(common|windowing)/" \
     "the windowing core includes more than the interface, the shared code and its own headers"
only platform/serial "$interface|platform/(common|serial)/" \
     "the serial core includes more than the interface, the shared code and its own headers"
check "dospower" "(monitor|settings|log|lines|light|power|resources|runner)/" \
      "the DOS power program includes the monitor"
check "$parts dospower platform programs" "(tests|runner|bench)/" \
      "a program's code includes test or runner code"
# The platform knows no program: the programs (programs/) stand on it, never the other way. The
# real-mode DOS build's entry alone is a program's, as TORVI.COM has no other place.
hits=$(grep -rnE '^#include "(programs|upsd|dospower|'"${parts// /|}"')/' platform \
         --include='*.h' --include='*.cc' | grep -v '^platform/dos16/main_torvi\.cc:' || true)
[ -z "$hits" ] || offend "the platform includes a program or a part"$'\n'"$hits"

# One edge "from to" for each part folder that includes another; tsort finds any cycle.
folder_edges() {
  local from
  for from in $parts; do
    grep -rhoE '^#include "[a-z]+/' "$from" --include='*.h' --include='*.cc' |
      sed -E 's/^#include "([a-z]+)\//\1/' | sort -u |
      while read -r to; do
        case " $parts " in *" $to "*) [ "$to" = "$from" ] || echo "$from $to" ;; esac
      done
  done
}
if ! folder_edges | tsort >/dev/null 2>/tmp/tsort.$$; then
  offend "the parts' folders include each other in a cycle"$'\n'"$(cat /tmp/tsort.$$)"
fi
rm -f /tmp/tsort.$$

[ $failed = 0 ] && echo "include rules hold"
exit $failed
