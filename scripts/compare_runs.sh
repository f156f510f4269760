#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Byte-for-byte before/after comparison of two NoltSV builds.
#
#   scripts/compare_runs.sh [--work DIR] [--keep] [--jobs N] [--no-namespace]
#                           OLD_BINARY NEW_BINARY
#
# Writes a rich collection with scripts/make_collection.py, then runs each
# word set below in each configuration variant (none, NoltInfo.cfg, a
# NoltSV.db seed, an SVHave.txt seed), once with OLD and once with NEW, each
# time in a fresh copy of the collection at the same absolute path, so that
# printed paths match. Every run has its own path (run/NNN below the work
# directory), so runs can go in parallel (--jobs, default: the CPUs, at most
# 4). A run records standard output, standard error and the exit status of
# each step, the bytes of every report and log file, and the file tree of the
# start, program and home directories (type, mode, size, link target, SHA-256
# of every file). OLD and NEW records are compared; one line per run says
# "same" or "DIFFERENT" (with a diff excerpt), and the last line is
# "N runs, N same, N different". Exit status 0 when all are the same, 1 when
# any differ, 2 on a usage or set-up error.
#
# Isolation: everything happens below the work directory (default: a fresh
# directory under ${TMPDIR:-/tmp}, removed at the end unless --keep). The
# collect word (moveit) moves files into "temp" below the home directory that
# the password database gives, so runs go through a private mount namespace
# in which /etc/passwd is replaced by one whose home is the run's own home
# directory (unshare as root, unshare -r otherwise). Without a namespace
# (none available, or --no-namespace) collect runs happen only when the real
# collection directory does not exist (the program never creates it, so every
# collect move fails), and are skipped otherwise. The environment is emptied
# (env -i) apart from PATH, HOME (the run's home), LC_ALL and TZ. The program's
# /tmp fallback files are watched: the script stops if any appears or changes.
set -uo pipefail
umask 022

script_dir=$(cd "$(dirname "$0")" && pwd)
timeout_s=30

usage() {
  echo "usage: $0 [--work DIR] [--keep] [--jobs N] [--no-namespace] OLD_BINARY NEW_BINARY" >&2
  exit 2
}

work=""
keep=0
use_ns=1
jobs=$(nproc 2>/dev/null || echo 1)
[ "$jobs" -gt 4 ] && jobs=4
while [ $# -gt 0 ]; do
  case $1 in
    --work) [ $# -ge 2 ] || usage; work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-namespace) use_ns=0; shift ;;
    --jobs) if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then usage; fi; jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set /{/^#/p}' "$0"; exit 0 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage

abs_binary() {
  local p
  p=$(readlink -f -- "$1") || return 1
  [ -f "$p" ] && [ -x "$p" ] || return 1
  printf '%s\n' "$p"
}
old_bin=$(abs_binary "$1") || { echo "compare_runs: not an executable file: $1" >&2; exit 2; }
new_bin=$(abs_binary "$2") || { echo "compare_runs: not an executable file: $2" >&2; exit 2; }
command -v python3 >/dev/null || { echo "compare_runs: python3 is needed" >&2; exit 2; }

# --- Work directory -----------------------------------------------------------

if [ -n "$work" ]; then
  if [ -e "$work" ]; then echo "compare_runs: $work exists already" >&2; exit 2; fi
  mkdir -p -- "$work" || exit 2
  work=$(cd "$work" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/noltsv-compare.XXXXXX") || exit 2
fi
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "compare_runs: work directory kept: $work" >&2
  else
    rm -rf -- "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

collection=$work/collection
runs=$work/run          # run/NNN: the sandbox of run NNN, for OLD and then NEW
records=$work/records   # records/{old,new}/NNN, records/result/NNN
mkdir -p "$runs" "$records/old" "$records/new" "$records/result" "$work/io" "$work/passwd"

python3 "$script_dir/make_collection.py" "$collection" || { echo "compare_runs: make_collection.py failed" >&2; exit 2; }

# --- Isolation ----------------------------------------------------------------

write_passwd() {  # file home
  {
    printf 'root:x:0:0:root:%s:/bin/sh\n' "$2"
    if [ "$(id -u)" != 0 ]; then
      printf 'noltsv:x:%s:%s:noltsv:%s:/bin/sh\n' "$(id -u)" "$(id -g)" "$2"
    fi
  } >"$1"
}

ns_cmd=()
probe_ns() {
  local out
  write_passwd "$work/passwd/probe" "$work/probe-home"
  # shellcheck disable=SC2016  # expanded by the inner shell
  out=$("$@" -- /bin/sh -c 'mount --bind "$0" /etc/passwd || exit 125; getent passwd "$(id -u)"' \
    "$work/passwd/probe" 2>/dev/null) || return 1
  [ "$(printf '%s\n' "$out" | cut -d: -f6)" = "$work/probe-home" ]
}
if [ "$use_ns" = 1 ] && command -v unshare >/dev/null; then
  if probe_ns unshare -m --propagation private; then
    ns_cmd=(unshare -m --propagation private)
  elif probe_ns unshare -r -m --propagation private; then
    ns_cmd=(unshare -r -m --propagation private)
  fi
fi

real_home=$(getent passwd "$(id -u)" | cut -d: -f6)
case $real_home in /*) real_collect=${real_home%/}/temp ;; *) real_collect=/dev/null/temp ;; esac
real_collect_existed=0
[ -e "$real_collect" ] && real_collect_existed=1
if [ ${#ns_cmd[@]} -gt 0 ]; then
  isolation="private mount namespace (${ns_cmd[*]}); collect directory run/NNN/home/temp"
elif [ "$real_collect_existed" = 0 ]; then
  isolation="no namespace; collect runs aim at the missing $real_collect and must fail"
else
  isolation="no namespace and $real_collect exists: collect runs are skipped"
fi

fallback_names=(SVHave SVMiss SVDupesG SVDupesL SVScan SVLog Nolt_ZIP Nolt_RAR)
fallback_state() {
  local n
  for n in "${fallback_names[@]}"; do
    if [ -e "/tmp/$n.txt" ]; then stat -c '%n %s %Y %i' "/tmp/$n.txt"; else echo "/tmp/$n.txt absent"; fi
  done
}
fallback_before=$(fallback_state)

# After every run: nothing may have appeared outside the work directory.
check_outside() {
  local why=""
  [ "$(fallback_state)" != "$fallback_before" ] && why="a run wrote a fallback file in /tmp"
  [ "$real_collect_existed" = 0 ] && [ -e "$real_collect" ] && why="$real_collect appeared"
  if [ -n "$why" ]; then
    echo "$why" >"$work/abort"
    echo "compare_runs: $why; stopping" >&2
    exit 2
  fi
}

run_isolated() {  # sandbox passwd program words...
  local sandbox=$1 passwd=$2
  shift 2
  local env=(env -i PATH=/usr/bin:/bin HOME="$sandbox/home" LC_ALL=C TZ=UTC)
  if [ ${#ns_cmd[@]} -gt 0 ]; then
    # shellcheck disable=SC2016  # expanded by the inner shell
    timeout -k 5 "$timeout_s" "${ns_cmd[@]}" -- /bin/sh -c \
      'mount --bind "$0" /etc/passwd || exit 125; exec "$@"' "$passwd" "${env[@]}" "$@"
  else
    timeout -k 5 "$timeout_s" "${env[@]}" "$@"
  fi
}

# --- What is run --------------------------------------------------------------

# Word sets; " ; " separates the steps of a run that calls the program
# several times in the same directory.
word_sets=(
  "rename"
  "rename changes dirs"
  "rename sep_ changesnew-"
  "nosep force63 rename"
  "move"
  "move dirs changes sep-"
  "inplace changes"
  "inplace changes- quiet"
  "list"
  "listd"
  "list quiet changes"
  "NODB list"
  "scan"
  "scand"
  "scannew deep"
  "scannewd quiet"
  "version"
  "moveit"
  "audit"
  "audit2"
  "audit3"
  "audit4"
  "audit2 audit3 audit4"
  "messfiles"
  "messcrcfull"
  "bogus"
  "scan list"
  "inplace dirs"
  "list convert"
  ""
  "rename changes ; listd ; scand ; rename"
  "inplace ; inplace changes"
)
# Configuration variants: nothing; NoltInfo.cfg beside the program; a
# NoltSV.db seed beside the program; an SVHave.txt seed in the start directory.
variants=(none cfg db have)

is_collect_word() {  # M, O, ?, ?, I, ? (the collect word's rule)
  local w=${1,,}
  [ ${#w} -eq 6 ] && [ "${w:0:2}" = mo ] && [ "${w:4:1}" = i ]
}

prepare_sandbox() {  # sandbox binary variant
  local sandbox=$1
  rm -rf -- "$sandbox"
  mkdir -p "$sandbox/start" "$sandbox/prog" "$sandbox/home/temp"
  cp -a "$collection/start/." "$sandbox/start/"
  cp -- "$2" "$sandbox/prog/noltsv"
  chmod 755 "$sandbox/prog/noltsv"
  case $3 in
    cfg) cp "$collection/variants/NoltInfo.cfg" "$sandbox/prog/" ;;
    db) cp "$collection/variants/NoltSV.db" "$sandbox/prog/" ;;
    have) cp "$collection/variants/SVHave.txt" "$sandbox/start/" ;;
  esac
}

snapshot() {  # sandbox
  local sandbox=$1 part f
  # Reports and logs first, byte by byte (cat -A shows line ends, control and
  # high bytes), so that a diff excerpt shows them before the hashes.
  while IFS= read -r -d '' f; do
    echo "### file ${f#"$sandbox"/}"
    case $f in
      *.db) od -An -tx1 -v -- "$f" ;;
      *) cat -A -- "$f"; echo "### end" ;;
    esac
  done < <(find "$sandbox" -type f \( -name 'SV*.txt' -o -name 'Nolt_*.txt' -o -name '*.db' -o -name NoltInfo.cfg \) \
             -print0 | LC_ALL=C sort -z)
  for part in start prog home; do
    echo "### tree $part/"
    (cd "$sandbox/$part" && find . -mindepth 1 ! -path ./noltsv \( \
      \( -type d -printf '%P/\tdir %m\n' \) -o \( -type l -printf '%P\tlink -> %l\n' \) -o \
      \( -type f -printf '%P\tfile %m %s\n' \) -o -printf '%P\tother %y\n' \) | LC_ALL=C sort)
    [ "$part" = prog ] && [ -f "$sandbox/prog/noltsv" ] && printf 'noltsv\t(the program; not compared)\n'
  done
  for part in start prog home; do
    echo "### sha256 $part/"
    (cd "$sandbox/$part" && find . -type f ! -path ./noltsv -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum --)
  done
}

record_run() {  # name binary plan variant outfile
  local name=$1 bin=$2 plan=$3 variant=$4 out=$5 step=0 words rc
  local sandbox=$runs/$name passwd=$work/passwd/$name io=$work/io/$name
  local -a steps argv
  write_passwd "$passwd" "$sandbox/home"
  prepare_sandbox "$sandbox" "$bin" "$variant"
  IFS=';' read -r -a steps <<<"$plan"
  [ ${#steps[@]} -eq 0 ] && steps=("")
  {
    echo "### run: noltsv ${plan:-(no words)} [$variant]"
    for words in "${steps[@]}"; do
      step=$((step + 1))
      read -r -a argv <<<"$words"
      (cd "$sandbox/start" && run_isolated "$sandbox" "$passwd" "$sandbox/prog/noltsv" "${argv[@]}" \
        </dev/null >"$io.out" 2>"$io.err")
      rc=$?
      check_outside
      echo "### step $step: noltsv ${argv[*]}"
      echo "### exit status: $rc"
      echo "### stdout:"
      cat -A "$io.out"
      echo "### stderr:"
      cat -A "$io.err"
    done
    snapshot "$sandbox"
  } >"$out"
  rm -f -- "$io.out" "$io.err"
}

# The list of runs: NNN, word set, variant.
run_names=() run_plans=() run_variants=()
for plan in "${word_sets[@]}"; do
  for variant in "${variants[@]}"; do
    run_names+=("$(printf '%03d' $((${#run_names[@]} + 1)))")
    run_plans+=("$plan")
    run_variants+=("$variant")
  done
done

uses_collect() {
  local w
  for w in ${1//;/ }; do is_collect_word "$w" && return 0; done
  return 1
}

# One worker takes every jobs-th run; each run: OLD, then NEW in the same
# sandbox path, then the verdict into records/result/NNN.
worker() {  # slot
  local i name plan variant label result
  for ((i = $1; i < ${#run_names[@]}; i += jobs)); do
    [ -e "$work/abort" ] && return
    name=${run_names[$i]} plan=${run_plans[$i]} variant=${run_variants[$i]}
    label="noltsv ${plan:-(no words)} [$variant]"
    result=$records/result/$name
    if uses_collect "$plan" && [ ${#ns_cmd[@]} -eq 0 ] && [ "$real_collect_existed" = 1 ]; then
      printf '%-10s %s %s\n' skipped "$name" "$label" >"$result"
      continue
    fi
    record_run "$name" "$old_bin" "$plan" "$variant" "$records/old/$name"
    record_run "$name" "$new_bin" "$plan" "$variant" "$records/new/$name"
    rm -rf -- "${runs:?}/$name"
    if cmp -s "$records/old/$name" "$records/new/$name"; then
      printf '%-10s %s %s\n' same "$name" "$label" >"$result"
    else
      {
        printf '%-10s %s %s\n' DIFFERENT "$name" "$label"
        diff -u --label "old/$name" --label "new/$name" "$records/old/$name" "$records/new/$name" |
          head -n 40 | sed 's/^/    /'
      } >"$result"
    fi
  done
}

# --- The comparison -------------------------------------------------------------

echo "old: $old_bin"
echo "new: $new_bin"
echo "isolation: $isolation"
pids=()
for ((slot = 0; slot < jobs; slot++)); do
  worker "$slot" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
if [ -e "$work/abort" ]; then
  echo "compare_runs: stopped: $(cat "$work/abort")" >&2
  exit 2
fi

total=0 same=0 different=0 skipped=0
for name in "${run_names[@]}"; do
  result=$records/result/$name
  if [ ! -s "$result" ]; then
    echo "compare_runs: run $name left no result" >&2
    exit 2
  fi
  cat "$result"
  case $(head -c 10 "$result") in
    same*) total=$((total + 1)) same=$((same + 1)) ;;
    DIFFERENT*) total=$((total + 1)) different=$((different + 1)) ;;
    skipped*) skipped=$((skipped + 1)) ;;
  esac
done
[ "$skipped" -gt 0 ] && echo "($skipped collect runs skipped: $real_collect exists and there is no namespace)"
echo "$total runs, $same same, $different different"
[ "$different" -eq 0 ]
