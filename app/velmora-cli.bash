# bash completion for velmora-cli: the commands, each command's own options, file names
# where a file goes, and nothing where a value does (--work-factor, --recipient).

_velmora_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}

    # Options followed by a value: a file, or something else.
    local file_options='--password-file --recipients-file -R --identity -i'
    local folder_options='--into --extract'
    local value_options='--work-factor --recipient -r'
    case " $file_options " in *" $prev "*)
        COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    esac
    case " $folder_options " in *" $prev "*)
        COMPREPLY=($(compgen -d -- "$cur"))
        return ;;
    esac
    case " $value_options " in *" $prev "*)
        if [[ $prev == --work-factor ]]; then
            COMPREPLY=($(compgen -W "$(seq 1 22)" -- "$cur"))
        else
            COMPREPLY=()
        fi
        return ;;
    esac

    # The command is the first word that is neither an option nor an option's value.
    local i word command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case " $file_options $folder_options $value_options " in *" ${COMP_WORDS[i-1]} "*) continue ;; esac
        if [[ $word != -* ]]; then
            command=$word
            break
        fi
    done

    local options
    case $command in
    encrypt) options='--force --password-file --age --digits --armor --work-factor
                      --recipient --recipients-file --into' ;;
    decrypt) options='--force --password-file --identity --into --extract' ;;
    keygen) options='--protect --password-file' ;;
    *) options='--help --version' ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'decrypt encrypt keygen' -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _velmora_cli velmora-cli
