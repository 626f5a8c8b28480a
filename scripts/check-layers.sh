#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the layers: each source folder includes only itself and the folders
# it is allowed to build on, so the folders form no cycle and the window's
# code never leaks into the core. The table below is the whole rule; see
# docs/architecture.md for what each folder holds.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders its files may include besides its own
declare -A allowed=(
  [core/protocol]=""
  [core/base]=""
  [core/plan]="core/protocol core/base"
  [core/link]="core/protocol core/base"
  [core/local]="core/link core/protocol core/base"
  [core/stream]="core/base"
  [core/rfc2217]="core/stream core/link core/protocol core/base"
  [core/comm]="core/local core/rfc2217 core/stream core/link core/protocol core/base"
  [core/session]="core/protocol core/base core/plan core/comm core/local core/rfc2217 core/stream core/link"
  [ends]="core/rfc2217 core/stream core/link core/protocol core/base"
  [window/controls]="core/base"
  [window/texts]=""
  [window/form]="core/protocol core/base core/plan core/comm core/local core/rfc2217 core/stream core/link core/session window/controls window/texts"
  [cli/commands]="core/protocol core/base core/plan core/comm core/local core/rfc2217 core/stream core/link core/session"
  [cli/runs]="cli/commands core/protocol core/base core/plan core/comm core/local core/rfc2217 core/stream core/link core/session"
  [cli/factory]="cli/commands core/protocol core/base core/plan core/comm core/local core/rfc2217 core/stream core/link core/session"
  [cli/station]="cli/runs cli/commands core/protocol core/base core/plan core/comm core/local core/rfc2217 core/stream core/link core/session"
  [cli]="cli/station cli/factory cli/runs cli/commands core/protocol core/base core/plan core/comm core/local core/rfc2217 core/stream core/link core/session"
  [sim]="core/protocol core/base core/plan core/comm core/local core/rfc2217 core/stream core/link core/session ends"
  [apps/radioset]="core/base core/comm core/local core/rfc2217 core/stream core/link window/controls window/form"
  [apps/radioset-cli]="cli cli/commands core/base"
  [apps/radioset-sim]="core/protocol core/base core/comm core/local core/rfc2217 core/stream core/link ends sim"
)

status=0
while IFS= read -r file; do
  folder=${file%/*}
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "check-layers.sh: $file is in a folder the layer table does not know" >&2
    status=1
    continue
  fi
  while IFS= read -r target; do
    to=${target%/*}
    [ "$to" = "$target" ] && continue # generated headers such as radioset_version.h
    [ "$to" = "$folder" ] && continue
    case " ${allowed[$folder]} " in
      *" $to "*) ;;
      *) echo "check-layers.sh: $file includes $target, but $folder may not include $to" >&2; status=1 ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' | grep -E '^(core|ends|window|cli|sim|apps)/')

# Sockets are made and read in core/stream only, where the network's bounds
# are kept; everything above reaches a peer through a bounded stream.
while IFS= read -r hit; do
  echo "check-layers.sh: $hit: sockets belong to core/stream" >&2
  status=1
done < <(git ls-files '*.h' '*.cpp' | grep -E '^(core|ends|window|cli|sim|apps)/' | grep -v '^core/stream/' |
  xargs grep -nE '#include <Q(Tcp|Ssl|Udp|Local)(Socket|Server)>|(new|make_unique<) *Q(Tcp|Ssl)Socket|Q(Tcp|Ssl)Server' || true)

# The operating system's own calls sit in files named *_posix.cpp, so that a
# port to another system replaces those files and nothing else.
while IFS= read -r hit; do
  echo "check-layers.sh: $hit: system calls belong in a *_posix.cpp file" >&2
  status=1
done < <(git ls-files '*.h' '*.cpp' | grep -E '^(core|ends|window|cli|sim|apps)/' | grep -v '_posix\.cpp$' |
  xargs grep -nE '#include <(unistd|fcntl|termios|dirent|grp|pwd|pty|poll|signal)\.h>|#include <(sys|linux|netinet|arpa)/|#include <csignal>' || true)
[ "$status" -eq 0 ] && echo "layers: no folder includes one above it; sockets only in core/stream; system calls only in *_posix.cpp"
exit "$status"
