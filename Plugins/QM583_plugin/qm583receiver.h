#pragma once

#include "receivertabdescription.h"

// The QM583 receiver tab: its form (receivertab.ui) and its 33 register-bound controls.
const ReceiverTabDescription &qm583ReceiverTab();
