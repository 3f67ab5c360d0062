// SPDX-License-Identifier: Apache-2.0
#include "workbench/text/nearest.h"
