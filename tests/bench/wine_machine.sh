#!/bin/sh
# The Wine machine of one test run, kept in STATE (inside the build tree).
#
#   wine_machine.sh STATE up            fresh machine, X display, wineserver
#   wine_machine.sh STATE down          stops them and removes the machine
#   wine_machine.sh STATE run PROG ...  runs a Windows program in the machine
#
# The pristine template is made once with wineboot and copied for every
# run, which takes about a second instead of twenty.
set -u

mkdir -p "$1" && state=$(cd "$1" && pwd) || exit 1
action=$2
shift 2

template=$state/template
machine=$state/machine

# One environment for everything that talks to the machine: English unless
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

make_template() {
    fresh=$state/template.new
    rm -rf "$fresh"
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
        wineserver -w
    )
    if ! grep -q '"Managed"="N"' "$fresh/user.reg" 2>/dev/null ||
       [ ! -d "$fresh/drive_c/windows" ]; then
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

stop_pid() {  # pidfile
    [ -f "$1" ] || return 0
    pid=$(cat "$1")
    rm -f "$1"
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null || true
}

down() {
    if [ -d "$machine" ]; then
        # Also ends whatever the tests started and left running.
        (wine_env "$machine"; wineserver -k 2>/dev/null)
    fi
    stop_pid "$state/wineserver.pid"
    stop_pid "$state/xvfb.pid"
    rm -f "$state/display"
    rm -rf "$machine"
}

up() {
    mkdir -p "$state"
    down  # leftovers of a run that never got to its cleanup
    [ -d "$state/locales" ] || make_locales ||
        log "going on without: a language then needs LC_ALL, and file names stay ASCII"
    [ -d "$template" ] || make_template || return 1
    cp -a "$template" "$machine" || return 1

    # A display of our own: Xvfb picks a free number and tells it when ready.
    rm -f "$state/display.new"
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
        3>"$state/display.new" </dev/null >"$state/xvfb.log" 2>&1 &
    echo $! >"$state/xvfb.pid"
    i=0
    while [ ! -s "$state/display.new" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    if [ ! -s "$state/display.new" ]; then
        log "Xvfb did not start; see $state/xvfb.log"
        return 1
    fi
    tr -dc '0-9' <"$state/display.new" >"$state/display"
    rm -f "$state/display.new"

    # A persistent server: every program then starts in well under a second.
    (
        wine_env "$machine"
        setsid wineserver -p -f </dev/null >"$state/wineserver.log" 2>&1 &
        echo $! >"$state/wineserver.pid"
    )
    # Up once it listens; a program started before would start a server of
    # its own.
    server=$(cat "$state/wineserver.pid")
    i=0
    while ! ls -l "/proc/$server/fd" 2>/dev/null | grep -q 'socket:' && [ $i -lt 100 ]; do
        sleep 0.05; i=$((i + 1))
    done
    # First start in the copy, and a check that it is the machine we made.
    if ! (run reg query 'HKCU\Software\Wine\X11 Driver' /v Managed) | grep -q 'REG_SZ *N'; then
        log "the fresh machine does not answer"
        return 1
    fi
    log "machine $machine on display :$(cat "$state/display")"
}

run() {
    if [ ! -s "$state/display" ]; then
        log "no machine is up (run the fixture test bench_machine_up first)"
        return 1
    fi
    wine_env "$machine"
    export DISPLAY=":$(cat "$state/display")"
    # The output goes through a file: a process that the program leaves
    # behind keeps only that open, never the pipe of whoever runs us.
    out=$(mktemp "$state/output.XXXXXX") || return 1
    wine "$@" </dev/null >"$out" 2>&1 &
    program=$!
    tail -n +1 -s 0.2 -f --pid=$program "$out" &
    follower=$!
    trap 'kill $program $follower 2>/dev/null' HUP INT TERM
    wait $program
    status=$?
    wait $follower
    rm -f "$out"
    return $status
}

case $action in
    up) up || { down; exit 1; } ;;
    down) down ;;
    run) run "$@"; exit ;;
    *) log "unknown action $action"; exit 2 ;;
esac
