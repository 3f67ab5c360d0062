// SPDX-License-Identifier: Apache-2.0
/*
 * unversioned_zendra.c - libzendra as releases before the version node F
 * defined it: ZENDRA under its plain name. A host linked against it refers
 * to ZENDRA without a version, and must run with the libzendra of today.
 * It never runs itself.
 */
#include <zendra/host.h>

void ZENDRA(void) {}
