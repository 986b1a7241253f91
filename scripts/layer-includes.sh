#!/usr/bin/env bash
# The compiler launcher of the product's layers (fenwa_layer_rules in
# CMakeLists.txt). Runs the compile, then reads the dependency file the
# compiler wrote (-MF) and fails the compile when the file read anything of
# the repository that its layer may not see. A layer sees its own folder and
# the public headers of the layers below it: the headers at the top of their
# folders, not those of a subfolder (a platform backend's own). It checks the
# files the compiler read, not how they were spelt, so "../bridge/plugin.h"
# is refused like "bridge/plugin.h".
# usage: layer-includes.sh REPO LAYER [LOWER_LAYER...] -- COMPILER ARGS...
set -uo pipefail
repo=$(realpath "$1") layer=$2
shift 2
lower=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do lower+=("$1"); shift; done
shift
"$@" || exit

depfile='' object='' previous=''
for arg in "$@"; do
  case $previous in -MF) depfile=$arg ;; -o) object=$arg ;; esac
  previous=$arg
done
if [ -z "$depfile" ] || [ ! -f "$depfile" ]; then
  echo "layer-includes: the compile wrote no dependency file (-MF); the $layer layer's includes are not checked" >&2
  rm -f -- "$object"
  exit 1
fi

# The dependency file: "OBJECT: SOURCE HEADER... \" lines; a space in a path is "\ ".
mapfile -t read_files < <(sed -e '1s/^[^:]*:[[:space:]]*//' -e 's/[[:space:]]*\\$//' -e 's/\\ /\x01/g' "$depfile" |
                           tr -s ' \t' '\n\n' | grep -v '^$' | tr '\001' ' ')
mapfile -t real_files < <(realpath -m -- "${read_files[@]}")

refused=0
for file in "${real_files[@]:1}"; do   # the first is the source file itself
  case $file in "$repo"/*) ;; *) continue ;; esac   # the system's and the compiler's headers
  relative=${file#"$repo"/}
  [ "${relative%%/*}" = "$layer" ] && continue
  folder=${relative%/*}
  allowed=no
  for below in "${lower[@]}"; do [ "$folder" = "$below" ] && allowed=yes; done
  [ $allowed = yes ] && continue
  echo "${real_files[0]}: error: the $layer layer may not read $relative;" \
       "it reads $layer/${lower[*]:+ and the headers at the top of ${lower[*]/%//}} only" >&2
  refused=1
done
if [ $refused = 1 ]; then
  rm -f -- "$object" "$depfile"
  exit 1
fi
