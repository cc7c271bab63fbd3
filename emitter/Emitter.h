// The whole emitter: include this to write host code.
#pragma once

#include "emitter/EmitBuffer.h"
#include "emitter/HostCpu.h"
#include "emitter/IntegerForms.h"
#include "emitter/Jumps.h"
#include "emitter/Operands.h"
