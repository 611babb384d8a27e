# Bash completion for qomcmd. The candidates come from the hidden "qomcmd --complete WORDS...", which reads
# the subcommand table: the subcommands the host's privilege offers, then the chosen subcommand's argument
# names, then the named values of an argument. Install as
# /usr/share/bash-completion/completions/qomcmd, or source it from ~/.bashrc.
_qomcmd() {
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words candidates
    read -ra words <<<"$line"
    [[ $line == *[[:space:]] ]] && words+=("")
    local current=${words[-1]}
    local IFS=$'\n'
    candidates=($("${words[0]}" --complete "${words[@]:1}" 2>/dev/null))
    # Where "=" breaks words, bash replaces only the part after it.
    if [[ $current == *=* && $COMP_WORDBREAKS == *=* ]]; then
        candidates=("${candidates[@]#*=}")
    fi
    COMPREPLY=("${candidates[@]}")
    if [[ ${COMPREPLY[*]} == *= ]]; then
        compopt -o nospace 2>/dev/null
    fi
}
complete -F _qomcmd qomcmd qomcmd.exe
