// The whole emitter: include this to write host code.
#pragma once

#include "emitter/CpuDetect.h"
#include "emitter/EmitBuffer.h"
#include "emitter/HostCpu.h"
#include "emitter/IntegerForms.h"
#include "emitter/Jumps.h"
#include "emitter/LegacyInteger.h"
#include "emitter/LegacySimd.h"
#include "emitter/Operands.h"
#include "emitter/SimdForms.h"
