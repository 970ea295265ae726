#pragma once

#include "receivertabdescription.h"

// The QM581 receiver tab: its form (receivertab.ui), its 22 register-bound controls and the
// 16-bit receiver operations, with a preset that also clears register 0 bits 3:2.
const ReceiverTabDescription &qm581ReceiverTab();
