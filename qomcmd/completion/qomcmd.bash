# Bash completion for qomcmd. The candidates come from the hidden "qomcmd --complete WORDS...", which reads
# the subcommand table: the subcommands the host's privilege offers, then the chosen subcommand's argument
# names, then the named values of an argument, and the device references after target= (the devices the
# subcommand is offered for). A file argument (filename=, firmwareImage=, configImage=, ...) completes file
# names; any other word without candidates falls back to bash's own completion (-o default). Install as
# /usr/share/bash-completion/completions/qomcmd, or source it from ~/.bashrc.
_qomcmd() {
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words candidates
    read -ra words <<<"$line"
    [[ $line == *[[:space:]] ]] && words+=("")
    local current=${words[-1]}
    local IFS=$'\n'
    candidates=($("${words[0]}" --complete "${words[@]:1}" 2>/dev/null))
    # No candidate for a value: file names, after the "=".
    if [[ ${#candidates[@]} -eq 0 && $current == *=* ]]; then
        local name=${current%%=*}
        candidates=($(compgen -f -- "${current#*=}"))
        candidates=("${candidates[@]/#/$name=}")
        compopt -o filenames 2>/dev/null
    fi
    # Bash replaces only the part of the word after the last character of COMP_WORDBREAKS ("=", ":").
    local i cut=0
    for ((i = ${#current} - 1; i >= 0; i--)); do
        if [[ $COMP_WORDBREAKS == *"${current:i:1}"* ]]; then
            cut=$((i + 1))
            break
        fi
    done
    COMPREPLY=()
    local candidate
    for candidate in "${candidates[@]}"; do
        COMPREPLY+=("${candidate:cut}")
    done
    if [[ ${COMPREPLY[*]} == *= ]]; then
        compopt -o nospace 2>/dev/null
    fi
}
complete -o default -F _qomcmd qomcmd qomcmd.exe
