// Guest loads and stores of recompiled EE code through the virtual TLB: the run-time access
// (table load, add, a jump into a shared stub for handler pages), the forms for addresses
// known at translation time, and the 64- and 128-bit copies both use. The stub page is
// built once, when the VTLB is initialised.
#pragma once

#include "Utilities/Types.h"

#include "emitter/Operands.h"

// Builds the ten indirect stubs once per process; later calls change nothing.
void vtlbBuildIndirectDispatchers();
// The stubs, 64 bytes apart, stub number mode x 5 + size index.
extern u8 vtlbIndirectStubs[4096];
// Where a stub or a constant-address call goes when the handler threw: the active engine's
// exit (set by the engine's reserve), so that the error reaches its run routine.
extern const void* vtlbHandlerErrorExit;

// ECX = guest address on entry. Returns the address of the continuation immediate (EBX).
u32* vtlbEmitLookup();
void vtlbEmitJumpToStub(int sizeIndex, int mode);
void vtlbEmitDirectRead(int sizeIndex, bool isSigned);
void vtlbEmitDirectWrite(int sizeIndex);
// An XMM register that holds the quadword EDX points at, for the next emitted write to store
// directly instead of reading it back; -1 for none. Each write takes it and resets it.
extern int vtlbWriteSourceXmm;
// An XMM register for the next emitted quadword read to load, then store at EDX; -1 for a
// scoped temporary. Each read takes it and resets it.
extern int vtlbReadTargetXmm;
// With a target register: an XMM register that already holds the quadword whenever ECX equals
// the u32 at vtlbReadForwardTag, so that the read copies it instead; -1 for none. Each read
// takes it and resets it.
extern int vtlbReadForwardXmm;
extern uptr vtlbReadForwardTag;
// Points the continuation immediate at the current emit position: the handler path resumes
// right after the direct access.
void vtlbPointContinuation(u32* continuation);
// The complete run-time access: ECX = address; EDX = value (8/16/32) or buffer address
// (64/128); a read leaves the value in EAX. EAX, EBX, ECX and EDX must be free. resume places
// the handler path's continuation once the direct access is emitted (the block compiler's
// checked forms point it at a test for a raised exception).
void vtlbEmitRead(int sizeIndex, bool isSigned, void (*resume)(u32* continuation) = vtlbPointContinuation);
void vtlbEmitWrite(int sizeIndex, void (*resume)(u32* continuation) = vtlbPointContinuation);
// The same accesses with the handler path out of line: a handler page jumps through the rel32
// field handlerJump, and the caller emits there, away from the direct path, the load of EBX
// with a continuation and the jump to stub. join is called where both paths meet.
void vtlbEmitReadOutOfLine(int sizeIndex, bool isSigned, void (*join)(u32* handlerJump, const u8* stub));
void vtlbEmitWriteOutOfLine(int sizeIndex, void (*join)(u32* handlerJump, const u8* stub));
// Extends EAX from AL (8 bits) or AX (16 bits); nothing for the wider sizes.
void vtlbEmitExtend(int sizeIndex, bool isSigned);
// Forms for an address known now, decided from the current mapping.
void vtlbEmitConstRead(u32 address, int sizeIndex, bool isSigned);
void vtlbEmitConstReadWide(u32 address, int sizeIndex);
void vtlbEmitConstWrite(u32 address, int sizeIndex);

// Memory-to-memory copies; both operands 16-byte aligned for 128 bits.
void vtlbCopy64(const xMem& destination, const xMem& source);
void vtlbCopy128(const xMem& destination, const xMem& source);
