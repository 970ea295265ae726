#pragma once

#include "vtxbinding.h"

// The binding of a receiver form's control whose register field is the same on every chip whose
// form has it; the chips' binding tables take their shared rows from here and add their own.
// An object name without a shared field is a programming error.
VTXBinding receiverField(const char *objectName);
