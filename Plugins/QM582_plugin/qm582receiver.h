#pragma once

#include "receivertabdescription.h"

// The QM582 receiver tab: its form (receivertab.ui) and its 25 register-bound controls, with the
// 16-bit receiver operations, the QM583's three-mode low-power field and its preset.
const ReceiverTabDescription &qm582ReceiverTab();
