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
  [core/serial]="core/protocol core/base"
  [core/session]="core/protocol core/base core/plan core/serial"
  [window/controls]="core/base"
  [window/texts]=""
  [window/form]="core/protocol core/base core/plan core/serial core/session window/controls window/texts"
  [cli]="core/protocol core/base core/plan core/serial core/session"
  [sim]="core/protocol core/base core/plan core/serial core/session"
  [apps/radioset]="core/base core/serial window/controls window/form"
  [apps/radioset-cli]="cli"
  [apps/radioset-sim]="core/protocol core/base core/serial sim"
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
done < <(git ls-files '*.h' '*.cpp' | grep -E '^(core|window|cli|sim|apps)/')
[ "$status" -eq 0 ] && echo "layers: no folder includes one above it"
exit "$status"
