# bash completion for velmora-cli. Commands and options are read from the program's own
# --help, so new options complete without touching this file.

_velmora_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local help
    help=$("${COMP_WORDS[0]}" --help 2>/dev/null) || help=$(velmora-cli --help 2>/dev/null)

    # An option shown as "--option WORD" takes a file or a value: complete file names.
    local takes_value
    takes_value=$(printf '%s\n' "$help" | grep -oE -- '--[a-z0-9-]+ [^][|[:space:]-][^[:space:]]*' |
        cut -d' ' -f1 | sort -u)
    if [[ -n $prev && $prev == -* ]] && printf '%s\n' "$takes_value" | grep -qxF -- "$prev"; then
        COMPREPLY=($(compgen -f -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options
        options=$(printf '%s\n' "$help" | grep -oE -- '--[a-z0-9-]+' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The first word that is not an option is the command; files come after it.
    local i word command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word != -* ]] && ! printf '%s\n' "$takes_value" | grep -qxF -- "${COMP_WORDS[i-1]}"; then
            command=$word
            break
        fi
    done
    if [[ -z $command ]]; then
        local commands
        commands=$(printf '%s\n' "$help" | sed -nE 's/^ +velmora-cli ([a-z]+) .*/\1/p' | sort -u)
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _velmora_cli velmora-cli
