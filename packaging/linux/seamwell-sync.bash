# bash completion for seamwell-sync: its options, then the folder to sync.

_seamwell_sync() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --settle)
            # milliseconds: nothing to offer
            return
            ;;
        --picture)
            _filedir png
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac

    local word options_ended="" watching="" dry_run=""
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            --) options_ended=1 ;;
            --watch) watching=1 ;;
            -n | --dry-run) dry_run=1 ;;
        esac
    done

    if [[ -z $options_ended && $cur == -* ]]; then
        local options="-h --help --version --"
        # --watch and --dry-run do not combine; --settle is for --watch.
        if [[ -n $watching ]]; then
            options+=" --settle"
        elif [[ -n $dry_run ]]; then
            options+=" --undo --picture --progress --no-progress"
        else
            options+=" -n --dry-run --watch --settle --undo --picture --history --restore --progress --no-progress"
        fi
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    _filedir -d
} &&
    complete -F _seamwell_sync seamwell-sync
