#!/bin/sh
# The Wine machines of a test run, kept in STATE (inside the build tree).
#
#   wine_machine.sh STATE up            one fresh machine (STATE/machine), its
#                                       X display and wineserver
#   wine_machine.sh STATE up SLOTS      SLOTS fresh machines side by side, one
#                                       for each parallel slot of ctest
#                                       (STATE/slot0 ...), made at the same time
#   wine_machine.sh STATE down          stops them all and removes the machines
#   wine_machine.sh STATE run PROG ...  runs a Windows program in a machine
#   wine_machine.sh STATE prefix        prints the Wine prefix that run uses
#
# `run` takes the slot that ctest handed the test (its resource allocation
# sets CTEST_RESOURCE_GROUP_0_MACHINE to "id:N,slots:1"), else the single
# machine. Without either (ctest run without its slots file) every
# program runs in slot 0, one at a time.
#
# The pristine template is made once with wineboot; a machine is a copy of
# it, ready in well under a second instead of twenty.
set -u

mkdir -p "$1" && state=$(cd "$1" && pwd) || exit 1
action=$2
shift 2

template=$state/template

# One environment for everything that talks to a machine: English unless
# a test asks otherwise, no debug noise. Wine takes the language and the
# character set of Unix file names from the locale; glibc knows a locale
# only when it has been generated, so the run brings its own (LOCPATH).
languages="en_US ja_JP ko_KR zh_CN zh_TW"
wine_env() {
    export WINEARCH=win64 WINEDEBUG=-all WINEPREFIX="$1"
    for variable in $(env | sed -n 's/^\(LC_[A-Z_]*\)=.*/\1/p'); do unset "$variable"; done
    unset LANGUAGE
    if [ -d "$state/locales" ]; then
        export LOCPATH="$state/locales" LANG=en_US.UTF-8
    else
        # Still UTF-8 file names, and English.
        unset LOCPATH
        export LANG=C.UTF-8
    fi
}

log() { echo "wine_machine: $*" >&2; }

# What the template must hold; one made by an earlier version of this
# script that lacks a setting, or by another build of Wine (which would
# update the machines' system folders on their first start), is made again.
template_complete() {
    grep -q '"Managed"="N"' "$1/user.reg" 2>/dev/null &&
        grep -q '"ShowCrashDialog"=dword:00000000' "$1/user.reg" 2>/dev/null &&
        [ -d "$1/drive_c/windows" ] &&
        [ "$(cat "$1/wine-version" 2>/dev/null)" = "$(wine --version 2>&1)" ]
}

make_template() {
    fresh=$state/template.new
    rm -rf "$fresh" "$template"
    mkdir -p "$fresh"
    log "creating the template machine (once for this build tree)"
    (
        wine_env "$fresh"
        unset DISPLAY
        # No Mono or Gecko: nothing here needs them, and their installers
        # would only ask.
        export WINEDLLOVERRIDES="mscoree,mshtml="
        wineboot -i </dev/null >"$state/template.log" 2>&1
        # Without a window manager Wine waits two seconds after every box
        # unless it manages its windows itself.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
            </dev/null >>"$state/template.log" 2>&1
        # A program that crashes (an undefined-behaviour trap too) ends at
        # once with its backtrace on standard error, instead of waiting in
        # the debugger's box until the test's time runs out.
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
            </dev/null >>"$state/template.log" 2>&1
        wineserver -w
        wine --version >"$fresh/wine-version" 2>&1
    )
    if ! template_complete "$fresh"; then
        log "template creation failed; see $state/template.log"
        return 1
    fi
    # Only a finished template gets the name.
    mv "$fresh" "$template"
}

make_locales() {
    fresh=$state/locales.new
    rm -rf "$fresh"
    mkdir -p "$fresh"
    for language in $languages; do
        localedef -i "$language" -f UTF-8 "$fresh/$language.UTF-8" >"$fresh/$language.log" 2>&1 &
    done
    wait
    for language in $languages; do
        if [ ! -f "$fresh/$language.UTF-8/LC_CTYPE" ]; then
            log "cannot generate the locale $language.UTF-8 (package locales missing?); see $fresh/$language.log"
            return 1
        fi
    done
    rm -f "$fresh"/*.log
    mv "$fresh" "$state/locales"
}

# The folders of the system DLLs (1.2 of the template's 1.3 GB) become hard
# links to the template's files: Wine and the programs only read them, and a
# copy for each slot would cost seconds and gigabytes. Everything else (the
# registry, Program Files, the user's folders) is a copy of its own.
linked_folders="drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs"
copy_template() {  # to
    mkdir -p "$1" || return 1
    excludes=
    for folder in $linked_folders; do excludes="$excludes --exclude=./$folder"; done
    # shellcheck disable=SC2086 # one word for each option
    (cd "$template" && tar -cf - $excludes .) | (cd "$1" && tar -xpf -) || return 1
    for folder in $linked_folders; do
        # (A file system without hard links gets copies.)
        [ ! -d "$template/$folder" ] || cp -al "$template/$folder" "$1/$folder" 2>/dev/null ||
            { rm -rf "${1:?}/$folder" && cp -a "$template/$folder" "$1/$folder"; } || return 1
    done
}

# Whether a process runs; one that has ended but is not yet reaped (its
# parent is init, which may take its time) counts as ended.
running() {  # pid
    state=$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ]
}

stop_pid() {  # pidfile
    [ -f "$1" ] || return 0
    pid=$(cat "$1")
    rm -f "$1"
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    i=0
    while running "$pid" && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null || true
}

# A box is the folder of one machine: machine/ (the Wine prefix), display,
# the pid files and logs of its Xvfb and wineserver.
down_box() {  # box
    # A read-only drive a test left mounted (ScopedDrive) would keep its
    # folder from being removed.
    awk -v below="$1/" 'index($2, below) == 1 { print $2 }' /proc/mounts 2>/dev/null | sort -r |
        while read -r mount; do umount -l "$mount" 2>/dev/null || true; done
    if [ -d "$1/machine" ]; then
        # Also ends whatever the tests started and left running.
        (wine_env "$1/machine"; wineserver -k 2>/dev/null)
    fi
    stop_pid "$1/wineserver.pid"
    stop_pid "$1/xvfb.pid"
    rm -f "$1/display"
    rm -rf "$1/machine"
}

listens() {  # pid: whether the process holds a socket
    for fd in "/proc/$1/fd"/*; do
        case $(readlink "$fd" 2>/dev/null) in socket:*) return 0 ;; esac
    done
    return 1
}

up_box() {  # box
    box=$1
    mkdir -p "$box"
    copy_template "$box/machine" || { log "cannot copy the template into $box"; return 1; }

    # A display of our own: Xvfb picks a free number and tells it when ready.
    rm -f "$box/display.new"
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
        3>"$box/display.new" </dev/null >"$box/xvfb.log" 2>&1 &
    echo $! >"$box/xvfb.pid"
    i=0
    while [ ! -s "$box/display.new" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    if [ ! -s "$box/display.new" ]; then
        log "Xvfb did not start; see $box/xvfb.log"
        return 1
    fi
    tr -dc '0-9' <"$box/display.new" >"$box/display"
    rm -f "$box/display.new"

    # A persistent server: every program then starts in well under a second.
    (
        wine_env "$box/machine"
        setsid wineserver -p -f </dev/null >"$box/wineserver.log" 2>&1 &
        echo $! >"$box/wineserver.pid"
    )
    # Up once it listens; a program started before would start a server of
    # its own.
    server=$(cat "$box/wineserver.pid")
    i=0
    while ! listens "$server" && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    # First start in the copy, and a check that it is the machine we made.
    if ! (run_in "$box" reg query 'HKCU\Software\Wine\X11 Driver' /v Managed) | grep -q 'REG_SZ *N'; then
        log "the fresh machine $box/machine does not answer"
        return 1
    fi
    log "machine $box/machine on display :$(cat "$box/display")"
}

down() {
    down_box "$state"
    for box in "$state"/slot*; do
        [ -d "$box" ] || continue
        (down_box "$box"; rm -rf "$box") &
    done
    wait
}

up() {  # [slots]
    mkdir -p "$state"
    down  # leftovers of a run that never got to its cleanup
    [ -d "$state/locales" ] || make_locales ||
        log "going on without: a language then needs LC_ALL, and file names stay ASCII"
    template_complete "$template" || make_template || return 1
    if [ $# -eq 0 ]; then
        up_box "$state"
        return
    fi
    case $1 in '' | *[!0-9]* | 0) log "slots must be a number from 1: $1"; return 2 ;; esac
    # All at once: each waits mostly for its own Xvfb and wineserver.
    pids=
    slot=0
    while [ $slot -lt "$1" ]; do
        up_box "$state/slot$slot" &
        pids="$pids $!"
        slot=$((slot + 1))
    done
    failed=0
    for pid in $pids; do wait "$pid" || failed=1; done
    return $failed
}

run_in() {  # box program ...
    box=$1
    shift
    if [ ! -s "$box/display" ]; then
        log "no machine is up in $box (run the fixture test bench_machine_up first)"
        return 1
    fi
    wine_env "$box/machine"
    DISPLAY=":$(cat "$box/display")"
    export DISPLAY
    # The output goes through a file: a process that the program leaves
    # behind keeps only that open, never the pipe of whoever runs us (nor
    # the lock of slot 0, 9).
    out=$(mktemp "$box/output.XXXXXX") || return 1
    wine "$@" </dev/null >"$out" 2>&1 9>&- &
    program=$!
    tail -n +1 -s 0.2 -f --pid=$program "$out" 9>&- &
    follower=$!
    trap 'kill $program $follower 2>/dev/null' HUP INT TERM
    wait $program
    status=$?
    wait $follower
    rm -f "$out"
    return $status
}

# The box of this run: the slot that ctest handed the test, else the single
# machine, else slot 0 (ctest without its slots file), which `shared`
# then tells.
choose_box() {
    shared=0
    slot=${CTEST_RESOURCE_GROUP_0_MACHINE-}
    if [ -n "$slot" ]; then
        slot=${slot#id:}
        slot=${slot%%,*}
        case $slot in '' | *[!0-9]*) log "no slot in CTEST_RESOURCE_GROUP_0_MACHINE"; return 1 ;; esac
        box=$state/slot$slot
    elif [ -s "$state/display" ] || [ ! -d "$state/slot0" ]; then
        box=$state
    else
        box=$state/slot0
        shared=1
    fi
}

run() {
    choose_box || return 1
    if [ "$box" != "$state" ] && [ -f "$1" ]; then
        # The test program runs from a link in the slot's own folder: what
        # it writes beside itself (the launcher's routines write their log
        # there) is then the slot's alone.
        mkdir -p "$box/programs" || return 1
        linked=$box/programs/${1##*/}
        ln -f "$1" "$linked" 2>/dev/null || cp -f "$1" "$linked" || return 1
        shift
        set -- "$linked" "$@"
    fi
    if [ $shared = 1 ]; then
        # Slots without their allocation: take turns in slot 0. The lock
        # lasts as long as this shell; the programs do not inherit it.
        exec 9>"$box/lock" && flock 9 || return 1
    fi
    run_in "$box" "$@"
}

case $action in
    up) up "$@" || { down; exit 1; } ;;
    down) down ;;
    run) run "$@"; exit ;;
    prefix) choose_box && echo "$box/machine" ;;
    *) log "unknown action $action"; exit 2 ;;
esac
