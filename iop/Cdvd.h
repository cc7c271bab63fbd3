// The CDVD drive as the rest of the machine reaches it (its registers, clock, reset and boot
// values); the drive lives in iop/cdvd/.
#pragma once

#include "cdvd/CdvdDrive.h"
