# SPDX-License-Identifier: Apache-2.0
# bash completion for zendra, the loan deduction workbench: its commands,
# each command's options, the values of --format and of the options that take
# one of a few words, loan books (*.book) where a book goes, scenarios
# (*.json) where a scenario file goes and sheets too (*.csv) where a file to
# import goes, and the book's own periods, payroll types, loans and employees
# where an option takes one of them.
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
# in $2, or in $3 when given (folders so that the user can walk into them;
# every file when $2 is empty). The names are the ones that exist, each whole: $1 is taken as it
# is written, never as a pattern, nothing found is expanded again, and a name
# with spaces or a line break stays one.
_zendra_files() {
  local path restore word=$1 home=""
  local -a found=()
  # A word that starts with ~/ is looked for in the home folder, and offered
  # as typed.
  # shellcheck disable=SC2088 # the word as typed, not a path to expand
  if [[ "$word" == "~/"* ]]; then
    home=$HOME/
    word=${word:2}
  fi
  restore=$(shopt -p nullglob dotglob)
  shopt -s nullglob
  shopt -u dotglob
  for path in "$home$word"*; do
    if [ -d "$path" ] || [ -z "$2" ] || [[ "$path" == *"$2" ]] || [[ -n "${3-}" && "$path" == *"$3" ]]; then found+=("${home:+"~/"}${path#"$home"}"); fi
  done
  eval "$restore"
  COMPREPLY=("${found[@]}")
}

# Fills COMPREPLY with the ids of kind $2 in the book $1 that begin with $3,
# as the program reads them from the book: each whole, whatever bytes it
# holds, and never expanded as a pattern. Nothing when the book cannot be read.
_zendra_ids() {
  local book=$1
  # shellcheck disable=SC2088 # the word as typed, not a path to expand
  if [[ "$book" == "~/"* ]]; then book=$HOME/${book:2}; fi
  [ -f "$book" ] || return
  mapfile -d '' -t COMPREPLY < <("${COMP_WORDS[0]}" --complete ids "$book" "$2" "$3" 2>/dev/null)
}

# Fills COMPREPLY with the words of the list $1 that begin with $2, each as it
# is (never expanded as a pattern).
_zendra_words() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_zendra() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local words commands values files ids
  local command="" positional=0 options_end="" i word kinds kind book=""
  compopt -o filenames 2>/dev/null
  COMPREPLY=()
  words=$("${COMP_WORDS[0]}" --complete 2>/dev/null) || return
  commands=$(_zendra_line "$words" commands)
  values=$(_zendra_line "$words" values)
  files=$(_zendra_line "$words" files)
  ids=$(_zendra_line "$words" ids)

  # The command, and how many words before the cursor are its arguments (the
  # book, the scenario file): an option that takes a value uses the next word.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [ -z "$command" ]; then
      case " $commands " in *" $word "*) command=$word ;; esac
      continue
    fi
    if [ -n "$options_end" ]; then
      [ "$positional" -eq 0 ] && book=$word
      ((positional++))
      continue
    fi
    case "$word" in
      --) options_end=1 ;;
      -*) case " $values " in *" $word "*) ((i++)) ;; esac ;;
      *)
        [ "$positional" -eq 0 ] && book=$word
        ((positional++))
        ;;
    esac
  done

  if [ -z "$options_end" ] && [ -n "$command" ] && [[ " $values " == *" $prev "* ]]; then
    if [ "$prev" = --format ]; then
      _zendra_words "$(_zendra_line "$words" formats)" "$cur"
    elif [ -n "$(_zendra_line "$words" "choices $prev")" ]; then
      _zendra_words "$(_zendra_line "$words" "choices $prev")" "$cur"
    elif [[ " $files " == *" $prev "* ]]; then
      _zendra_files "$cur" ""
    elif [[ " $ids " == *" $prev "* ]]; then
      # The kind follows the option's name on the ids line.
      kind=${ids#*"$prev "}
      _zendra_ids "$book" "${kind%% *}" "$cur"
    fi
    return
  fi

  if [ -z "$command" ]; then
    if [[ "$cur" == -* ]]; then
      _zendra_words "$(_zendra_line "$words" "options -")" "$cur"
    else
      _zendra_words "$commands" "$cur"
    fi
    return
  fi
  if [ -z "$options_end" ] && [[ "$cur" == -* ]]; then
    _zendra_words "$(_zendra_line "$words" "options $command")" "$cur"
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
