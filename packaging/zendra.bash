# bash completion for zendra, the loan deduction workbench: its commands,
# each command's options, the values of --format, loan books (*.book) where a
# book goes and scenarios (*.json) where a scenario file goes.
#
# Installed as share/bash-completion/completions/zendra, where bash-completion
# loads it the first time zendra is completed; `source` it to try it by hand.

# The options of each command; the first line holds the top level's.
_zendra_options() {
  case "$1" in
    "") echo "--help --version" ;;
    init) echo "--help --demo --loans" ;;
    import) echo "--help --busy-timeout" ;;
    export) echo "--help" ;;
    run) echo "--help --period --type --loan --trace --dry-run --format --output --all-rows --busy-timeout" ;;
    report) echo "--help --period --type --format --trace --output --all-rows" ;;
    compare) echo "--help --from --to --type --format --changed-only --output" ;;
    explain) echo "--help --loan --period --type" ;;
    check) echo "--help" ;;
  esac
}

# Fills COMPREPLY with the files and folders under the word $1 whose names end
# in $2 (folders so that the user can walk into them).
_zendra_files() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$1") $(compgen -f -X "!*$2" -- "$1"))
}

_zendra() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="init import export run report explain check compare"
  local command="" positional=0 i word
  compopt -o filenames 2>/dev/null
  COMPREPLY=()

  # The command, and how many words before the cursor are positional (the
  # book, the scenario file): an option that takes a value uses the next word.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [ -z "$command" ]; then
      case " $commands " in *" $word "*) command=$word ;; esac
      continue
    fi
    case "$word" in
      --loans | --busy-timeout | --period | --type | --loan | --format | --from | --to) ((i++)) ;;
      --output) ((i++)) ;;
      -*) ;;
      *) ((positional++)) ;;
    esac
  done

  case "$prev" in
    --format)
      COMPREPLY=($(compgen -W "table csv json html" -- "$cur"))
      return
      ;;
    --loans | --busy-timeout | --period | --type | --loan | --from | --to) return ;;
    --output)
      _zendra_files "$cur" ""
      return
      ;;
  esac

  if [ -z "$command" ]; then
    if [[ "$cur" == -* ]]; then
      COMPREPLY=($(compgen -W "$(_zendra_options "")" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return
  fi
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$(_zendra_options "$command")" -- "$cur"))
    return
  fi
  case "$command:$positional" in
    *:0) _zendra_files "$cur" .book ;;
    import:1 | export:1) _zendra_files "$cur" .json ;;
  esac
}

complete -F _zendra zendra
