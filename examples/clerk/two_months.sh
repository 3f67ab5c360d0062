#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two months of a small company's 40 loans, entered as its payroll clerk
# keeps them: a spreadsheet export with the clerk's own column names, dates
# written dd/mm/yyyy and amounts 1.234,56. The first import has mistakes (the
# error list, and the --errors CSV to open beside the sheet), then the fix;
# the second month comes in by --update with the new balances, a corrected
# rate, a new loan and one that ended.
#
#   examples/clerk/two_months.sh [ZENDRA]    (default: zendra on the PATH)
#
# Everything is made in a new temporary folder, removed at the end.
set -euo pipefail
zendra=${1:-zendra}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Prints the command, then runs it; a command that fails on purpose shows its
# exit status.
show() {
  printf '\n$ %s\n' "$*"
  local status=0
  "$@" || status=$?
  [ "$status" -eq 0 ] || printf '(exit status %d)\n' "$status"
}

# The company's set-up: two months, a monthly payroll, two loan classes
# (interest by period and by dates) with insurance.
cat >setup.json <<'JSON'
{"periods": [{"id": "2026-01", "F_Ini": "2026-01-01", "F_Fin": "2026-01-31"},
             {"id": "2026-02", "F_Ini": "2026-02-01", "F_Fin": "2026-02-28"}],
 "payroll_types": [{"id": "M", "Dias_P": 30, "Fac_Seg_N": 1, "Fac_Seg_D": 1}],
 "loan_classes": [{"CODIGO": "CONSUMO", "Cpt_Int": "INTC", "Cpt_Seg": "SEGV"},
                  {"CODIGO": "VIVIENDA", "Cpt_Int": "INTV", "Vlr_I_Exc": 1000, "Cpt_Seg": "SEGV", "Vlr_Min_Seg": 5000}],
 "concept_variables": [{"concept": "INTC", "key": "MSP:TpCalcInt", "value": "N"},
                       {"concept": "INTV", "key": "MSP:TpCalcInt", "value": "F"},
                       {"concept": "SEGV", "key": "Seguro", "value": "S"}]}
JSON

# The clerk's column names, mapped to the book's fields; the notes column is
# left out on purpose.
cat >mapa.csv <<'CSV'
Legajo,EMPLEADO
Nombre,name
Préstamo,PRESTAMO
Clase,CODIGO
Inicio,F_Ini_Int
Importe,VALOR
Modo,Pag_Interes
Tasa,I
Días,Per_I
Último interés,F_Ult_Int
Seguro %,Tasa_Seg
Calendario,Calendar
Saldo,balance
Baja,closed
Notas,-
CSV

# N written with dots between the thousands, as the sheet writes amounts.
thousands() {
  local n=$1 out=""
  while ((n >= 1000)); do
    out=$(printf '.%03d' $((n % 1000)))$out
    n=$((n / 1000))
  done
  printf '%s%s' "$n" "$out"
}

names=("García, Ana" "Pérez, Luis" "Núñez, Marta" "O'Brien, Sean" "Díaz, Rocío" "López, Juan" "Martín, Eva"
  "Sánchez, Pablo" "Gómez, Lucía" "Ruiz, Jorge")
# The loans sheet of January, as the spreadsheet exports it: a byte order
# mark, CRLF line ends, quoted cells where they hold a comma.
sheet() {
  printf '\xEF\xBB\xBFLegajo,Nombre,Préstamo,Clase,Inicio,Importe,Modo,Tasa,Días,Último interés,Seguro %%,Calendario,Saldo,Baja,Notas\r\n'
  local i class value rate start last
  for i in $(seq 1 40); do
    if ((i % 4 == 0)); then class=VIVIENDA value=$((20000 + i * 500)) start=01/03/2025 last=31/12/2025; else
      class=CONSUMO value=$((3000 + i * 150)) start=01/07/2025 last=
    fi
    rate=$((18 + i % 7)),5
    ((i == 17)) && rate=0  # a rate left out: check finds it
    printf 'E%03d,"%s",L-2025-%03d,%s,%s,"%s,00",A,"%s",30,%s,"0,5",J,"%s,00",,%s\r\n' "$i" "${names[i % 10]}" "$i" \
      "$class" "$start" "$(thousands "$value")" "$rate" "$last" \
      "$(thousands $((value * 9 / 10)))" "$([ $((i % 9)) -eq 0 ] && echo 'pide cuota menor')"
  done
}
sheet >enero.csv
# Mistakes as a clerk makes them: a day that does not exist, an amount in the
# other notation, a class the book does not have, a loan number typed twice.
sed -e 's|L-2025-003,CONSUMO,01/07/2025|L-2025-003,CONSUMO,31/02/2025|' \
  -e 's|L-2025-007,CONSUMO,01/07/2025,"4.050,00"|L-2025-007,CONSUMO,01/07/2025,"4,050.00"|' \
  -e 's|L-2025-011,CONSUMO|L-2025-011,CONSUMOS|' \
  -e 's|L-2025-013,|L-2025-012,|' enero.csv >enero-con-errores.csv
form=(--columns mapa.csv --date-format %d/%m/%Y --decimal ',')

show "$zendra" init co.book
show "$zendra" import co.book setup.json
echo
echo "# January, first try: every problem of every row, and nothing written"
show "$zendra" import co.book enero-con-errores.csv "${form[@]}" --errors errores.csv
show cat errores.csv
echo
echo "# January, fixed"
show "$zendra" import co.book enero.csv "${form[@]}"
show "$zendra" check co.book
show "$zendra" run co.book --period 2026-01 --format csv --output enero-deducciones.csv
show "$zendra" statement co.book --employee e001
show "$zendra" statement co.book --employee E001

# February: the new balances of every loan, a corrected rate, a new loan and
# one that ended in January; only the columns given change.
{
  printf 'Préstamo,Saldo,Tasa,Baja,Legajo,Nombre,Clase,Importe,Modo,Días\r\n'
  for i in $(seq 1 40); do
    case $i in
      17) printf 'L-2025-017,"4.000,00","21,0",,,,,,,\r\n' ;;
      9) printf 'L-2025-009,"0,00",,31/01/2026,,,,,,\r\n' ;;
      *) printf 'L-2025-%03d,"%s,00",,,,,,,,\r\n' "$i" "$(thousands $(((3000 + i * 150) * 8 / 10)))" ;;
    esac
  done
  printf 'L-2026-041,"5.000,00","19,5",,E041,"Ortega, Inés",CONSUMO,"5.000,00",A,30\r\n'
} >febrero.csv
echo
echo "# February, by --update"
show "$zendra" import co.book febrero.csv "${form[@]}" --update
show "$zendra" run co.book --period 2026-02 --loan L-2025-009 --dry-run
show "$zendra" check co.book
show "$zendra" run co.book --period 2026-02 --format csv --output febrero-deducciones.csv
show "$zendra" statement co.book --loan l-2025-009
show "$zendra" statement co.book --loan L-2025-009
show "$zendra" report co.book --period 2026-02 --output febrero.txt
show head -8 febrero.txt
show "$zendra" report co.book --period 2026-02 --by employee --format csv --output por-empleado.csv
show head -4 por-empleado.csv
show "$zendra" log co.book --format csv --output log.csv
show cut -d, -f3- log.csv
