#pragma once

#include "transmittertabdescription.h"

// The QM583 transmitter tab: its form (transmittertab.ui), with the pattern length choice.
const TransmitterTabDescription &qm583TransmitterTab();
