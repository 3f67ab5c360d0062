-- SPDX-License-Identifier: Apache-2.0
-- The plain read that `zendra report` is held against: the rows of the
-- book's last stored run, each deduction with its loan's name and class, in
-- loan order, as the sqlite3 shell prints them (list mode) and nothing else.
SELECT l.PRESTAMO, l.CODIGO, d.Concepto, d.Valor
  FROM deductions AS d JOIN loans AS l ON l.id = d.loan
  WHERE d.run = (SELECT max(id) FROM runs)
  ORDER BY d.run, d.loan;
