# SPDX-License-Identifier: Apache-2.0
# bash completion for zendra, the loan deduction workbench: its commands,
# each command's options, the values of --format and of the options that take
# one of a few words, loan books (*.book) where a book goes and scenarios and
# sheets (*.json, *.csv) where a file to import goes.
#
# The words come from the program itself (`zendra --complete`, from the one
# table its command line is built from), so an option is declared once.
#
# Installed as share/bash-completion/completions/zendra, where bash-completion
# loads it the first time zendra is completed; `source` it to try it by hand.

# Prints the rest of the line of the words $1 that begins with the key $2
# ("commands", "options run", ...).
_zendra_line() {
  local line
  while IFS= read -r line; do
    if [[ "$line" == "$2 "* ]]; then
      printf '%s\n' "${line#"$2 "}"
      return
    fi
  done <<<"$1"
}

# Fills COMPREPLY with the files and folders under the word $1 whose names end
# in $2 or any further ending given (folders so that the user can walk into
# them; every file when $2 is empty).
_zendra_files() {
  local IFS=$'\n' cur=$1 ending
  shift
  if [ -z "$1" ]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  else
    COMPREPLY=($(compgen -d -- "$cur"))
    for ending; do
      COMPREPLY+=($(compgen -f -X "!*$ending" -- "$cur"))
    done
  fi
}

_zendra() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local words commands values files
  local command="" positional=0 options_end="" i word kinds kind
  compopt -o filenames 2>/dev/null
  COMPREPLY=()
  words=$("${COMP_WORDS[0]}" --complete 2>/dev/null) || return
  commands=$(_zendra_line "$words" commands)
  values=$(_zendra_line "$words" values)
  files=$(_zendra_line "$words" files)

  # The command, and how many words before the cursor are its arguments (the
  # book, the scenario file): an option that takes a value uses the next word.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [ -z "$command" ]; then
      case " $commands " in *" $word "*) command=$word ;; esac
      continue
    fi
    if [ -n "$options_end" ]; then
      ((positional++))
      continue
    fi
    case "$word" in
      --) options_end=1 ;;
      -*) case " $values " in *" $word "*) ((i++)) ;; esac ;;
      *) ((positional++)) ;;
    esac
  done

  if [ -z "$options_end" ] && [ -n "$command" ] && [[ " $values " == *" $prev "* ]]; then
    local choices
    choices=$(_zendra_line "$words" "choices $prev")
    if [ "$prev" = --format ]; then
      COMPREPLY=($(compgen -W "$(_zendra_line "$words" formats)" -- "$cur"))
    elif [ -n "$choices" ]; then
      COMPREPLY=($(compgen -W "$choices" -- "$cur"))
    elif [[ " $files " == *" $prev "* ]]; then
      _zendra_files "$cur" ""
    fi
    return
  fi

  if [ -z "$command" ]; then
    if [[ "$cur" == -* ]]; then
      COMPREPLY=($(compgen -W "$(_zendra_line "$words" "options -")" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return
  fi
  if [ -z "$options_end" ] && [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$(_zendra_line "$words" "options $command")" -- "$cur"))
    return
  fi
  read -r -a kinds <<<"$(_zendra_line "$words" "args $command")"
  kind=${kinds[positional]-}
  case "$kind" in
    book) _zendra_files "$cur" .book ;;
    scenario) _zendra_files "$cur" .json ;;
    import) _zendra_files "$cur" .json .csv ;;
  esac
}

complete -F _zendra zendra
