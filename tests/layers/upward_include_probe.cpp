// SPDX-License-Identifier: MIT
// Built only by the test Layers.UpwardIncludeFailsToBuild, as a file of the
// catalog layer: the scan layer sits above it, so this include must not be
// found.
#include "scan/scanner.h"
