-- SPDX-License-Identifier: Apache-2.0
-- The scan that `zendra export` is held against: every row of the tables a
-- scenario holds, written as JSON text by the sqlite3 shell (.mode json).
.mode json
SELECT * FROM periods;
SELECT * FROM payroll_types;
SELECT * FROM loan_classes;
SELECT * FROM concept_variables;
SELECT * FROM loans ORDER BY id;
